/*
  An example site: two stations with a terminal each, one fuel, and the
  operators' user accounts. Load it into the program's database, while the
  program is not running, with
      scripts/load-sql tools/examples/site.sql
  and change it to your own site first: the names, the terminals' serial
  numbers, network addresses and models ("Pid": 10000 the Sulmar family,
  20105 and 20212 the Kivar terminals of versions 1.05 and 2.12; a Kivar
  serial number has 8 digits), and "Flags" (1: active, 2: reads its tanks'
  gauges, 4: writes the card list, 8: writes the vehicle list; a list is
  written only when the synchronisation window's "Запись справочников" is
  ticked too). "Терминал 1" writes the card list, "Терминал 2" only reads.
  A terminal's line is set in devices.xml (see README). As they stand, the
  two terminals are the ones scripts/simulate plays.

  The file is UTF-8; the script hands it to isql-fb with that character set.
*/

/* Keys left empty are drawn by the database; they are shared by the
   dictionaries, so a key may be given by hand only when no row uses it. */
insert into "Azs" ("AzsId", "Name", "Owner") values (null, 'АЗС №1 Южная', 'ООО "Топливо"');
insert into "Azs" ("AzsId", "Name", "Owner") values (null, 'АЗС №2 Северная', 'ООО "Топливо"');

insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
  select null, "AzsId", '1001', 'Терминал 1', '10000', 1, 7 from "Azs" where "Name" = 'АЗС №1 Южная';
insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
  select null, "AzsId", '00002001', 'Терминал 2', '20212', 1, 3 from "Azs" where "Name" = 'АЗС №2 Северная';

insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (null, 1, 'ДТ');

/* Tank 1 of each terminal, gauged by it, with pump 1 nozzle 1 on it. */
insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel")
  select null, 1, t."AzsId", t."TerminalId", f."FuelId", 3000, 42000, 100
  from "Terminal" t join "Fuel" f on f."FuelNo" = 1 where t."SerialNo" in ('1001', '00002001');

/* Their calibration: a horizontal cylinder 3000 mm across, level (mm) to
   volume (l). Without one the book's level of a tank is unknown (0), and the
   tank page raises the minimum-level alarm whatever the tank holds. */
insert into "TankCalibration" ("TankId", "Level", "Volume")
  select t."TankId", c."Level", c."Volume" from "Tank" t cross join (
    select 0 as "Level", 0 as "Volume" from rdb$database
    union all select 250, 1672 from rdb$database
    union all select 500, 4601 from rdb$database
    union all select 750, 8211 from rdb$database
    union all select 1000, 12255 from rdb$database
    union all select 1250, 16564 from rdb$database
    union all select 1500, 21000 from rdb$database
    union all select 1750, 25436 from rdb$database
    union all select 2000, 29745 from rdb$database
    union all select 2250, 33789 from rdb$database
    union all select 2500, 37399 from rdb$database
    union all select 2750, 40328 from rdb$database
    union all select 3000, 42000 from rdb$database
  ) c where t."TerminalId" is not null;
insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId")
  select null, "TerminalId", 1, 1, "TankId" from "Tank" where "TerminalId" is not null;

/* A client with three cards. */
insert into "Organization" ("OrgId", "Name") values (null, 'ООО "Клиент"');
insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "Type")
  select null, '000000001001', 'Иванов', "OrgId", 1, dateadd(year, 1, current_date), 0 from "Organization" where "Name" = 'ООО "Клиент"';
insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "Type")
  select null, '000000001002', 'Петров', "OrgId", 1, dateadd(year, 1, current_date), 0 from "Organization" where "Name" = 'ООО "Клиент"';
insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "Type")
  select null, '000000001003', 'Сидоров', "OrgId", 1, dateadd(year, 1, current_date), 0 from "Organization" where "Name" = 'ООО "Клиент"';

/*
  Users. While the table is empty, the program starts without a login and
  with every right; once a user exists, the login asks for a name and
  password. "Permissions" holds one bit per right: 1 dictionaries,
  2 fuel journals, 4 reading terminals, 8 writing lists to terminals,
  16 settings, 32 editing transactions (63: all of them). Put the
  password of your choice between the quotes: the program replaces it with
  its hash at the first login.

insert into "User" ("UserId", "Name", "Psw", "Permissions") values (null, 'Администратор', '', 63);
insert into "User" ("UserId", "Name", "Psw", "Permissions") values (null, 'Оператор', '', 6);
*/

commit;
