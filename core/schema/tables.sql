/*
  Tables, keys and generators of the fuel card database (SQL dialect 3,
  default character set WIN1251). Names are quoted mixed-case identifiers,
  generators are unquoted.

  Keys: the program takes the next value of GEN_Id, GEN_Card_Id,
  GEN_Limit_Id or GEN_FuelOper_Id itself before it posts a row. The
  database makes the keys of "CardTransaction", "TankState" and the custody
  journals. Every table keyed by a generator also fills a missing key from
  its generator (triggers.sql), so a caller that passes NULL still gets a
  fresh key.

  Delete rules, chosen so that no accounting row is ever lost by deleting a
  dictionary row:
  - parts of a row go with it: a card's limits and allowed terminals, a
    terminal's nozzles and allowed cards, a tank's calibration and readings,
    the prices of a deleted fuel or organization;
  - an optional link is cleared: a tank whose gauge terminal goes, a nozzle
    whose tank goes, an issue whose vehicle goes;
  - everything the journals ("CardTransaction", "FuelSale", "FuelIncome",
    custody) refer to cannot be deleted while they refer to it: stations,
    terminals, nozzles, tanks, fuels, cards and organizations with history
    stay (a card is blocked instead of deleted).
  "TankState" has no foreign keys at all (see triggers.sql): its rows come
  only from the database's own procedures, and its readings go with their
  tank by a trigger.

  Columns that only the database uses:
  - "TankState"."TankId", "Date", "Kind" ('real' a gauge reading, 'book'
    the balance that the fuel journals give), "Measured" (1 when the row
    may stand as the state in force: "TankStateMeasured" in triggers.sql),
    "FuelOperId" (the journal row a book state follows), "Delta" (what a
    book state's journal row moved: the balance itself is summed when
    read), "TerminalId" and "Locked" (where a reading came from);
  - "CardTransaction"."TerminalTransNo", "CardNo", "DateEnd", "AutoType",
    "Auto": what the terminal reported, kept as it came, so that a
    transaction whose card or nozzle could not be resolved still says what
    it was.
*/

create generator GEN_Id;
create generator GEN_Card_Id;
create generator GEN_Limit_Id;
create generator GEN_FuelOper_Id;
create generator GEN_CardTrans_Id;
create generator GEN_TankState_Id;
/* the last "TankStateId" whose book day "TankBookDay_Merge" has looked at */
create generator GEN_TankBookMerged;
create generator GEN_Storage_Id;

create table "Azs" (
  "AzsId"  integer not null,
  "Name"   varchar(30) not null,
  "Owner"  varchar(30),
  constraint "PK_Azs" primary key ("AzsId")
);

create table "Terminal" (
  "TerminalId"  integer not null,
  "AzsId"       integer not null,
  "SerialNo"    varchar(10) not null,
  "Name"        varchar(30) not null,
  "Pid"         varchar(10) not null,
  "NetAdr"      smallint not null,
  "Flags"       integer not null,
  "LastTransNo" bigint default 0,
  "SyncDate"    timestamp,
  "SyncOkDate"  timestamp,
  "SyncStatus"  varchar(255),
  /* lists whose last write to the terminal was cut (bit 0 cards, bit 1
     vehicles): the terminal may refuse what they allow until a whole write */
  "CutLists"    integer default 0,
  constraint "PK_Terminal" primary key ("TerminalId"),
  constraint "FK_Terminal_Azs" foreign key ("AzsId") references "Azs" ("AzsId")
);

create table "Fuel" (
  "FuelId"   integer not null,
  "FuelNo"   integer not null,
  "FuelName" varchar(20) not null,
  "Price"    double precision default 0,
  constraint "PK_Fuel" primary key ("FuelId"),
  /* the terminals know a fuel only by its code */
  constraint "UQ_Fuel_FuelNo" unique ("FuelNo")
);

