// "Terminal_Add_Transaction": what the exchange's saving relies on, and
// that a record it cannot resolve is stored rather than refused.

#include "schemafixture.h"

#include <QThread>

namespace {

// The fixture holds one complete station. Its card belongs to the organization, and the tank and
// pump sit on the single terminal. The keys are kept in fields so tests can use them as expected
// values.
class AddTransactionTest : public SchemaProcedureTest {
protected:
    void SetUp() override
    {
        SchemaProcedureTest::SetUp();
        azs = addAzs();
        terminal = addTerminal(azs);
        fuel = addFuel(95, 30.5);
        tank = addTank(azs, terminal, fuel);
        pump = addPump(terminal, tank);
        org = addOrganization(QStringLiteral("ООО Ромашка"));
        card = addCard(QStringLiteral("01-02-03-04-05-06"), org, QStringLiteral("Иванов И."));
    }

    // Builds a transaction that resolves fully against the SetUp station; callers pass the
    // terminal's record number and may override any field afterwards.
    CardTrans trans(qint64 transNo = 1) const
    {
        CardTrans t;
        t.terminalId = terminal;
        t.transNo = transNo;
        t.cardNo = QStringLiteral("01-02-03-04-05-06");
        t.pumpId = pump;
        t.tankId = tank;
        t.fuelId = fuel;
        return t;
    }

    // Whether the record made a row ("Stored"): the caller books the card
    // only then.
    bool add(const CardTrans &t)
    {
        // Stored is 0 when the procedure skips a record it already holds, so tests can tell a
        // repeated record from a new one.
        return call(QStringLiteral("Terminal_Add_Transaction"), t.args()).asInteger("Stored") == 1;
    }

    QVector<db::Record> transactions()
    {
        return db::selectAll(*tr, QStringLiteral(R"(select * from "CardTransaction" order by "TransId")"));
    }

    qint64 lastTransNo()
    {
        // LastTransNo is the highest record number the procedure has taken for this terminal.
        // Tests lower it by hand to make an old record arrive again.
        return scalar(QStringLiteral(R"(select "LastTransNo" from "Terminal" where "TerminalId" = :t)"),
                      {{"t", terminal}})
            .toLongLong();
    }

    int azs = 0, terminal = 0, fuel = 0, tank = 0, pump = 0, org = 0, card = 0;
};

TEST_F(AddTransactionTest, StoresTheTransactionWithItsTankStatesAndIssue)
{
    // The organization's price of 29.99 overrides the fuel's 30.5. Money is the volume times the
    // price, rounded to cents: 3.335 × 29.99 = 100.01665, which is stored as 100.02.
    call(QStringLiteral("FuelPriceByOrg_U"), {org, fuel, 29.99});
    CardTrans t = trans(1);
    t.volume = 3.335;
    t.curLimit = 30;
    t.curRest = 26.665;
    add(t);

    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 1);
    const db::Record &r = rows[0];
    EXPECT_EQ(r.asDateTime("Date"), t.begin);
    // The stored OperId is 0 because both the operation sent and the card's OperId are 0.
    EXPECT_EQ(r.asInteger("OperId"), 0);
    EXPECT_EQ(r.asInteger("TerminalId"), terminal);
    EXPECT_EQ(r.asInteger("AzsId"), azs);
    EXPECT_EQ(r.asInteger("CardId"), card);
    EXPECT_EQ(r.asInteger("OrgId"), org);
    EXPECT_EQ(r.asInteger("FuelId"), fuel);
    EXPECT_EQ(r.asInteger("PumpId"), pump);
    EXPECT_EQ(r.asInteger("TankId"), tank);
    EXPECT_DOUBLE_EQ(r.asDouble("CurLimit"), 30);
    EXPECT_DOUBLE_EQ(r.asDouble("CurRest"), 26.665);
    EXPECT_DOUBLE_EQ(r.asDouble("Price"), 29.99);
    EXPECT_DOUBLE_EQ(r.asDouble("Money"), 100.02);
    EXPECT_DOUBLE_EQ(r.asDouble("CounterEnd"), 110);
    EXPECT_TRUE(r.isNull("Auto"));  // empty text is NULL
    EXPECT_EQ(lastTransNo(), 1);

