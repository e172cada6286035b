/*
  Procedures that the program's windows call. An "_IU" procedure updates
  the row whose key equals its first parameter and inserts a row with that
  key otherwise (a NULL key takes the next generator value); "_DEL" deletes
  the row with that key. Empty text is stored as NULL, and so is a 0 passed
  for an optional reference (no station, tank, terminal or vehicle).
*/

set term ^ ;
create procedure "Azs_IU"("AzsId" integer, "Name" varchar(30), "Owner" varchar(30))
as
begin
  update or insert into "Azs" ("AzsId", "Name", "Owner")
    values (coalesce(:"AzsId", gen_id(GEN_Id, 1)), nullif(:"Name", ''), nullif(:"Owner", ''))
    matching ("AzsId");
end^

create procedure "Azs_DEL"("AzsId" integer)
as
begin
  delete from "Azs" where "AzsId" = :"AzsId";
end^

create procedure "Fuel_IU"("FuelId" integer, "FuelNo" integer, "FuelName" varchar(20),
  "Price" double precision)
as
begin
  update or insert into "Fuel" ("FuelId", "FuelNo", "FuelName", "Price")
    values (coalesce(:"FuelId", gen_id(GEN_Id, 1)), :"FuelNo", nullif(:"FuelName", ''),
            coalesce(:"Price", 0))
    matching ("FuelId");
end^

create procedure "Fuel_DEL"("FuelId" integer)
as
begin
  delete from "Fuel" where "FuelId" = :"FuelId";
end^

create procedure "Tank_IU"("TankId" integer, "TankNo" smallint, "AzsId" integer,
  "TerminalId" integer, "FuelId" integer, "TotalHeight" double precision,
  "TotalVolume" double precision, "MinLevel" double precision)
as
begin
  update or insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId",
      "TotalHeight", "TotalVolume", "MinLevel")
    values (coalesce(:"TankId", gen_id(GEN_Id, 1)), :"TankNo", nullif(:"AzsId", 0),
            nullif(:"TerminalId", 0), :"FuelId", :"TotalHeight", :"TotalVolume", :"MinLevel")
    matching ("TankId");
end^

create procedure "Tank_DEL"("TankId" integer)
as
begin
  delete from "Tank" where "TankId" = :"TankId";
end^

create procedure "Pump_IU"("PumpId" integer, "TerminalId" integer, "PumpNo" integer,
  "NozzleNo" integer, "TankId" integer)
as
begin
  update or insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId")
    values (coalesce(:"PumpId", gen_id(GEN_Id, 1)), :"TerminalId", :"PumpNo", :"NozzleNo",
            nullif(:"TankId", 0))
    matching ("PumpId");
end^

create procedure "Pump_DEL"("PumpId" integer)
as
begin
  delete from "Pump" where "PumpId" = :"PumpId";
end^

/* "Psw" arrives as the program made it: an argon2id hash string, or NULL */
create procedure "User_IU"("UserId" integer, "Active" smallint, "Name" varchar(20),
  "Psw" varchar(128), "Permissions" integer)
as
begin
  update or insert into "User" ("UserId", "Active", "Name", "Psw", "Permissions")
    values (coalesce(:"UserId", gen_id(GEN_Id, 1)), :"Active", nullif(:"Name", ''),
            nullif(:"Psw", ''), :"Permissions")
    matching ("UserId");
end^

create procedure "User_DEL"("UserId" integer)
as
begin
  delete from "User" where "UserId" = :"UserId";
end^

create procedure "Auto_IU"("AutoId" integer, "Pin" varchar(6), "Number" varchar(10),
  "Description" varchar(255))
as
begin
  update or insert into "Auto" ("AutoId", "Pin", "Number", "Description")
    values (coalesce(:"AutoId", gen_id(GEN_Id, 1)), nullif(:"Pin", ''), nullif(:"Number", ''),
            nullif(:"Description", ''))
    matching ("AutoId");