create table "Tank" (
  "TankId"      integer not null,
  "TankNo"      smallint,
  "AzsId"       integer,
  "TerminalId"  integer,
  "FuelId"      integer not null,
  "TotalHeight" double precision not null,
  "TotalVolume" double precision not null,
  "MinLevel"    double precision not null,
  constraint "PK_Tank" primary key ("TankId"),
  constraint "FK_Tank_Azs" foreign key ("AzsId") references "Azs" ("AzsId"),
  constraint "FK_Tank_Terminal" foreign key ("TerminalId") references "Terminal" ("TerminalId")
    on delete set null,
  constraint "FK_Tank_Fuel" foreign key ("FuelId") references "Fuel" ("FuelId")
);

create table "TankCalibration" (
  "TankId" integer not null,
  "Level"  double precision not null,
  "Volume" double precision not null,
  constraint "PK_TankCalibration" primary key ("TankId", "Level"),
  constraint "FK_TankCalibration_Tank" foreign key ("TankId") references "Tank" ("TankId")
    on delete cascade
);
create index "IX_TankCalibration_Volume" on "TankCalibration" ("TankId", "Volume");

create table "TankState" (
  "TankStateId" integer not null,
  "TankId"      integer,
  "Date"        timestamp not null,
  "Kind"        varchar(4) not null,
  "Measured"    smallint default 0 not null,
  "Status"      integer,
  "Level"       double precision,
  "Volume"      double precision,
  "Temperature" double precision,
  "Density"     double precision,
  "WaterLevel"  double precision,
  "WaterVolume" double precision,
  "FuelOperId"  integer,
  "TerminalId"  integer,
  "Locked"      smallint,
  "Delta"       double precision,
  constraint "PK_TankState" primary key ("TankStateId"),
  constraint "CK_TankState_Kind" check ("Kind" in ('book', 'real'))
);
/* the state in force: newest first per tank and kind */
create descending index "IX_TankState_History" on "TankState"
  ("TankId", "Kind", "Measured", "Date", "TankStateId");
create index "IX_TankState_FuelOper" on "TankState" ("FuelOperId");

/*
  Running totals of the book balance (see "TankBook_Add" in triggers.sql):
  per tank, what the fuel journals moved each day, and each month ("Month"
  its first day), so that a balance sums a few years of months and a
  month of days. Like "CardTransactionDay" they only ever get rows of
  differences, never an update, so desks storing into one tank never wait
  on each other nor lose an amount; "TankBookDay_Merge" folds a day's (a
  month's) rows into one from time to time. The totals are the sums of
  their rows, hence no key.
*/
create table "TankBookDay" (
  "TankId" integer not null,
  "Day"    date not null,
  "Volume" double precision not null
);
create index "IX_TankBookDay" on "TankBookDay" ("TankId", "Day");

create table "TankBookMonth" (
  "TankId" integer not null,
  "Month"  date not null,
  "Volume" double precision not null
);
create index "IX_TankBookMonth" on "TankBookMonth" ("TankId", "Month");

create table "Pump" (
  "PumpId"     integer not null,
  "TerminalId" integer not null,
  "PumpNo"     integer not null,
  "NozzleNo"   integer not null,
  "TankId"     integer,
  constraint "PK_Pump" primary key ("PumpId"),
  constraint "FK_Pump_Terminal" foreign key ("TerminalId") references "Terminal" ("TerminalId")
    on delete cascade,
  constraint "FK_Pump_Tank" foreign key ("TankId") references "Tank" ("TankId")
    on delete set null
);

create table "Organization" (
  "OrgId"      integer not null,
  "Name"       varchar(100) not null,
  "Inn"        varchar(20),
  "Edrpou"     varchar(20),
  "Svid"       varchar(20),
  "Address"    varchar(100),
  "Bank"       varchar(100),
  "Acct"       varchar(20),
  "Mfo"        varchar(20),
  "Tel"        varchar(20),
  "Director"   varchar(50),
  "Buchgalter" varchar(50),
  constraint "PK_Organization" primary key ("OrgId")
);

