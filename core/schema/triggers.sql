/*
  Work the database does by itself: keys, the key rules shared by several
  tables, derived columns of the fuel journals and tank states, and the
  book balance of every tank.
*/

create exception "E_Data" 'Ошибка данных';

/* 1 when a key of the GEN_Id sequence is held by any of its eight tables */
set term ^ ;
create function "GenIdKeyUsed"("Id" integer) returns smallint
as
begin
  if (exists(select 1 from "Azs" where "AzsId" = :"Id")
      or exists(select 1 from "Terminal" where "TerminalId" = :"Id")
      or exists(select 1 from "Fuel" where "FuelId" = :"Id")
      or exists(select 1 from "Tank" where "TankId" = :"Id")
      or exists(select 1 from "Pump" where "PumpId" = :"Id")
      or exists(select 1 from "User" where "UserId" = :"Id")
      or exists(select 1 from "Auto" where "AutoId" = :"Id")
      or exists(select 1 from "Organization" where "OrgId" = :"Id")) then
    return 1;
  return 0;
end^

/*
  Volume at a level and level at a volume from the tank's calibration
  table, linear between its points and held at its ends; NULL when the
  tank has no table.
*/
create function "TankVolumeByLevel"("TankId" integer, "Level" double precision)
  returns double precision
as
declare l0 double precision;
declare v0 double precision;
declare l1 double precision;
declare v1 double precision;
begin
  if ("TankId" is null or "Level" is null) then return null;
  select first 1 "Level", "Volume" from "TankCalibration"
    where "TankId" = :"TankId" and "Level" <= :"Level" order by "Level" desc
    into l0, v0;
  select first 1 "Level", "Volume" from "TankCalibration"
    where "TankId" = :"TankId" and "Level" >= :"Level" order by "Level"
    into l1, v1;
  if (l0 is null) then return v1;
  if (l1 is null or l1 = l0) then return v0;
  return v0 + (v1 - v0) * (:"Level" - l0) / (l1 - l0);
end^

create function "TankLevelByVolume"("TankId" integer, "Volume" double precision)
  returns double precision
as
declare l0 double precision;
declare v0 double precision;
declare l1 double precision;
declare v1 double precision;
begin
  if ("TankId" is null or "Volume" is null) then return null;
  select first 1 "Level", "Volume" from "TankCalibration"
    where "TankId" = :"TankId" and "Volume" <= :"Volume" order by "Volume" desc, "Level" desc
    into l0, v0;
  select first 1 "Level", "Volume" from "TankCalibration"
    where "TankId" = :"TankId" and "Volume" >= :"Volume" order by "Volume", "Level"
    into l1, v1;
  if (l0 is null) then return l1;
  if (l1 is null or v1 = v0) then return l0;
  return l0 + (l1 - l0) * (:"Volume" - v0) / (v1 - v0);
end^
set term ; ^

/*
  The eight tables of GEN_Id never share a key: each fills a missing key
  from the generator and refuses a key that another of them holds.
*/
set term ^ ;
create trigger "Azs_BIU" for "Azs" active before insert or update position 0
as
begin
  if (new."AzsId" is null) then new."AzsId" = gen_id(GEN_Id, 1);
  if ((inserting or new."AzsId" <> old."AzsId") and "GenIdKeyUsed"(new."AzsId") = 1) then
    exception "E_Data" 'Ключ ' || new."AzsId" || ' уже занят';
end^

create trigger "Terminal_BIU" for "Terminal" active before insert or update position 0
as
begin
  if (new."TerminalId" is null) then new."TerminalId" = gen_id(GEN_Id, 1);
  if ((inserting or new."TerminalId" <> old."TerminalId") and "GenIdKeyUsed"(new."TerminalId") = 1) then
    exception "E_Data" 'Ключ ' || new."TerminalId" || ' уже занят';
end^

create trigger "Fuel_BIU" for "Fuel" active before insert or update position 0
as
begin
  if (new."FuelId" is null) then new."FuelId" = gen_id(GEN_Id, 1);
  if ((inserting or new."FuelId" <> old."FuelId") and "GenIdKeyUsed"(new."FuelId") = 1) then
    exception "E_Data" 'Ключ ' || new."FuelId" || ' уже занят';