end^

create procedure "Auto_DEL"("AutoId" integer)
as
begin
  delete from "Auto" where "AutoId" = :"AutoId";
end^

/* "CardTransId" is left as it is; "Money" comes from the journal's trigger */
create procedure "FuelSale_IU"("Id" integer, "AzsId" integer, "TankId" integer,
  "OrgId" integer, "Date" timestamp, "Doc" varchar(30), "DocDate" date,
  "Client" varchar(30), "AutoId" integer, "FuelId" integer, "Price" double precision,
  "Volume" double precision)
as
begin
  update or insert into "FuelSale" ("Id", "AzsId", "TankId", "OrgId", "Date", "Doc", "DocDate",
      "Client", "AutoId", "FuelId", "Price", "Volume")
    values (coalesce(:"Id", gen_id(GEN_FuelOper_Id, 1)), :"AzsId", :"TankId", :"OrgId", :"Date",
            nullif(:"Doc", ''), :"DocDate", nullif(:"Client", ''), nullif(:"AutoId", 0),
            :"FuelId", :"Price", :"Volume")
    matching ("Id");
end^

create procedure "FuelSale_DEL"("Id" integer)
as
begin
  delete from "FuelSale" where "Id" = :"Id";
end^

/* station and fuel follow the tank (journal trigger) */
create procedure "FuelIncome_IU"("Id" integer, "OrgId" integer, "TankId" integer,
  "Date" timestamp, "Doc" varchar(30), "DocDate" date, "Supplier" varchar(30),
  "Volume" double precision)
as
begin
  update or insert into "FuelIncome" ("Id", "OrgId", "TankId", "Date", "Doc", "DocDate",
      "Supplier", "Volume")
    values (coalesce(:"Id", gen_id(GEN_FuelOper_Id, 1)), :"OrgId", :"TankId", :"Date",
            nullif(:"Doc", ''), :"DocDate", nullif(:"Supplier", ''), :"Volume")
    matching ("Id");
end^

create procedure "FuelIncome_DEL"("Id" integer)
as
begin
  delete from "FuelIncome" where "Id" = :"Id";
end^

/*
  The card import: a new card gets these columns (the others their
  defaults); an existing one changes only these.
*/
create procedure "Card_IU"("CardId" integer, "CardNo" varchar(20), "Owner" varchar(30),
  "LimitType" smallint, "Enabled" smallint, "OperId" smallint)
as
begin
  update or insert into "Card" ("CardId", "CardNo", "Owner", "LimitType", "Enabled", "OperId")
    values (coalesce(:"CardId", gen_id(GEN_Card_Id, 1)), nullif(:"CardNo", ''), nullif(:"Owner", ''),
            coalesce(:"LimitType", 1), coalesce(:"Enabled", 1), coalesce(:"OperId", 0))
    matching ("CardId");
end^

create procedure "EnableCardOnTerminal"("CardId" integer, "TerminalId" integer, "Enabled" smallint)
as
begin
  if (coalesce(:"Enabled", 0) <> 0) then
    update or insert into "CardTerminals" ("CardId", "TerminalId")
      values (:"CardId", :"TerminalId")
      matching ("CardId", "TerminalId");
  else
    delete from "CardTerminals" where "CardId" = :"CardId" and "TerminalId" = :"TerminalId";
end^

/*
  A price for organization 0 is the fuel's default price, kept in
  "Fuel"."Price". For any other organization a price, 0 included, is its
  own price; NULL (an emptied cell) removes it, so that the organization
  pays the default again.
*/
create procedure "FuelPriceByOrg_U"("OrgId" integer, "FuelId" integer, "Price" double precision)
as
begin
  if (:"OrgId" = 0) then
    update "Fuel" set "Price" = coalesce(:"Price", 0) where "FuelId" = :"FuelId";
  else if (:"Price" is not null) then
    update or insert into "FuelPriceByOrg" ("OrgId", "FuelId", "Price")
      values (:"OrgId", :"FuelId", :"Price")
      matching ("OrgId", "FuelId");
  else
    delete from "FuelPriceByOrg" where "OrgId" = :"OrgId" and "FuelId" = :"FuelId";