create table "Card" (
  "CardId"      integer not null,
  "CardNo"      varchar(20),
  "Owner"       varchar(30),
  "OrgId"       integer,
  "Pin"         varchar(4),
  "Type"        smallint default 0,
  "Enabled"     smallint default 1 not null,
  "Expire"      date,
  "Description" varchar(50),
  "OperId"      smallint default 0 not null,
  /* the card window does not write it: a new card gets the import's value */
  "LimitType"   smallint default 1 not null,
  constraint "PK_Card" primary key ("CardId"),
  constraint "UQ_Card_CardNo" unique ("CardNo"),
  constraint "FK_Card_Organization" foreign key ("OrgId") references "Organization" ("OrgId")
);

create table "CardLimitTypes" (
  "LimitTypeId" integer not null,
  "Name"        varchar(30) not null,
  "Enabled"     smallint default 1 not null,
  constraint "PK_CardLimitTypes" primary key ("LimitTypeId")
);

/*
  No foreign key to "CardLimitTypes": a limit of a kind without a name
  still loads and simply allows nothing.
*/
create table "CardLimits" (
  "LimitId"      integer not null,
  "CardId"       integer not null,
  "LimitTypeId"  integer not null,
  "FromDate"     date,
  "ToDate"       date,
  "FuelId"       integer,
  "OrderVolume"  double precision,
  "LastSaleDate" date,
  constraint "PK_CardLimits" primary key ("LimitId"),
  constraint "FK_CardLimits_Card" foreign key ("CardId") references "Card" ("CardId")
    on delete cascade,
  constraint "FK_CardLimits_Fuel" foreign key ("FuelId") references "Fuel" ("FuelId")
    on delete cascade
);

create table "CardTerminals" (
  "CardId"     integer not null,
  "TerminalId" integer not null,
  constraint "PK_CardTerminals" primary key ("CardId", "TerminalId"),
  constraint "FK_CardTerminals_Card" foreign key ("CardId") references "Card" ("CardId")
    on delete cascade,
  constraint "FK_CardTerminals_Terminal" foreign key ("TerminalId") references "Terminal" ("TerminalId")
    on delete cascade
);

create table "CardOperationTypes" (
  "OperId" integer not null,
  "Name"   varchar(30) not null,
  constraint "PK_CardOperationTypes" primary key ("OperId")
);

