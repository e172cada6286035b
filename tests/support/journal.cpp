/*
 * Seeds a database built from the schema with the journal's dictionaries and card transactions,
 * and builds the journal page's select. Dictionary rows go in as single statements on the given
 * transaction; the journal rows come from one execute block run as a script on the transaction's
 * database.
 */
#include "tests/support/journal.h"

#include "pages/transactionselect.h"
#include "platform/db/query.h"
#include "platform/db/script.h"

namespace testsupport {

namespace {

// Executes one statement on the transaction, with no parameters bound.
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
    // The literals are UTF-8 source text, so fromUtf8 keeps the Cyrillic names intact.
    for (const char *sql : statements) exec(tr, QString::fromUtf8(sql));
    // Five cards, 1001 to 1005, numbered 7000000000001 to 7000000000005, with owner and
    // description suffixes 1 to 5 and organizations alternating 51, 52, 51, 52, 51.
    for (int i = 0; i < 5; ++i)
        exec(tr, QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Description")
                                   values (%1, '%2', 'Водитель %3', %4, 'Машина %3'))")
                     .arg(1001 + i)
                     .arg(7000000000001LL + i)
                     .arg(i + 1)
                     .arg(51 + i % 2));
    // A retaining commit makes the rows permanent and keeps the transaction open for the
    // seedJournal calls that follow.
    tr.commitRetaining();
}

// %1 is the count and %2 the first row, so i runs from first to first + count - 1. Row 7, for
// example, gets card 1003, fuel 22, pump 42, tank 32, terminal 12, station 2, organization 52,
// volume 7.25, money 184.875, OperId 4 and counters 70 to 77.25.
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
)")
                              .arg(count)
                              .arg(first);
    // Earlier work on tr, such as the dictionaries, is committed before the script, which runs on
    // the database rather than on tr.
    tr.commitRetaining();
    db::runScript(tr.database(), block);
}

// With the defaults, the select gets where 1=1 and order by t."Date" ASC: every row, oldest first.
QString journalSelect(const QString &where, const QString &orderBy)
{
    return CardTransactionSelect() + QStringLiteral("where %1\norder by %2").arg(where, orderBy);
}

}  // namespace testsupport