end^

/*
  Custody. An inventory is a count: the volume given becomes the
  organization's balance of that fuel. A transfer needs two different
  organizations, a volume above 0 and that much fuel in the giver's
  custody.
*/
create procedure "FuelStorage_Inv"("OrgId" integer, "FuelId" integer, "Volume" double precision,
  "Description" varchar(255))
as
begin
  if (:"Volume" is null or :"Volume" < 0) then
    exception "E_Data" 'Объем не может быть отрицательным';
  update or insert into "FuelStorage" ("OrgId", "FuelId", "Volume")
    values (:"OrgId", :"FuelId", :"Volume")
    matching ("OrgId", "FuelId");
  insert into "FuelStorageInv" ("Date", "OrgId", "FuelId", "Volume", "Description")
    values (current_timestamp, :"OrgId", :"FuelId", :"Volume", nullif(:"Description", ''));
end^

create procedure "FuelStorage_Move"("OrgFromId" integer, "OrgToId" integer, "FuelId" integer,
  "Volume" double precision, "Description" varchar(255))
as
declare held double precision;
begin
  if (:"Volume" is null or :"Volume" <= 0) then
    exception "E_Data" 'Объем должен быть больше нуля';
  if (:"OrgFromId" = :"OrgToId") then
    exception "E_Data" 'Организации отправителя и получателя совпадают';
  select "Volume" from "FuelStorage" where "OrgId" = :"OrgFromId" and "FuelId" = :"FuelId"
    into held;
  if (coalesce(held, 0) < :"Volume" - 0.005) then
    exception "E_Data" 'Недостаточно топлива на хранении: ' || coalesce(held, 0);
  update "FuelStorage" set "Volume" = "Volume" - :"Volume"
    where "OrgId" = :"OrgFromId" and "FuelId" = :"FuelId";
  update or insert into "FuelStorage" ("OrgId", "FuelId", "Volume")
    values (:"OrgToId", :"FuelId",
            coalesce((select "Volume" from "FuelStorage"
                      where "OrgId" = :"OrgToId" and "FuelId" = :"FuelId"), 0) + :"Volume")
    matching ("OrgId", "FuelId");
  insert into "FuelStorageMove" ("Date", "OrgFromId", "OrgToId", "FuelId", "Volume", "Description")
    values (current_timestamp, :"OrgFromId", :"OrgToId", :"FuelId", :"Volume", nullif(:"Description", ''));
end^

create procedure "TankCalibration_DEL"("TankId" integer)
as
begin
  delete from "TankCalibration" where "TankId" = :"TankId";
end^

create procedure "TankCalibration_INS"("TankId" integer, "Level" double precision,
  "Volume" double precision)
as
begin
  insert into "TankCalibration" ("TankId", "Level", "Volume")
    values (:"TankId", :"Level", :"Volume");
end^