/*
  "OperId" has no foreign key: the terminal's codes are stored as they come,
  and "Terminal_Add_Transaction" names a code it has not seen before.
*/
create table "CardTransaction" (
  "TransId"          integer not null,
  "Date"             timestamp not null,
  "OperId"           integer not null,
  "TerminalId"       integer,
  "AzsId"            integer,
  "CardId"           integer not null,
  "OrgId"            integer,
  "FuelId"           integer,
  "PumpId"           integer,
  "TankId"           integer,
  "CurLimit"         double precision,
  "Volume"           double precision,
  "CurRest"          double precision,
  "Price"            double precision,
  "Money"            numeric(18, 2),
  "CounterBegin"     double precision,
  "CounterEnd"       double precision,
  "TankStateIdBegin" integer,
  "TankStateIdEnd"   integer,
  "TerminalTransNo"  bigint,
  "CardNo"           varchar(20),
  "DateEnd"          timestamp,
  "AutoType"         smallint,
  "Auto"             varchar(20),
  constraint "PK_CardTransaction" primary key ("TransId"),
  constraint "FK_CardTransaction_Terminal" foreign key ("TerminalId") references "Terminal" ("TerminalId"),
  constraint "FK_CardTransaction_Azs" foreign key ("AzsId") references "Azs" ("AzsId"),
  constraint "FK_CardTransaction_Card" foreign key ("CardId") references "Card" ("CardId"),
  constraint "FK_CardTransaction_Org" foreign key ("OrgId") references "Organization" ("OrgId"),
  constraint "FK_CardTransaction_Fuel" foreign key ("FuelId") references "Fuel" ("FuelId"),
  constraint "FK_CardTransaction_Pump" foreign key ("PumpId") references "Pump" ("PumpId"),
  constraint "FK_CardTransaction_Tank" foreign key ("TankId") references "Tank" ("TankId")
);
/*
  The journal page shows its rows by time, either way, and the key breaks
  ties: these two let the engine read a screen through the index instead
  of sorting the whole journal.
*/
create index "IX_CardTransaction_DateId" on "CardTransaction" ("Date", "TransId");
create descending index "IX_CardTransaction_DateIdDesc" on "CardTransaction" ("Date", "TransId");
/*
  A sort by a station, terminal, card, organization or fuel walks that
  small table in order and reads each one's transactions by time through
  these, a screen at a time; the volume's pair serves its sort. Each costs
  the store a little (bench/store); none is here without a sort that needs it.
*/
create index "IX_CardTransaction_AzsDate" on "CardTransaction" ("AzsId", "Date", "TransId");
create descending index "IX_CardTransaction_AzsDateDesc" on "CardTransaction" ("AzsId", "Date", "TransId");
create index "IX_CardTransaction_TermDate" on "CardTransaction" ("TerminalId", "Date", "TransId");
create descending index "IX_CardTransaction_TermDateDesc" on "CardTransaction" ("TerminalId", "Date", "TransId");
create index "IX_CardTransaction_CardDate" on "CardTransaction" ("CardId", "Date", "TransId");
create descending index "IX_CardTransaction_CardDateDesc" on "CardTransaction" ("CardId", "Date", "TransId");
create index "IX_CardTransaction_OrgDate" on "CardTransaction" ("OrgId", "Date", "TransId");
create descending index "IX_CardTransaction_OrgDateDesc" on "CardTransaction" ("OrgId", "Date", "TransId");
create index "IX_CardTransaction_FuelDate" on "CardTransaction" ("FuelId", "Date", "TransId");
create descending index "IX_CardTransaction_FuelDateDesc" on "CardTransaction" ("FuelId", "Date", "TransId");
create index "IX_CardTransaction_VolumeId" on "CardTransaction" ("Volume", "TransId");
create descending index "IX_CardTransaction_VolumeIdDesc" on "CardTransaction" ("Volume", "TransId");
/* the used volume of a daily or monthly limit */
create index "IX_CardTransaction_CardFuel" on "CardTransaction" ("CardId", "FuelId", "Date");
/* a record read again is found by its terminal and number */
create index "IX_CardTransaction_TerminalNo" on "CardTransaction" ("TerminalId", "TerminalTransNo");

/*
  Running day totals of "CardTransaction", so that the journal's count and
  sums over a period come from a few rows instead of reading every
  transaction. They stay exact by the database alone: the trigger
  "CardTransaction_Day" adds a row of differences for every change, and
  never updates one, so writers storing transactions at once never wait on
  each other; "CardTransactionDay_Merge" folds a day's rows into one from
  time to time. A day's totals are the sums of its rows, hence no key.
*/
create table "CardTransactionDay" (
  "Day"    date not null,
  "Cnt"    integer not null,
  "Volume" double precision not null,
  "Money"  numeric(18, 2) not null
);
create index "IX_CardTransactionDay_Day" on "CardTransactionDay" ("Day");

create table "Auto" (
  "AutoId"      integer not null,
  "Pin"         varchar(6),
  "Number"      varchar(10) not null,
  "Description" varchar(255),
  constraint "PK_Auto" primary key ("AutoId")
);
create index "IX_Auto_Pin" on "Auto" ("Pin");

