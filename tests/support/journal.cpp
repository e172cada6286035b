#include "tests/support/journal.h"

#include "platform/db/query.h"
#include "platform/db/script.h"

namespace testsupport {

namespace {

void exec(db::Transaction &tr, const QString &sql)
{
    db::Query q(tr, sql);
    q.exec();
}

}  // namespace

void seedJournalDictionaries(db::Transaction &tr)
{
    const char *statements[] = {
        R"(insert into "Azs" ("AzsId", "Name") values (1, 'АЗС Северная'))",
        R"(insert into "Azs" ("AzsId", "Name") values (2, 'АЗС Южная'))",
        R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
             values (11, 1, '1001', 'Терминал 1', 'P1', 1, 0))",
        R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
             values (12, 2, '1002', 'Терминал 2', 'P2', 2, 0))",
        R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (21, 1, 'А-92'))",
        R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (22, 2, 'А-95'))",
        R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (23, 3, 'ДТ'))",
        R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel")
             values (31, 1, 1, 21, 2000, 10000, 100))",
        R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel")
             values (32, 2, 1, 22, 2000, 10000, 100))",
        R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel")
             values (33, 3, 2, 23, 2000, 10000, 100))",
        R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId") values (41, 11, 1, 1, 31))",
        R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId") values (42, 11, 1, 2, 32))",
        R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId") values (43, 12, 2, 1, 33))",
        R"(insert into "Organization" ("OrgId", "Name") values (51, 'ООО Ромашка'))",
        R"(insert into "Organization" ("OrgId", "Name") values (52, 'ЧП Василек'))",
    };
    for (const char *sql : statements)
        exec(tr, QString::fromUtf8(sql));
    for (int i = 0; i < 5; ++i)
        exec(tr, QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Description")
                                   values (%1, '%2', 'Водитель %3', %4, 'Машина %3'))")
                     .arg(1001 + i)
                     .arg(7000000000001LL + i)
                     .arg(i + 1)
                     .arg(51 + i % 2));
    tr.commitRetaining();
}

void seedJournal(db::Transaction &tr, int count, int first)
{
    // A script statement: the block's variables (:i) are not parameters.
    const QString block = QStringLiteral(R"(
set term ^ ;
execute block as
  declare i integer = %2;
  declare v double precision;
begin
  while (i < %1 + %2) do
  begin
    v = mod(i, 50) + 0.25;
    insert into "CardTransaction" ("Date", "OperId", "TerminalId", "AzsId", "CardId", "OrgId", "FuelId",
        "PumpId", "TankId", "CurLimit", "Volume", "CurRest", "Price", "Money", "CounterBegin", "CounterEnd")
      values (dateadd(:i minute to timestamp '2024-01-01 00:00'),
        iif(mod(:i, 7) = 0, 4, 0), 11 + mod(:i, 2), 1 + mod(:i, 2), 1001 + mod(:i, 5), 51 + mod(:i, 2),
        21 + mod(:i, 3), 41 + mod(:i, 3), 31 + mod(:i, 3), 500, :v, 500 - :v, 25.5, :v * 25.5,
        :i * 10, :i * 10 + :v);
    i = i + 1;
  end
end^
set term ; ^
)").arg(count).arg(first);
    tr.commitRetaining();
    db::runScript(tr.database(), block);
}

QString journalSelect(const QString &where, const QString &orderBy)
{
    return QStringLiteral(R"(select t."TransId" as id, t."Date", t."OperId", op."Name" as "Operation",
  tm."Name" as "TermName", a."Name" as "AzsName",
  c."CardNo", o."Name" as "OrgName", c."Owner", c."Description",
  f."FuelName", t."CurLimit", t."Volume", t."CurRest",
  t."Price", t."Money",
  p."PumpNo", p."NozzleNo", cast(p."PumpNo" as varchar(10)) || '-' || p."NozzleNo" as "NozzleName", t."CounterBegin", t."CounterEnd",
  tn."TankNo",
  ts1."Status" as "TankStatusBegin", ts1."Level" as "TankLevelBegin", ts1."Volume" as "TankVolumeBegin",
  ts1."Temperature" as "TankTemperatureBegin", ts1."Density" as "TankDensityBegin", ts1."WaterLevel" as "TankWLevelBegin", ts1."WaterVolume" as "TankWVolumeBegin",
  ts2."Status" as "TankStatusEnd", ts2."Level" as "TankLevelEnd", ts2."Volume" as "TankVolumeEnd",
  ts2."Temperature" as "TankTemperatureEnd", ts2."Density" as "TankDensityEnd", ts2."WaterLevel" as "TankWLevelEnd", ts2."WaterVolume" as "TankWVolumeEnd"
from "CardTransaction" t
join "CardOperationTypes" op on op."OperId" = t."OperId"
join "Terminal" tm on tm."TerminalId" = t."TerminalId"
join "Azs" a on a."AzsId" = t."AzsId"
join "Card" c on c."CardId" = t."CardId"
join "Organization" o on o."OrgId" = t."OrgId"
join "Fuel" f on f."FuelId" = t."FuelId"
join "Pump" p on p."PumpId" = t."PumpId"
join "Tank" tn on tn."TankId" = t."TankId"
left join "TankState" ts1 on ts1."TankStateId" = t."TankStateIdBegin"
left join "TankState" ts2 on ts2."TankStateId" = t."TankStateIdEnd"
where %1
order by %2)")
        .arg(where, orderBy);
}

}  // namespace testsupport