/*
  Removes what lies before the date without changing any balance after it:
  fuel journal rows, the card transactions no kept journal row refers to,
  tank states (keeping per tank the latest measured state, by the rule
  "TankStateHistoryByDate" reads by, and the latest book state before the
  date, which stay in force at it) and the custody
  journals. The card limits count only the current day and month, so the
  limits do not notice.
*/
create procedure "db_clear"("toDate" date)
as
declare cut timestamp;
declare tank_id integer;
declare keep_book integer;
declare keep_date timestamp;
declare keep_real integer;
declare ignored integer;
begin
  if (:"toDate" is null) then exit;
  cut = cast(:"toDate" as timestamp);

  /*
    The book state in force at the date stops following its journal row
    and, being the last of its day, takes over what the whole day moved up
    to it: the other states of that day go, and a balance read on that day
    counts its day's states over the totals of the days before.
  */
  for select "TankId" from "Tank" into tank_id do
  begin
    keep_book = null;
    select first 1 "TankStateId", "Date" from "TankState"
      where "TankId" = :tank_id and "Kind" = 'book' and "Measured" = 1 and "Date" < :cut
      order by "Date" desc, "TankStateId" desc
      into keep_book, keep_date;
    if (keep_book is not null) then
      update "TankState" set "FuelOperId" = null,
          "Delta" = (select coalesce(sum(s."Delta"), 0) from "TankState" s
                     where s."TankId" = :tank_id and s."Kind" = 'book' and s."Measured" = 1
                       and s."Date" >= cast(cast(:keep_date as date) as timestamp)
                       and s."Date" <= :keep_date)
        where "TankStateId" = :keep_book;
  end

  begin
    ignored = rdb$set_context('USER_TRANSACTION', 'TANKBOOK_KEEP', '1');
    delete from "FuelSale" where "Date" < :cut;
    delete from "FuelIncome" where "Date" < :cut;
    ignored = rdb$set_context('USER_TRANSACTION', 'TANKBOOK_KEEP', null);
    when any do
    begin
      ignored = rdb$set_context('USER_TRANSACTION', 'TANKBOOK_KEEP', null);
      exception;
    end
  end

  delete from "CardTransaction" t
    where t."Date" < :cut
      and not exists(select 1 from "FuelSale" s where s."CardTransId" = t."TransId")
      and not exists(select 1 from "FuelIncome" i where i."CardTransId" = t."TransId");

  for select "TankId" from "Tank" into tank_id do
  begin
    keep_book = null;
    keep_real = null;
    select first 1 "TankStateId" from "TankState"
      where "TankId" = :tank_id and "Kind" = 'book' and "Measured" = 1 and "Date" < :cut
      order by "Date" desc, "TankStateId" desc
      into keep_book;
    select first 1 "TankStateId" from "TankState"
      where "TankId" = :tank_id and "Kind" = 'real' and "Measured" = 1 and "Date" < :cut
        and "TankStateMeasured"("Kind", "Status", "Level", "Volume", "Density") = 1
      order by "Date" desc, "TankStateId" desc
      into keep_real;
    delete from "TankState" s
      where s."TankId" = :tank_id and s."Date" < :cut and s."FuelOperId" is null
        and s."TankStateId" is distinct from :keep_book
        and s."TankStateId" is distinct from :keep_real
        and not exists(select 1 from "CardTransaction" t where t."TankStateIdBegin" = s."TankStateId")
        and not exists(select 1 from "CardTransaction" t where t."TankStateIdEnd" = s."TankStateId");
  end
  /* readings of no known tank */
  delete from "TankState" s
    where s."TankId" is null and s."Date" < :cut
      and not exists(select 1 from "CardTransaction" t where t."TankStateIdBegin" = s."TankStateId")
      and not exists(select 1 from "CardTransaction" t where t."TankStateIdEnd" = s."TankStateId");

  delete from "FuelStorageInv" where "Date" < :cut;
  delete from "FuelStorageMove" where "Date" < :cut;
end^