create table "FuelSale" (
  "Id"          integer not null,
  "CardTransId" integer,
  "AzsId"       integer not null,
  "TankId"      integer not null,
  "OrgId"       integer not null,
  "Date"        timestamp not null,
  "Doc"         varchar(30),
  "DocDate"     date,
  "Client"      varchar(30) not null,
  "AutoId"      integer,
  "FuelId"      integer not null,
  "Price"       double precision,
  "Volume"      double precision not null,
  "Money"       numeric(18, 2),
  constraint "PK_FuelSale" primary key ("Id"),
  constraint "FK_FuelSale_CardTransaction" foreign key ("CardTransId") references "CardTransaction" ("TransId"),
  constraint "FK_FuelSale_Azs" foreign key ("AzsId") references "Azs" ("AzsId"),
  constraint "FK_FuelSale_Tank" foreign key ("TankId") references "Tank" ("TankId"),
  constraint "FK_FuelSale_Organization" foreign key ("OrgId") references "Organization" ("OrgId"),
  constraint "FK_FuelSale_Auto" foreign key ("AutoId") references "Auto" ("AutoId")
    on delete set null,
  constraint "FK_FuelSale_Fuel" foreign key ("FuelId") references "Fuel" ("FuelId")
);
/* the page's sorts, each either way: as the card transactions' */
create index "IX_FuelSale_DateId" on "FuelSale" ("Date", "Id");
create descending index "IX_FuelSale_DateIdDesc" on "FuelSale" ("Date", "Id");
create index "IX_FuelSale_AzsDate" on "FuelSale" ("AzsId", "Date", "Id");
create descending index "IX_FuelSale_AzsDateDesc" on "FuelSale" ("AzsId", "Date", "Id");
create index "IX_FuelSale_FuelDate" on "FuelSale" ("FuelId", "Date", "Id");
create descending index "IX_FuelSale_FuelDateDesc" on "FuelSale" ("FuelId", "Date", "Id");
create index "IX_FuelSale_VolumeId" on "FuelSale" ("Volume", "Id");
create descending index "IX_FuelSale_VolumeIdDesc" on "FuelSale" ("Volume", "Id");
/* the text sorts, (upper(text), "Id") in one expression, since an index
   takes one: the text without its trailing spaces, filled to its width with
   the lowest character, then the key at its full width, which orders as
   the engine's own sort of the two terms does (pages/fueljournalpage.cpp) */
create index "IX_FuelSale_ClientId" on "FuelSale" computed by (rpad(trim(trailing from upper("Client")), 30, ascii_char(0)) || lpad("Id", 10, '0'));
create descending index "IX_FuelSale_ClientIdDesc" on "FuelSale" computed by (rpad(trim(trailing from upper("Client")), 30, ascii_char(0)) || lpad("Id", 10, '0'));

create table "FuelIncome" (
  "Id"          integer not null,
  "CardTransId" integer,
  "AzsId"       integer not null,
  "TankId"      integer not null,
  "OrgId"       integer not null,
  "Date"        timestamp not null,
  "Doc"         varchar(30) not null,
  "DocDate"     date not null,
  "Supplier"    varchar(30) not null,
  "FuelId"      integer not null,
  "Volume"      double precision not null,
  constraint "PK_FuelIncome" primary key ("Id"),
  constraint "FK_FuelIncome_CardTransaction" foreign key ("CardTransId") references "CardTransaction" ("TransId"),
  constraint "FK_FuelIncome_Azs" foreign key ("AzsId") references "Azs" ("AzsId"),
  constraint "FK_FuelIncome_Tank" foreign key ("TankId") references "Tank" ("TankId"),
  constraint "FK_FuelIncome_Organization" foreign key ("OrgId") references "Organization" ("OrgId"),
  constraint "FK_FuelIncome_Fuel" foreign key ("FuelId") references "Fuel" ("FuelId")
);
/* the page's sorts, each either way: as the card transactions' */
create index "IX_FuelIncome_DateId" on "FuelIncome" ("Date", "Id");
create descending index "IX_FuelIncome_DateIdDesc" on "FuelIncome" ("Date", "Id");
create index "IX_FuelIncome_AzsDate" on "FuelIncome" ("AzsId", "Date", "Id");
create descending index "IX_FuelIncome_AzsDateDesc" on "FuelIncome" ("AzsId", "Date", "Id");
create index "IX_FuelIncome_FuelDate" on "FuelIncome" ("FuelId", "Date", "Id");
create descending index "IX_FuelIncome_FuelDateDesc" on "FuelIncome" ("FuelId", "Date", "Id");
create index "IX_FuelIncome_VolumeId" on "FuelIncome" ("Volume", "Id");
create descending index "IX_FuelIncome_VolumeIdDesc" on "FuelIncome" ("Volume", "Id");
create index "IX_FuelIncome_DocDateId" on "FuelIncome" ("DocDate", "Id");
create descending index "IX_FuelIncome_DocDateIdDesc" on "FuelIncome" ("DocDate", "Id");
/* the text sorts, (upper(text), "Id") in one expression, since an index
   takes one: the text without its trailing spaces, filled to its width with
   the lowest character, then the key at its full width, which orders as
   the engine's own sort of the two terms does (pages/fueljournalpage.cpp) */