end^

create trigger "Tank_BIU" for "Tank" active before insert or update position 0
as
begin
  if (new."TankId" is null) then new."TankId" = gen_id(GEN_Id, 1);
  if ((inserting or new."TankId" <> old."TankId") and "GenIdKeyUsed"(new."TankId") = 1) then
    exception "E_Data" 'Ключ ' || new."TankId" || ' уже занят';
end^

create trigger "Pump_BIU" for "Pump" active before insert or update position 0
as
begin
  if (new."PumpId" is null) then new."PumpId" = gen_id(GEN_Id, 1);
  if ((inserting or new."PumpId" <> old."PumpId") and "GenIdKeyUsed"(new."PumpId") = 1) then
    exception "E_Data" 'Ключ ' || new."PumpId" || ' уже занят';
end^

create trigger "User_BIU" for "User" active before insert or update position 0
as
begin
  if (new."UserId" is null) then new."UserId" = gen_id(GEN_Id, 1);
  if ((inserting or new."UserId" <> old."UserId") and "GenIdKeyUsed"(new."UserId") = 1) then
    exception "E_Data" 'Ключ ' || new."UserId" || ' уже занят';
end^

create trigger "Auto_BIU" for "Auto" active before insert or update position 0
as
begin
  if (new."AutoId" is null) then new."AutoId" = gen_id(GEN_Id, 1);
  if ((inserting or new."AutoId" <> old."AutoId") and "GenIdKeyUsed"(new."AutoId") = 1) then
    exception "E_Data" 'Ключ ' || new."AutoId" || ' уже занят';
end^

create trigger "Organization_BIU" for "Organization" active before insert or update position 0
as
begin
  if (new."OrgId" is null) then new."OrgId" = gen_id(GEN_Id, 1);
  if ((inserting or new."OrgId" <> old."OrgId") and "GenIdKeyUsed"(new."OrgId") = 1) then
    exception "E_Data" 'Ключ ' || new."OrgId" || ' уже занят';
end^

create trigger "Card_BI" for "Card" active before insert position 0
as
begin
  if (new."CardId" is null) then new."CardId" = gen_id(GEN_Card_Id, 1);
end^

create trigger "CardLimits_BI" for "CardLimits" active before insert position 0
as
begin
  if (new."LimitId" is null) then new."LimitId" = gen_id(GEN_Limit_Id, 1);
end^

create trigger "CardTransaction_BI" for "CardTransaction" active before insert position 0
as
begin
  if (new."TransId" is null) then new."TransId" = gen_id(GEN_CardTrans_Id, 1);
end^

create trigger "FuelStorageInv_BI" for "FuelStorageInv" active before insert position 0
as
begin
  if (new."InvId" is null) then new."InvId" = gen_id(GEN_Storage_Id, 1);
end^

create trigger "FuelStorageMove_BI" for "FuelStorageMove" active before insert position 0
as
begin
  if (new."MoveId" is null) then new."MoveId" = gen_id(GEN_Storage_Id, 1);
end^
set term ; ^

/*
  When a tank state is a measurement: the one rule behind "Measured", which
  every reader of measured states goes by ("TankStateHistoryByDate", the
  clean-up, the tank page and the reports through them). The trigger below
  sets it on every new row; the upgrade of a database of an earlier build
  sets it on the rows stored before.
  - A book state always counts.
  - A gauge reading, or a tank block of a card transaction, counts only when
    it carries gauge data: status 0, which both terminal families report for
    a working gauge, a level and volume not below zero, and a level or a
    volume above zero or a density. A gauge without a density float reports
    density 0 with good level, volume and temperature, and counts; a real
    empty tank reads level 0 and volume 0 with a temperature and a density,
    and counts too.
  - Everything else is kept (a card transaction shows its blocks) but never
    stands as the measured state in force: a block whose readings are all
    zero (what a terminal sends when it has no gauge data for a fill),
    status 1 with readings 0 (what the exchange makes of the tank blocks of
    the version-1 records of both families) and every other status, a gauge
    fault, whatever readings come with it.
*/
set term ^ ;
create function "TankStateMeasured"("Kind" varchar(4), "Status" integer, "Level" double precision,
  "Volume" double precision, "Density" double precision) returns smallint deterministic
