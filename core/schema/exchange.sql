/*
  What the exchange with the terminals writes. None of these procedures
  fails on what a terminal reports: a failure would discard the batch and
  the terminal would hand the same records over again at every exchange.
  Texts arrive in wide parameters and are cut to their columns; a
  reference that names no row (a terminal, nozzle, tank or fuel deleted
  since the exchange read its lists) is stored as NULL.

  Operation codes of a card transaction ("CardTransaction"."OperId", names
  in "CardOperationTypes"):
    0  "выдача"               an ordinary fill: makes a fuel issue row
    2  "прием"                a fill with a card whose operation is "прием":
                              makes a fuel receipt row
    3  "техпролив"            a fill with a card whose operation is
                              "техпролив": the fuel goes back to the tank,
                              no journal row
    4  "техпролив терминала"  what the terminal itself marks as its special
                              kind: no journal row (an operator can still
                              enter an issue by hand, while a wrong row
                              made from a card transaction could not be
                              deleted)
  A card whose operation is 0 "<по умолчанию>" or 1 "выдача" leaves the
  terminal's code as it is. Any other code the terminal reports is stored
  as it comes, gets a name row of its own and makes no journal row.
*/

/*
  "Stored" tells the caller whether the record made a row (1) or was one
  read again (0): whatever the caller books for a record (a card's order
  limit) it books only for a stored one, in the same transaction.
*/
set term ^ ;
create procedure "Terminal_Add_Transaction"(
  "TerminalId" integer, "TerminalTransNo" bigint, "CardNo" varchar(100),
  "PumpId" integer, "TankId" integer, "FuelId" integer, "Operation" integer,
  "Volume" double precision, "AutoType" integer, "Auto" varchar(100),
  "CurLimit" double precision, "CurRest" double precision,
  "DateBegin" timestamp, "DateEnd" timestamp,
  "CounterBegin" double precision, "CounterEnd" double precision,
  "TankStatusBegin" integer, "LevelBegin" double precision, "VolumeBegin" double precision,
  "TemperatureBegin" double precision, "DensityBegin" double precision,
  "WaterLevelBegin" double precision,
  "TankStatusEnd" integer, "LevelEnd" double precision, "VolumeEnd" double precision,
  "TemperatureEnd" double precision, "DensityEnd" double precision,
  "WaterLevelEnd" double precision)