    // Both states are found through the transaction's begin and end state keys and sorted by date,
    // so index 0 is the state at the start.
    const auto states = db::selectAll(
        *tr,
        QStringLiteral(
            R"(select s.* from "CardTransaction" t join "TankState" s on s."TankStateId" in (t."TankStateIdBegin", t."TankStateIdEnd")
           order by s."Date")"));
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states[0].asDateTime("Date"), t.begin);
    EXPECT_DOUBLE_EQ(states[0].asDouble("Volume"), t.volumeBegin);
    EXPECT_DOUBLE_EQ(states[0].asDouble("Density"), t.densityBegin);
    EXPECT_EQ(states[1].asDateTime("Date"), t.end);
    EXPECT_DOUBLE_EQ(states[1].asDouble("Level"), t.levelEnd);
    EXPECT_DOUBLE_EQ(states[1].asDouble("Temperature"), t.temperatureEnd);
    for (const auto &s : states) EXPECT_EQ(s.asInteger("TankId"), tank);

    // An ordinary fill writes exactly one sale row, linked back through CardTransId and named
    // after the card's owner.
    const auto sale = db::selectAll(*tr, QStringLiteral(R"(select * from "FuelSale")"));
    ASSERT_EQ(sale.size(), 1);
    EXPECT_EQ(sale[0].asInteger("CardTransId"), r.asInteger("TransId"));
    EXPECT_EQ(sale[0].asInteger("AzsId"), azs);
    EXPECT_EQ(sale[0].asInteger("TankId"), tank);
    EXPECT_EQ(sale[0].asInteger("OrgId"), org);
    EXPECT_EQ(sale[0].asString("Client"), QStringLiteral("Иванов И."));
    EXPECT_DOUBLE_EQ(sale[0].asDouble("Volume"), 3.335);
    EXPECT_DOUBLE_EQ(sale[0].asDouble("Money"), 100.02);