/*
  Folds every day of "CardTransactionDay" that has several rows into one.
  It adds exactly the rows it deletes (a row is taken by its record key and
  its values are those the delete returns), so the totals stay exact under
  any isolation and beside writers, whose rows it either folds whole or
  leaves for the next time. A row that another merge still holds makes
  this one fail with a conflict: the caller rolls it back and leaves the
  work to the next merge.
*/
create procedure "CardTransactionDay_Merge"
as
declare day_ date;
declare row_key char(8) character set octets;
declare cnt integer;
declare volume double precision;
declare money numeric(18, 2);
declare row_cnt integer;
declare row_volume double precision;
declare row_money numeric(18, 2);
begin
  for select "Day" from "CardTransactionDay" group by "Day" having count(*) > 1
      into day_ do
  begin
    cnt = 0;
    volume = 0;
    money = 0;
    for select rdb$db_key from "CardTransactionDay" where "Day" = :day_
        into row_key do
    begin
      row_cnt = null;
      row_volume = null;
      row_money = null;
      delete from "CardTransactionDay" where rdb$db_key = :row_key and "Day" = :day_
        returning "Cnt", "Volume", "Money" into row_cnt, row_volume, row_money;
      if (row_count > 0) then
      begin
        cnt = cnt + row_cnt;
        volume = volume + row_volume;
        money = money + row_money;
      end
    end
    if (cnt <> 0 or volume <> 0 or money <> 0) then
      insert into "CardTransactionDay" ("Day", "Cnt", "Volume", "Money")
        values (:day_, :cnt, :volume, :money);
  end
end^

/*
  1 when the card may be used on the terminal ("CardTerminals") and has a
  limit for a fuel that the terminal dispenses (a tank its nozzles draw
  from or a tank its gauge measures); else 0. Always one row.
*/
create procedure "ExistsCardLimitForTerminal"("CardId" integer, "TerminalId" integer)
returns ("exists" integer)
as
begin
  "exists" = 0;
  if (exists(select 1 from "CardTerminals" ct
             where ct."CardId" = :"CardId" and ct."TerminalId" = :"TerminalId")
      and exists(select 1 from "CardLimits" l
                 where l."CardId" = :"CardId"
                   and (exists(select 1 from "Pump" p join "Tank" t on t."TankId" = p."TankId"
                               where p."TerminalId" = :"TerminalId" and t."FuelId" = l."FuelId")
                        or exists(select 1 from "Tank" t
                                  where t."TerminalId" = :"TerminalId" and t."FuelId" = l."FuelId")))) then
    "exists" = 1;
  suspend;
end^

/*
  Per tank (every tank for -1), the state of the kind asked ('book' or
  'real') in force at the moment: the latest one at or before it that
  counts ("TankStateMeasured" in triggers.sql), the later of two equal times
  being the one stored last, with its volume and level. "Measured" leads the
  walk through the index and the rule decides: a desk whose attachment
  still holds the trigger of an earlier build (until it reconnects) stores
  every reading of status 0 as measured. A tank without
  such a state gives no row. A book state's volume is the balance at the
  moment: the month totals before the moment's month, the day totals of
  that month before the moment's day and the deltas of that day up to the
  moment, that is every movement at or before the moment; its level comes
  from the calibration table.
*/
create procedure "TankStateHistoryByDate"("Moment" timestamp, "Tank" integer, "Kind" varchar(10))
returns ("TankId" integer, "TankStateId" integer, "Volume" double precision, "Level" double precision)
as
declare kind varchar(10);
declare day_start timestamp;
declare month_start date;
begin
  kind = lower(trim(:"Kind"));
  if (kind is null or kind not in ('book', 'real') or :"Moment" is null) then exit;
  day_start = cast(cast(:"Moment" as date) as timestamp);
  month_start = cast(:"Moment" as date) - extract(day from :"Moment") + 1;
  for select t."TankId" from "Tank" t
      where coalesce(:"Tank", -1) = -1 or t."TankId" = :"Tank"
      into :"TankId" do
  begin
    "TankStateId" = null;
    select first 1 s."TankStateId", s."Volume", s."Level" from "TankState" s
      where s."TankId" = :"TankId" and s."Kind" = :kind and s."Measured" = 1
        and s."Date" <= :"Moment"
        and "TankStateMeasured"(s."Kind", s."Status", s."Level", s."Volume", s."Density") = 1
      order by s."Date" desc, s."TankStateId" desc
      into :"TankStateId", :"Volume", :"Level";
    if ("TankStateId" is not null) then
    begin
      if (kind = 'book') then
      begin
        /* both sums in one statement: a snapshot, or read consistency, reads them at one moment */
        select coalesce((select sum(m."Volume") from "TankBookMonth" m
                           where m."TankId" = :"TankId" and m."Month" < :month_start), 0)
             + coalesce((select sum(d."Volume") from "TankBookDay" d
                           where d."TankId" = :"TankId" and d."Day" >= :month_start
                             and d."Day" < cast(:day_start as date)), 0)
             + coalesce((select sum(s."Delta") from "TankState" s
                           where s."TankId" = :"TankId" and s."Kind" = 'book' and s."Measured" = 1
                             and s."Date" >= :day_start and s."Date" <= :"Moment"), 0)
          from rdb$database
          into :"Volume";
        "Level" = "TankLevelByVolume"(:"TankId", :"Volume");
      end
      suspend;
    end
  end