create index "IX_FuelIncome_DocId" on "FuelIncome" computed by (rpad(trim(trailing from upper("Doc")), 30, ascii_char(0)) || lpad("Id", 10, '0'));
create descending index "IX_FuelIncome_DocIdDesc" on "FuelIncome" computed by (rpad(trim(trailing from upper("Doc")), 30, ascii_char(0)) || lpad("Id", 10, '0'));
create index "IX_FuelIncome_SupplierId" on "FuelIncome" computed by (rpad(trim(trailing from upper("Supplier")), 30, ascii_char(0)) || lpad("Id", 10, '0'));
create descending index "IX_FuelIncome_SupplierIdDesc" on "FuelIncome" computed by (rpad(trim(trailing from upper("Supplier")), 30, ascii_char(0)) || lpad("Id", 10, '0'));

/* "Psw" holds an argon2id hash string (up to 128 characters), never the password */
create table "User" (
  "UserId"      integer not null,
  "Active"      smallint default 1,
  "Name"        varchar(20) not null,
  "Psw"         varchar(128),
  "Permissions" integer,
  constraint "PK_User" primary key ("UserId"),
  /* the login finds a user by name */
  constraint "UQ_User_Name" unique ("Name")
);

create table "FuelPriceByOrg" (
  "OrgId"  integer not null,
  "FuelId" integer not null,
  "Price"  double precision,
  constraint "PK_FuelPriceByOrg" primary key ("OrgId", "FuelId"),
  constraint "FK_FuelPriceByOrg_Organization" foreign key ("OrgId") references "Organization" ("OrgId")
    on delete cascade,
  constraint "FK_FuelPriceByOrg_Fuel" foreign key ("FuelId") references "Fuel" ("FuelId")
    on delete cascade
);

create table "FuelStorage" (
  "OrgId"  integer not null,
  "FuelId" integer not null,
  "Volume" double precision default 0 not null,
  constraint "PK_FuelStorage" primary key ("OrgId", "FuelId"),
  constraint "FK_FuelStorage_Organization" foreign key ("OrgId") references "Organization" ("OrgId"),
  constraint "FK_FuelStorage_Fuel" foreign key ("FuelId") references "Fuel" ("FuelId")
);

create table "FuelStorageInv" (
  "InvId"       integer not null,
  "Date"        timestamp not null,
  "OrgId"       integer not null,
  "FuelId"      integer not null,
  "Volume"      double precision not null,
  "Description" varchar(255),
  constraint "PK_FuelStorageInv" primary key ("InvId"),
  constraint "FK_FuelStorageInv_Organization" foreign key ("OrgId") references "Organization" ("OrgId"),
  constraint "FK_FuelStorageInv_Fuel" foreign key ("FuelId") references "Fuel" ("FuelId")
);
create index "IX_FuelStorageInv_Date" on "FuelStorageInv" ("Date");

create table "FuelStorageMove" (
  "MoveId"      integer not null,
  "Date"        timestamp not null,
  "OrgFromId"   integer not null,
  "OrgToId"     integer not null,
  "FuelId"      integer not null,
  "Volume"      double precision not null,
  "Description" varchar(255),
  constraint "PK_FuelStorageMove" primary key ("MoveId"),
  constraint "FK_FuelStorageMove_OrgFrom" foreign key ("OrgFromId") references "Organization" ("OrgId"),
  constraint "FK_FuelStorageMove_OrgTo" foreign key ("OrgToId") references "Organization" ("OrgId"),
  constraint "FK_FuelStorageMove_Fuel" foreign key ("FuelId") references "Fuel" ("FuelId")
);
create index "IX_FuelStorageMove_Date" on "FuelStorageMove" ("Date");