    // The card transaction journal's own query lists it.
    EXPECT_EQ(count(QStringLiteral(
                  R"("CardTransaction" t join "CardOperationTypes" op on op."OperId" = t."OperId"
           join "Terminal" tm on tm."TerminalId" = t."TerminalId" join "Azs" a on a."AzsId" = t."AzsId"
           join "Card" c on c."CardId" = t."CardId" join "Organization" o on o."OrgId" = t."OrgId"
           join "Fuel" f on f."FuelId" = t."FuelId" join "Pump" p on p."PumpId" = t."PumpId"
           join "Tank" tn on tn."TankId" = t."TankId")")),
              1);
}

TEST_F(AddTransactionTest, PriceFallsBackToTheFuelsDefault)
{
    // With no organization price, the default volume of 10 at 30.5 per unit gives Money 305.
    add(trans(1));
    EXPECT_DOUBLE_EQ(transactions()[0].asDouble("Price"), 30.5);
    EXPECT_DOUBLE_EQ(transactions()[0].asDouble("Money"), 305.0);
}

// What the terminal's lists could not resolve, or what no longer exists,
// never makes the call fail: the transaction is stored and the number moves.
TEST_F(AddTransactionTest, UnresolvedCardNozzleTankOrFuelIsStoredAnyway)
{
    const int missing = nextId();  // a key no row holds
    struct Case {
        const char *what;
        QString cardNo;
        QVariant pumpId, tankId, fuelId;
        QVariant expPump, expTank, expFuel;
        int expCard;
        bool issue;
    };
    // In the expected columns, an expCard of -1 means the fixture's card with its organization,
    // and 0 means no card matched, so the organization is 0 too. The cases expect a sale row
    // exactly when a tank is known, either directly or through the nozzle.
    const QList<Case> cases{
        {"unknown card", QStringLiteral("FF-FF"), pump, tank, fuel, pump, tank, fuel, 0, true},
        {"empty card number", QString(), pump, tank, fuel, pump, tank, fuel, 0, true},
        {"nozzle only: tank and fuel from it", QStringLiteral("01-02-03-04-05-06"), pump, QVariant(), QVariant(), pump,
         tank, fuel, -1, true},
        {"tank only: fuel from it", QStringLiteral("01-02-03-04-05-06"), QVariant(), tank, QVariant(), QVariant(), tank,
         fuel, -1, true},
        {"nothing resolved", QStringLiteral("01-02-03-04-05-06"), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant(), QVariant(), -1, false},
        {"fuel only", QStringLiteral("01-02-03-04-05-06"), QVariant(), QVariant(), fuel, QVariant(), QVariant(), fuel,
         -1, false},
        {"keys that no row holds", QStringLiteral("01-02-03-04-05-06"), missing, missing, missing, QVariant(),
         QVariant(), QVariant(), -1, false},
    };
    // Each case sends the next record number, so both the stored TerminalTransNo and LastTransNo
    // must match the running count.
    int no = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CardTrans t = trans(++no);
        t.cardNo = c.cardNo;
        t.pumpId = c.pumpId;
        t.tankId = c.tankId;
        t.fuelId = c.fuelId;
        ASSERT_NO_THROW(add(t));
        // last() is the newest row, because transactions() orders by TransId.
        const db::Record r = transactions().last();
        EXPECT_EQ(r.asInteger("TerminalTransNo"), no);
        EXPECT_EQ(r.asInteger("CardId"), c.expCard < 0 ? card : c.expCard);
        EXPECT_EQ(r.asInteger("OrgId"), c.expCard < 0 ? org : 0);
        // A null key column is mapped to an invalid QVariant so that it compares equal to an
        // expected empty QVariant.
        EXPECT_EQ(r.value("PumpId").isNull() ? QVariant() : QVariant(r.asInteger("PumpId")), c.expPump);
        EXPECT_EQ(r.value("TankId").isNull() ? QVariant() : QVariant(r.asInteger("TankId")), c.expTank);
        EXPECT_EQ(r.value("FuelId").isNull() ? QVariant() : QVariant(r.asInteger("FuelId")), c.expFuel);
        EXPECT_EQ(r.asString("CardNo"), c.cardNo);
        // An empty card number is stored as NULL, not as empty text.
        EXPECT_EQ(r.isNull("CardNo"), c.cardNo.isEmpty());
        EXPECT_EQ(count(QStringLiteral(R"("FuelSale" where "CardTransId" = :id)"), {{"id", r.asInteger("TransId")}}),
                  c.issue ? 1 : 0);
        EXPECT_EQ(lastTransNo(), no);
    }
    // An unknown card is the system card and organization, so the journal lists it.
    EXPECT_EQ(scalar(QStringLiteral(
                         R"(select "Client" from "FuelSale" s join "CardTransaction" t on t."TransId" = s."CardTransId"
                                       where t."TerminalTransNo" = 1)"))
                  .toString(),
              QStringLiteral("FF-FF"));
}

TEST_F(AddTransactionTest, TextsLongerThanTheirColumnsAreCut)
{
    CardTrans t = trans(1);
    // A 30-character number goes into a 20-character column and the surplus is dropped without an
    // error. The shortened number matches no card, so CardId is 0.
    t.cardNo = QString(30, u'A');
    t.autoType = 2;
    t.autoText = QString(40, u'B');
    ASSERT_NO_THROW(add(t));
    const db::Record r = transactions()[0];
    EXPECT_EQ(r.asString("CardNo"), QString(20, u'A'));
    EXPECT_EQ(r.asString("Auto"), QString(20, u'B'));
    EXPECT_EQ(r.asInteger("CardId"), 0);
}

TEST_F(AddTransactionTest, OperationDecidesTheJournalRow)
{
    struct Case {
        int operation, cardOperation;
        int storedOper;
        int issues, receipts;
    };
    // The columns are: operation sent, card OperId, OperId expected in the row, sale rows and
    // receipt rows. When the operation sent is 0, the card's kind decides, except that 1 is still
    // stored as 0. A nonzero operation wins over the card. Only a stored 0 makes a sale and only a
    // stored 2 makes a receipt.
    const QList<Case> cases{
        {0, 0, 0, 1, 0},                   // ordinary fill
        {0, 1, 0, 1, 0},                   // card "выдача"
        {0, 2, 2, 0, 1},                   // card "прием"
        {0, 3, 3, 0, 0},                   // card "техпролив"
        {4, 0, 4, 0, 0},                   // the terminal's own special kind
        {4, 2, 4, 0, 0}, {7, 0, 7, 0, 0},  // a code never seen: stored and named
    };
    int no = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.operation) + "/" + std::to_string(c.cardOperation));
        // The card's kind is changed before each record, since SetUp created the card with OperId
        // 0.
        exec(QStringLiteral(R"(update "Card" set "OperId" = :o where "CardId" = :c)"),
             {{"o", c.cardOperation}, {"c", card}});
        CardTrans t = trans(++no);
        t.operation = c.operation;
        add(t);
        const db::Record r = transactions().last();
        const QVariantHash id{{"id", r.asInteger("TransId")}};
        EXPECT_EQ(r.asInteger("OperId"), c.storedOper);
        EXPECT_EQ(count(QStringLiteral(R"("FuelSale" where "CardTransId" = :id)"), id), c.issues);
        EXPECT_EQ(count(QStringLiteral(R"("FuelIncome" where "CardTransId" = :id)"), id), c.receipts);
        // Even an unfamiliar code such as 7 ends up with a CardOperationTypes row, so joins on
        // OperId still find the transaction.
        EXPECT_EQ(count(QStringLiteral(R"("CardOperationTypes" where "OperId" = :o)"), {{"o", c.storedOper}}), 1);
    }
    // Only the third case, card kind 2, made a receipt. Its Doc is that record's number, 3, its
    // date is the day the fill began, and its supplier is the card's owner.
    const auto receipt = db::selectAll(*tr, QStringLiteral(R"(select * from "FuelIncome")"));
    ASSERT_EQ(receipt.size(), 1);
    EXPECT_EQ(receipt[0].asString("Doc"), QStringLiteral("3"));
    EXPECT_EQ(receipt[0].asDate("DocDate"), QDate(2024, 5, 1));
    EXPECT_EQ(receipt[0].asString("Supplier"), QStringLiteral("Иванов И."));
    EXPECT_EQ(receipt[0].asInteger("FuelId"), fuel);
}