end^

/*
  Folds the book day and month totals of the tanks that new book states
  touched (keys above GEN_TankBookMerged) into one row per tank and day
  (month), the way
  "CardTransactionDay_Merge" does: it adds exactly the rows it deletes, so
  the totals stay exact beside writers and other merges. A day whose rows a
  writer had not committed yet is folded when a later state lands on it.
*/
create procedure "TankBookDay_Merge"
as
declare seen integer;
declare last_state integer;
declare tank_id integer;
declare day_ date;
declare row_key char(8) character set octets;
declare volume double precision;
declare row_volume double precision;
begin
  seen = gen_id(GEN_TankBookMerged, 0);
  last_state = gen_id(GEN_TankState_Id, 0);
  if (last_state <= seen) then exit;
  for select distinct s."TankId", cast(s."Date" as date) from "TankState" s
      where s."TankStateId" > :seen and s."TankStateId" <= :last_state
        and s."Kind" = 'book' and s."TankId" is not null
      into tank_id, day_ do
  begin
    if ((select count(*) from "TankBookDay" where "TankId" = :tank_id and "Day" = :day_) > 1) then
    begin
      volume = 0;
      for select rdb$db_key from "TankBookDay" where "TankId" = :tank_id and "Day" = :day_
          into row_key do
      begin
        row_volume = null;
        delete from "TankBookDay" where rdb$db_key = :row_key and "TankId" = :tank_id and "Day" = :day_
          returning "Volume" into row_volume;
        if (row_count > 0) then volume = volume + row_volume;
      end
      if (volume <> 0) then
        insert into "TankBookDay" ("TankId", "Day", "Volume") values (:tank_id, :day_, :volume);
    end
  end
  for select distinct s."TankId", cast(s."Date" as date) - extract(day from s."Date") + 1 from "TankState" s
      where s."TankStateId" > :seen and s."TankStateId" <= :last_state
        and s."Kind" = 'book' and s."TankId" is not null
      into tank_id, day_ do
  begin
    if ((select count(*) from "TankBookMonth" where "TankId" = :tank_id and "Month" = :day_) > 1) then
    begin
      volume = 0;
      for select rdb$db_key from "TankBookMonth" where "TankId" = :tank_id and "Month" = :day_
          into row_key do
      begin
        row_volume = null;
        delete from "TankBookMonth" where rdb$db_key = :row_key and "TankId" = :tank_id and "Month" = :day_
          returning "Volume" into row_volume;
        if (row_count > 0) then volume = volume + row_volume;
      end
      if (volume <> 0) then
        insert into "TankBookMonth" ("TankId", "Month", "Volume") values (:tank_id, :day_, :volume);
    end
  end
  /* another merge may have moved the mark meanwhile: never past the last state */
  seen = gen_id(GEN_TankBookMerged, 0);
  if (last_state > seen) then
    seen = gen_id(GEN_TankBookMerged, last_state - seen);
end^
set term ; ^