as
begin
  if ("Kind" = 'book') then return 1;
  if ("Status" = 0 and "Level" >= 0 and "Volume" >= 0
      and ("Level" > 0 or "Volume" > 0 or "Density" > 0)) then return 1;
  return 0;
end^
set term ; ^

/* The water volume comes from the calibration table when it was not given. */
set term ^ ;
create trigger "TankState_BI" for "TankState" active before insert position 0
as
begin
  if (new."TankStateId" is null) then new."TankStateId" = gen_id(GEN_TankState_Id, 1);
  new."Measured" = "TankStateMeasured"(new."Kind", new."Status", new."Level", new."Volume", new."Density");
  if (new."WaterVolume" is null and new."WaterLevel" > 0) then
    new."WaterVolume" = "TankVolumeByLevel"(new."TankId", new."WaterLevel");
end^
set term ; ^

/*
  Book balance. Every fuel journal row (issue or receipt, entered by hand
  or made from a card transaction) owns one 'book' state of its tank at
  its own time, which keeps what the row moved in "Delta" (plus a receipt,
  minus an issue), and adds the same amount to its tank's day in
  "TankBookDay" and month in "TankBookMonth". The balance after a state is
  never stored: it is read as the month totals before its month, the day
  totals of its month before its day and the deltas of its day up to it
  ("TankStateHistoryByDate"). So a row entered, changed or removed among
  older rows writes three rows whatever its time, and desks storing into one
  tank at once only insert: none waits for another, none can miss what
  another has not committed yet. Both journals draw their keys from
  GEN_FuelOper_Id, so "FuelOperId" names one journal row.
  The clean-up sets the transaction context TANKBOOK_KEEP to '1' while it
  removes old journal rows: their book states then go but their totals
  stay, so the later balances keep what they moved.
*/
set term ^ ;
create procedure "TankBook_Add"("FuelOperId" integer, "TankId" integer,
  "Date" timestamp, "Delta" double precision)
as
begin
  insert into "TankState" ("TankId", "Date", "Kind", "Status", "Delta", "FuelOperId")
    values (:"TankId", :"Date", 'book', 0, coalesce(:"Delta", 0), :"FuelOperId");
  if (coalesce(:"Delta", 0) <> 0) then
  begin
    insert into "TankBookDay" ("TankId", "Day", "Volume")
      values (:"TankId", cast(:"Date" as date), :"Delta");
    insert into "TankBookMonth" ("TankId", "Month", "Volume")
      values (:"TankId", cast(:"Date" as date) - extract(day from :"Date") + 1, :"Delta");
  end
end^

create procedure "TankBook_Remove"("FuelOperId" integer, "Delta" double precision)
as
declare state_id integer;
declare tank_id integer;
declare state_date timestamp;
begin
  select first 1 "TankStateId", "TankId", "Date" from "TankState"
    where "FuelOperId" = :"FuelOperId" and "Kind" = 'book'
    into state_id, tank_id, state_date;
  if (state_id is null) then exit;
  delete from "TankState" where "TankStateId" = :state_id;
  if (coalesce(:"Delta", 0) <> 0
      and rdb$get_context('USER_TRANSACTION', 'TANKBOOK_KEEP') is distinct from '1') then
  begin
    insert into "TankBookDay" ("TankId", "Day", "Volume")
      values (:tank_id, cast(:state_date as date), -:"Delta");
    insert into "TankBookMonth" ("TankId", "Month", "Volume")
      values (:tank_id, cast(:state_date as date) - extract(day from :state_date) + 1, -:"Delta");
  end
end^
set term ; ^