TEST_F(AddTransactionTest, ARecordReadAgainIsStoredOnce)
{
    EXPECT_TRUE(add(trans(1)));
    EXPECT_TRUE(add(trans(2)));
    // The operator lowered the terminal's number: the same record comes again.
    exec(QStringLiteral(R"(update "Terminal" set "LastTransNo" = 1)"));
    // Number 2 arrives again after LastTransNo was lowered to 1. Nothing is added, and LastTransNo
    // is back at 2 afterwards.
    EXPECT_FALSE(add(trans(2)));
    EXPECT_EQ(transactions().size(), 2);
    EXPECT_EQ(count(QStringLiteral(R"("FuelSale")")), 2);
    EXPECT_EQ(lastTransNo(), 2);
}

// A record that came without a valid time is stored with the clock's; read
// again at a later exchange it is the same record all the same.
TEST_F(AddTransactionTest, ARecordWithoutATimeReadAgainIsStoredOnce)
{
    const QDateTime dayZero(QDate(1899, 12, 30), QTime(0, 0));  // a framed terminal's "date 0"
    const QDateTime unixZero(QDate(1970, 1, 1), QTime(0, 0));   // a Modbus terminal's time 0
    const QDateTime end(QDate(2024, 5, 1), QTime(10, 2));
    struct Case {
        const char *what;
        QDateTime begin, end;
    };
    // The cases combine the framed terminal's date 0, a null QDateTime and the Modbus time 0, and
    // one case pairs date 0 with a valid end.
    const QList<Case> cases{
        {"date 0 at both ends", dayZero, dayZero},
        {"no time at all", QDateTime(), QDateTime()},
        {"date 0 at the start, none at the end", dayZero, QDateTime()},
        {"time 0 at both ends", unixZero, unixZero},
        {"only the end", dayZero, end},
    };
    qint64 no = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CardTrans t = trans(++no);
        t.begin = c.begin;
        t.end = c.end;
        EXPECT_TRUE(add(t));
        // The next exchange comes later than this one: the clock has moved.
        QThread::msleep(20);
        // Sets LastTransNo to one below this record's number so that the same record is offered
        // again.
        exec(QStringLiteral(R"(update "Terminal" set "LastTransNo" = :n)"), {{"n", no - 1}});
        EXPECT_FALSE(add(t));
        EXPECT_EQ(count(QStringLiteral(R"("CardTransaction" where "TerminalTransNo" = :n)"), {{"n", no}}), 1);
        EXPECT_EQ(count(QStringLiteral(R"("FuelSale" s join "CardTransaction" t on t."TransId" = s."CardTransId"
                                           where t."TerminalTransNo" = :n)"),
                        {{"n", no}}),
                  1);
        EXPECT_EQ(lastTransNo(), no);
    }
}

