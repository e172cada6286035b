// Key conventions: the program takes keys from the generators; the
// database keeps the tables that share a generator from sharing a key.

#include "schemafixture.h"

#include "platform/db/error.h"

#include <QSet>

namespace {

class KeysTest : public SchemaProcedureTest {};

// Each of the eight tables that take their key from the shared generator is offered a key that a
// row of a different table already holds, and must refuse it; the same insert then succeeds with a
// fresh key, so the refusal comes from the shared key and not from the rest of the row.
TEST_F(KeysTest, GenIdTablesRefuseAKeyThatAnotherOfThemHolds)
{
    const int azs = addAzs();
    const int terminal = addTerminal(azs);
    const int fuel = addFuel(95, 30.0);
    const int tank = addTank(azs, terminal, fuel);
    const int pump = addPump(terminal, tank);
    // The user and the vehicle get their keys from nextId() and not from an add helper, so they
    // draw from the same sequence as the rows built above.
    const int user = nextId();
    call(QStringLiteral("User_IU"), {user, 1, QStringLiteral("Оператор"), QString(), 63});
    const int vehicle = nextId();
    call(QStringLiteral("Auto_IU"), {vehicle, QStringLiteral("1234"), QStringLiteral("AA1234BB"), QString()});
    const int org = addOrganization(QStringLiteral("ООО Ромашка"));

    // The order of keys matches the order of cases below; each case's foreign key is picked from
    // it by position.
    const QList<int> keys{azs, terminal, fuel, tank, pump, user, vehicle, org};
    // Equal sizes of the set and the list mean the eight keys have no duplicates, so any key taken
    // from another position is held by another table only.
    EXPECT_EQ(QSet<int>(keys.begin(), keys.end()).size(), keys.size());

    // Each table, given the key of the next one in the list, refuses it.
    struct Case {
        const char *table;
        QString insert;
    };
    const QList<Case> cases{
        {"Azs", QStringLiteral(R"(insert into "Azs" ("AzsId", "Name") values (:id, 'x'))")},
        {"Terminal",
         QStringLiteral(R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
                                       values (:id, %1, '0', 'x', '10001', 2, 0))")
             .arg(azs)},
        {"Fuel", QStringLiteral(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (:id, 80, 'x'))")},
        {"Tank",
         QStringLiteral(
             R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel")
                                   values (:id, 2, %1, %2, 1, 1, 0))")
             .arg(azs)
             .arg(fuel)},
        {"Pump",
         QStringLiteral(R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo") values (:id, %1, 2, 2))")
             .arg(terminal)},
        {"User", QStringLiteral(R"(insert into "User" ("UserId", "Name") values (:id, 'x'))")},
        {"Auto", QStringLiteral(R"(insert into "Auto" ("AutoId", "Number") values (:id, 'x'))")},
        {"Organization", QStringLiteral(R"(insert into "Organization" ("OrgId", "Name") values (:id, 'x'))")},
    };
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].table);
        // The index wraps: for i = 7 (Organization), (7 + 1) % 8 = 0, so the organization insert
        // gets the station's key, and no case is ever given its own table's key.
        const int foreignKey = keys[(i + 1) % keys.size()];
        EXPECT_THROW(exec(cases[i].insert, {{"id", foreignKey}}), db::Error);
        // With its own fresh key the same insert goes through.
        EXPECT_NO_THROW(exec(cases[i].insert, {{"id", nextId()}}));
    }
}

// Changing an existing key is checked like an insert: the organization may not move onto the
// station's key, but it may move onto a fresh one.
TEST_F(KeysTest, ARenamedKeyMayNotTakeAnotherTablesKey)
{
    const int azs = addAzs();
    const int org = addOrganization(QStringLiteral("ООО Ромашка"));
    // The organization dictionary's update sets every column, the key included.
    EXPECT_THROW(exec(QStringLiteral(R"(update "Organization" set "OrgId" = :id where "OrgId" = :old)"),
                      {{"id", azs}, {"old", org}}),
                 db::Error);
    // A key that nextId() has just returned is held by no table yet, so this update is expected to
    // go through.
    const int fresh = nextId();
    exec(QStringLiteral(R"(update "Organization" set "OrgId" = :id where "OrgId" = :old)"),
         {{"id", fresh}, {"old", org}});
    EXPECT_EQ(count(QStringLiteral(R"("Organization" where "OrgId" = :id)"), {{"id", fresh}}), 1);
}

TEST_F(KeysTest, AMissingKeyComesFromTheTablesGenerator)
{
    const int before = nextId();
    // The key is passed as NULL, so the procedure itself has to produce it.
    call(QStringLiteral("Azs_IU"), {QVariant(), QStringLiteral("Новая"), QString()});
    // The test expects the key right after the one nextId() returned, so nothing may draw from
    // that generator between the two calls.
    EXPECT_EQ(scalar(QStringLiteral(R"(select "AzsId" from "Azs" where "Name" = 'Новая')")).toInt(), before + 1);

    // Cards use their own generator, GEN_Card_Id, so they are counted from that sequence and not
    // from the shared one.
    const int cardBefore = nextId("GEN_Card_Id");
    call(QStringLiteral("Card_IU"), {QVariant(), QStringLiteral("0A0B"), QStringLiteral("Петров"), 1, 1, 0});
    EXPECT_EQ(scalar(QStringLiteral(R"(select "CardId" from "Card" where "CardNo" = '0A0B')")).toInt(), cardBefore + 1);
}

TEST_F(KeysTest, FuelJournalsDrawFromOneSequence)
{
    const int azs = addAzs();
    const int terminal = addTerminal(azs);
    const int fuel = addFuel(95, 30.0);
    const int tank = addTank(azs, terminal, fuel);
    const int pump = addPump(terminal, tank);
    const QDateTime when = at("2024-05-01 09:00");

    // The issue's key is drawn from GEN_FuelOper_Id, the sequence that issues and receipts have in
    // common.
    const int saleId = nextId("GEN_FuelOper_Id");
    call(QStringLiteral("FuelSale_IU"),
         {saleId, azs, tank, 0, when, QString(), QVariant(), QStringLiteral("Водитель"), QVariant(), fuel, 30.0, 5.0});
    // A receipt may not take the issue's key.
    EXPECT_THROW(call(QStringLiteral("FuelIncome_IU"),
                      {saleId, 0, tank, when, QStringLiteral("1"), when.date(), QStringLiteral("Поставщик"), 100.0}),
                 db::Error);

    // An issue that the database makes from a card transaction takes its
    // key from the same generator, so the program's next key is still free.
    CardTrans t;
    t.terminalId = terminal;
    t.pumpId = pump;
    call(QStringLiteral("Terminal_Add_Transaction"), t.args());
    // The only issue with a card transaction link is the one the transaction made, so this query
    // finds it alone.
    const int madeId = scalar(QStringLiteral(R"(select "Id" from "FuelSale" where "CardTransId" is not null)")).toInt();
    EXPECT_GT(madeId, saleId);
    const int incomeId = nextId("GEN_FuelOper_Id");
    EXPECT_GT(incomeId, madeId);
    call(QStringLiteral("FuelIncome_IU"),
         {incomeId, 0, tank, when, QStringLiteral("1"), when.date(), QStringLiteral("Поставщик"), 100.0});
    // After the refused receipt, the one with the fresh key is the only receipt stored.
    EXPECT_EQ(count(QStringLiteral(R"("FuelIncome")")), 1);
}

}  // namespace