/*
  Fuel journals. Both draw from GEN_FuelOper_Id and never share a key. An
  issue's amount is its price times its volume, rounded to kopecks (an
  issue without a price has none); a receipt takes its station and fuel
  from its tank.
*/
set term ^ ;
create trigger "FuelSale_BIU" for "FuelSale" active before insert or update position 0
as
declare tank_azs integer;
declare tank_fuel integer;
begin
  if (new."Id" is null) then new."Id" = gen_id(GEN_FuelOper_Id, 1);
  if ((inserting or new."Id" <> old."Id")
      and exists(select 1 from "FuelIncome" where "Id" = new."Id")) then
    exception "E_Data" 'Ключ ' || new."Id" || ' уже занят';
  if (new."AzsId" is null or new."FuelId" is null) then
  begin
    select "AzsId", "FuelId" from "Tank" where "TankId" = new."TankId" into tank_azs, tank_fuel;
    new."AzsId" = coalesce(new."AzsId", tank_azs);
    new."FuelId" = coalesce(new."FuelId", tank_fuel);
  end
  new."Money" = round(cast(new."Price" * new."Volume" as numeric(18, 4)), 2);
end^

create trigger "FuelIncome_BIU" for "FuelIncome" active before insert or update position 0
as
begin
  if (new."Id" is null) then new."Id" = gen_id(GEN_FuelOper_Id, 1);
  if ((inserting or new."Id" <> old."Id")
      and exists(select 1 from "FuelSale" where "Id" = new."Id")) then
    exception "E_Data" 'Ключ ' || new."Id" || ' уже занят';
  select "AzsId", "FuelId" from "Tank" where "TankId" = new."TankId" into new."AzsId", new."FuelId";
end^

create trigger "FuelSale_AIUD" for "FuelSale" active after insert or update or delete position 0
as
begin
  if (updating and old."Id" = new."Id" and old."TankId" = new."TankId"
      and old."Date" = new."Date" and old."Volume" = new."Volume") then exit;
  if (not inserting) then execute procedure "TankBook_Remove"(old."Id", -old."Volume");
  if (not deleting) then execute procedure "TankBook_Add"(new."Id", new."TankId", new."Date", -new."Volume");
end^

create trigger "FuelIncome_AIUD" for "FuelIncome" active after insert or update or delete position 0
as
begin
  if (updating and old."Id" = new."Id" and old."TankId" = new."TankId"
      and old."Date" = new."Date" and old."Volume" = new."Volume") then exit;
  if (not inserting) then execute procedure "TankBook_Remove"(old."Id", old."Volume");
  if (not deleting) then execute procedure "TankBook_Add"(new."Id", new."TankId", new."Date", new."Volume");
end^
set term ; ^

/*
  "TankState" holds three rows for every card transaction, so it carries
  no foreign keys (each costs an index on every insert): only the
  database's own procedures write it, with checked keys. A tank's states
  go with the tank, and a card transaction's states are only removed by
  the clean-up, which keeps those a transaction refers to.
*/
set term ^ ;
create trigger "Tank_AD" for "Tank" active after delete position 0
as
begin
  delete from "TankState" where "TankId" = old."TankId";
  delete from "TankBookDay" where "TankId" = old."TankId";
  delete from "TankBookMonth" where "TankId" = old."TankId";
end^
set term ; ^

/*
  Day totals (see "CardTransactionDay" in tables.sql): a change writes what
  it takes from its old day and what it adds to its new one. A change that
  leaves the time and both amounts as they were writes nothing.
*/
set term ^ ;
create trigger "CardTransaction_Day" for "CardTransaction" active after insert or update or delete position 0
as
begin
  if (updating and new."Date" is not distinct from old."Date"
      and new."Volume" is not distinct from old."Volume"
      and new."Money" is not distinct from old."Money") then exit;
  if (not inserting) then
    insert into "CardTransactionDay" ("Day", "Cnt", "Volume", "Money")
      values (cast(old."Date" as date), -1, -coalesce(old."Volume", 0), -coalesce(old."Money", 0));
  if (not deleting) then
    insert into "CardTransactionDay" ("Day", "Cnt", "Volume", "Money")
      values (cast(new."Date" as date), 1, coalesce(new."Volume", 0), coalesce(new."Money", 0));
end^
set term ; ^