returns ("Stored" integer)
as
declare terminal_id integer;
declare terminal_azs integer;
declare pump_id integer;
declare tank_id integer;
declare tank_azs integer;
declare tank_fuel integer;
declare fuel_id integer;
declare card_id integer;
declare org_id integer;
declare card_owner varchar(30);
declare card_oper integer;
declare card_no varchar(20);
declare auto_text varchar(20);
declare auto_id integer;
declare oper integer;
declare trans_date timestamp;
declare begin_date timestamp;
declare end_date timestamp;
declare price double precision;
declare state_begin integer;
declare state_end integer;
declare trans_id integer;
declare journal_azs integer;
begin
  card_no = nullif(substring(trim(coalesce(:"CardNo", '')) from 1 for 20), '');
  auto_text = nullif(substring(trim(coalesce(:"Auto", '')) from 1 for 20), '');

  select "TerminalId", "AzsId" from "Terminal" where "TerminalId" = :"TerminalId"
    into terminal_id, terminal_azs;

  /*
    The number of the last record stored, which the next exchange reads.
    Written first: the terminal's row stays locked until this transaction
    ends, so a second program storing the same terminal's records waits here
    (and then fails with a conflict, and stores again) instead of checking
    for a record read again before this one's records are committed.
  */
  if (terminal_id is not null and :"TerminalTransNo" is not null) then
    update "Terminal" set "LastTransNo" = :"TerminalTransNo" where "TerminalId" = :terminal_id;

  /* nozzle, then its tank, then the tank's fuel */
  select "PumpId", "TankId" from "Pump" where "PumpId" = :"PumpId" into pump_id, tank_id;
  if (:"TankId" is not null) then tank_id = :"TankId";
  select "TankId", "AzsId", "FuelId" from "Tank" where "TankId" = :tank_id
    into tank_id, tank_azs, tank_fuel;
  if (row_count = 0) then tank_id = null;
  select "FuelId" from "Fuel" where "FuelId" = :"FuelId" into fuel_id;
  if (fuel_id is null) then fuel_id = tank_fuel;

  /* card by its number; an unknown number is the system card 0 */
  card_id = 0;
  org_id = 0;
  if (card_no is not null) then
    select "CardId", coalesce("OrgId", 0), "Owner", "OperId" from "Card" where "CardNo" = :card_no
      into card_id, org_id, card_owner, card_oper;

  /* the fill's start is the transaction's time; a missing time (day 0) gives way */
  begin_date = iif(:"DateBegin" > timestamp '1900-01-01 00:00', :"DateBegin", null);
  end_date = iif(:"DateEnd" > timestamp '1900-01-01 00:00', :"DateEnd", null);
  trans_date = coalesce(begin_date, end_date, current_timestamp);

  oper = coalesce(:"Operation", 0);
  if (oper = 0 and card_oper in (2, 3)) then oper = card_oper;
  if (not exists(select 1 from "CardOperationTypes" where "OperId" = :oper)) then
    insert into "CardOperationTypes" ("OperId", "Name") values (:oper, 'операция ' || :oper);

  /*
    A record read again (its terminal lowered "LastTransNo") is stored once.
    The same number with another time is a new record: the terminal's
    counter was reset. A record that carries no time of its own was stored
    with the clock's, which a reading again can never repeat: it is known
    by its number, card and volume alone.
  */
  "Stored" = 0;
  if (not exists(select 1 from "CardTransaction"
                 where "TerminalId" = :terminal_id and "TerminalTransNo" = :"TerminalTransNo"
                   and ("Date" = coalesce(:begin_date, :end_date)
                        or coalesce(:begin_date, :end_date) is null)
                   and "CardNo" is not distinct from :card_no
                   and "Volume" is not distinct from :"Volume")) then
  begin
    "Stored" = 1;
    /* the organization's own price, else the fuel's */
    select "Price" from "FuelPriceByOrg" where "OrgId" = :org_id and "FuelId" = :fuel_id into price;
    if (price is null) then
      select "Price" from "Fuel" where "FuelId" = :fuel_id into price;

    insert into "TankState" ("TankId", "Date", "Kind", "Status", "Level", "Volume",
        "Temperature", "Density", "WaterLevel", "TerminalId", "Locked")
      values (:tank_id, coalesce(:begin_date, :trans_date), 'real', :"TankStatusBegin",
              :"LevelBegin", :"VolumeBegin", :"TemperatureBegin", :"DensityBegin",
              :"WaterLevelBegin", :terminal_id, 0)
      returning "TankStateId" into state_begin;
    insert into "TankState" ("TankId", "Date", "Kind", "Status", "Level", "Volume",
        "Temperature", "Density", "WaterLevel", "TerminalId", "Locked")
      values (:tank_id, coalesce(:end_date, :trans_date), 'real', :"TankStatusEnd",
              :"LevelEnd", :"VolumeEnd", :"TemperatureEnd", :"DensityEnd",
              :"WaterLevelEnd", :terminal_id, 0)
      returning "TankStateId" into state_end;

    insert into "CardTransaction" ("Date", "OperId", "TerminalId", "AzsId", "CardId", "OrgId",
        "FuelId", "PumpId", "TankId", "CurLimit", "Volume", "CurRest", "Price", "Money",
        "CounterBegin", "CounterEnd", "TankStateIdBegin", "TankStateIdEnd",
        "TerminalTransNo", "CardNo", "DateEnd", "AutoType", "Auto")
      values (:trans_date, :oper, :terminal_id, :terminal_azs, :card_id, :org_id,
              :fuel_id, :pump_id, :tank_id, :"CurLimit", :"Volume", :"CurRest", :price,
              round(cast(:price * :"Volume" as numeric(18, 4)), 2),
              :"CounterBegin", :"CounterEnd", :state_begin, :state_end,
              :"TerminalTransNo", :card_no, :end_date, :"AutoType", :auto_text)
      returning "TransId" into trans_id;

    /* the journal row needs its tank, fuel and station */
    journal_azs = coalesce(tank_azs, terminal_azs);
    if (tank_id is not null and fuel_id is not null and journal_azs is not null
        and :"Volume" is not null) then
    begin
      if (oper = 0) then
      begin
        if (auto_text is not null) then
          select first 1 "AutoId" from "Auto" where upper("Pin") = upper(:auto_text)
            order by "AutoId" into auto_id;
        insert into "FuelSale" ("Id", "CardTransId", "AzsId", "TankId", "OrgId", "Date",
            "Client", "AutoId", "FuelId", "Price", "Volume")
          values (gen_id(GEN_FuelOper_Id, 1), :trans_id, :journal_azs, :tank_id, :org_id,
                  :trans_date, coalesce(:card_owner, :card_no, '-'), :auto_id, :fuel_id,
                  :price, :"Volume");
      end
      else if (oper = 2) then
        insert into "FuelIncome" ("Id", "CardTransId", "AzsId", "TankId", "OrgId", "Date",
            "Doc", "DocDate", "Supplier", "FuelId", "Volume")
          values (gen_id(GEN_FuelOper_Id, 1), :trans_id, :journal_azs, :tank_id, :org_id,
                  :trans_date, coalesce(:"TerminalTransNo", :trans_id), cast(:trans_date as date),
                  coalesce(:card_owner, :card_no, '-'), :fuel_id, :"Volume");
    end
  end