TEST_F(AddTransactionTest, NumbersStartingAgainAfterACounterResetAreNewRecords)
{
    // Records 1 to 3 are stored, then LastTransNo is set back to 0, as after a reset of the
    // terminal's counter.
    for (int no = 1; no <= 3; ++no) add(trans(no));
    exec(QStringLiteral(R"(update "Terminal" set "LastTransNo" = 0)"));
    CardTrans again = trans(1);
    // Moving both times on by a day makes this number 1 a different record from the stored one, so
    // it is added rather than skipped.
    again.begin = again.begin.addDays(1);
    again.end = again.end.addDays(1);
    add(again);
    EXPECT_EQ(transactions().size(), 4);
    // The stored number follows the record just stored, so the next
    // exchange asks for number 2.
    EXPECT_EQ(lastTransNo(), 1);
}

// Terminals count their records with unsigned 32-bit numbers.
TEST_F(AddTransactionTest, NumbersAboveTheSignedRangeAreKept)
{
    // 2147483647 is the largest signed 32-bit value, 2147483648 is one past it and 4294967295 is
    // the largest unsigned one. Each must come back unchanged from LastTransNo.
    for (const qint64 no : {qint64(2147483647), qint64(2147483648), qint64(4294967295)}) {
        add(trans(no));
        EXPECT_EQ(lastTransNo(), no);
    }
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 3);
    // asInt64 is needed here because 4294967295 does not fit in an int.
    EXPECT_EQ(rows[2].asInt64("TerminalTransNo"), 4294967295LL);
}

TEST_F(AddTransactionTest, MissingStartTimeGivesWayToTheEnd)
{
    CardTrans t = trans(1);
    t.begin = QDateTime(QDate(1899, 12, 30), QTime(0, 0));  // a field that was not valid
    add(t);
    // With no valid begin, the end time becomes the transaction's date, and the sale row takes the
    // same date.
    EXPECT_EQ(transactions()[0].asDateTime("Date"), t.end);
    EXPECT_EQ(scalar(QStringLiteral(R"(select "Date" from "FuelSale")")).toDateTime(), t.end);
}

TEST_F(AddTransactionTest, VehicleOfAnIssueIsFoundByItsPin)
{
    const int vehicle = nextId();
    // The vehicle is registered with the lowercase a1b2, but the transaction sends A1B2, so the
    // test expects the lookup to ignore case.
    call(QStringLiteral("Auto_IU"), {vehicle, QStringLiteral("a1b2"), QStringLiteral("AA0001BB"), QString()});
    CardTrans t = trans(1);
    t.autoType = 1;
    t.autoText = QStringLiteral("A1B2");
    add(t);
    EXPECT_EQ(scalar(QStringLiteral(R"(select "AutoId" from "FuelSale")")).toInt(), vehicle);
    // The Auto column keeps the text as the terminal sent it, in upper case.
    EXPECT_EQ(transactions()[0].asString("Auto"), QStringLiteral("A1B2"));
}

}  // namespace