end^

/*
  A gauge reading of the terminal's tank with that number: the tank that
  the terminal's gauge measures, else the tank of that number at the
  terminal's station; a reading of no known tank is kept without one.
*/
create procedure "Terminal_Add_TankState"("TerminalId" integer, "TankNo" integer,
  "Date" timestamp, "Status" integer, "Level" double precision, "Volume" double precision,
  "Temperature" double precision, "Density" double precision, "WaterLevel" double precision,
  "Locked" integer)
as
declare terminal_id integer;
declare terminal_azs integer;
declare tank_id integer;
begin
  select "TerminalId", "AzsId" from "Terminal" where "TerminalId" = :"TerminalId"
    into terminal_id, terminal_azs;
  select first 1 "TankId" from "Tank"
    where "TerminalId" = :terminal_id and "TankNo" = :"TankNo" order by "TankId"
    into tank_id;
  if (tank_id is null) then
    select first 1 "TankId" from "Tank"
      where "AzsId" = :terminal_azs and "TankNo" = :"TankNo" order by "TankId"
      into tank_id;
  insert into "TankState" ("TankId", "Date", "Kind", "Status", "Level", "Volume",
      "Temperature", "Density", "WaterLevel", "TerminalId", "Locked")
    values (:tank_id, coalesce(:"Date", current_timestamp), 'real', :"Status", :"Level",
            :"Volume", :"Temperature", :"Density", :"WaterLevel", :terminal_id,
            coalesce(:"Locked", 0));
end^

/*
  The end of an exchange: its time, the time of the last successful one
  (ok other than 0) and the result text ("OK" or the error, cut to 255).
*/
create procedure "Terminal_SyncComplete"("termId" integer, "ok" integer, "msg" varchar(8000))
as
begin
  update "Terminal" set
      "SyncDate" = current_timestamp,
      "SyncOkDate" = iif(coalesce(:"ok", 0) <> 0, current_timestamp, "SyncOkDate"),
      "SyncStatus" = nullif(substring(coalesce(:"msg", '') from 1 for 255), '')
    where "TerminalId" = :"termId";
end^
set term ; ^
