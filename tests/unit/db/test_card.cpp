/*
 * Checks how a loaded card decides whether it is usable and how much fuel it may still take.
 * Cards, limits, terminals and fills are written on the fixture's transaction and then read back
 * as a TCard, with the card clock fixed at noon of kToday. Rows must be written before load reads
 * them. The booking tests commit to show what reaches the database, and a second transaction plays
 * another workstation.
 */
#include "tests/support/schemadbtest.h"

#include "core/card.h"
#include "platform/db/dataset.h"

namespace {

// Every rule below runs on 10 March 2025 at noon.
const QDate kToday(2025, 3, 10);

constexpr int kFuel = 1;
constexpr int kOtherFuel = 2;

class CardTest : public SchemaDbTest {
protected:
    void SetUp() override
    {
        SchemaDbTest::SetUp();
        // The fixed clock makes expiry and limit windows depend on kToday, not on the real date.
        // TearDown clears it again with an empty function.
        SetCardClock([] { return QDateTime(kToday, QTime(12, 0)); });
        exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (1, 92, 'А-92'))");
        exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (2, 95, 'А-95'))");
        exec(R"(insert into "Azs" ("AzsId", "Name") values (3, 'АЗС'))");
        for (int t : {7, 8})
            execArgs(R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
                    values (?, 3, '00000', 'T', '10001', 1, 1))",
                     {t});
    }

    void TearDown() override
    {
        SetCardClock({});
        SchemaDbTest::TearDown();
    }

    // A card expiring next year unless told otherwise.
    int addCard(int enabled = 1, const QVariant &expire = QDate(2026, 1, 1))
    {
        // Ids start at 101, since lastCard begins at 100 and is raised before use. The card number
        // is AA- plus the id, and Type 258 reads back as card type 2, its low byte.
        const int id = ++lastCard;
        execArgs(R"(insert into "Card" ("CardId", "CardNo", "Owner", "Pin", "Type", "Enabled", "Expire", "OperId")
                values (?, ?, 'Петров', '1234', 258, ?, ?, 0))",
                 {id, QStringLiteral("AA-%1").arg(id), enabled, expire});
        return id;
    }

    void addLimit(int card, int kind, double volume, const QVariant &from = QDate(2025, 1, 1),
                  const QVariant &to = QDate(2025, 12, 31), int fuel = kFuel)
    {
        execArgs(R"(insert into "CardLimits" ("CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId", "OrderVolume")
                values (?, ?, ?, ?, ?, ?))",
                 {card, kind, from, to, fuel, volume});
    }

    void addFill(int card, const QDateTime &when, double volume, int fuel = kFuel)
    {
        execArgs(
            R"(insert into "CardTransaction" ("Date", "OperId", "CardId", "FuelId", "Volume") values (?, 0, ?, ?, ?))",
            {when, card, fuel, volume});
    }

    std::unique_ptr<TCard> load(int card, const QDateTime &date = QDateTime(kToday, QTime(12, 0)))
    {
        return loadIn(*tr, card, date);
    }

    // Static, so that a card can be read through a transaction other than tr. CardId is renamed Id
    // for the card to read, and date becomes the card's reference moment.
    static std::unique_ptr<TCard> loadIn(db::Transaction &t, int card,
                                         const QDateTime &date = QDateTime(kToday, QTime(12, 0)))
    {
        db::Query q(t, R"(select "CardId" as "Id", "CardNo", "Owner", "Enabled", "Pin", "Type", "Expire"
                            from "Card" where "CardId" = :id)");
        q.setParam("id", card);
        q.exec();
        return std::make_unique<TCard>(q, date);
    }

    int lastCard = 100;
};

}  // namespace

TEST_F(CardTest, LoadsFieldsLimitsAndTerminals)
{
    const int id = addCard();
    // A kind-0 limit with no volume leaves the card unlimited on the first fuel. The second limit
    // is on the other fuel, so Limit(1) can be told apart by its FuelId.
    addLimit(id, 0, 0);
    addLimit(id, 1, 40, QDate(2025, 1, 1), QDate(2025, 12, 31), kOtherFuel);
    execArgs(R"(insert into "CardTerminals" ("CardId", "TerminalId") values (?, 8))", {id});
    const auto card = load(id);
    EXPECT_EQ(card->Id, id);
    EXPECT_EQ(card->CardNo, QStringLiteral("AA-%1").arg(id));
    EXPECT_EQ(card->Owner, QStringLiteral("Петров"));
    EXPECT_EQ(card->Pin, QStringLiteral("1234"));
    EXPECT_EQ(card->CardType, 2);  // low byte of 258
    EXPECT_TRUE(card->Enabled);
    ASSERT_EQ(card->LimitCount(), 2);
    EXPECT_EQ(card->Limit(1)->Card, card.get());
    EXPECT_EQ(card->Limit(1)->FuelId, kOtherFuel);
    EXPECT_EQ(card->Terminals, QVector<int>({8}));
    EXPECT_TRUE(card->AllowsTerminal(8));
    EXPECT_FALSE(card->AllowsTerminal(7));
}

TEST_F(CardTest, ExpiryAndDisabledCards)
{
    struct Case {
        int enabled;
        QVariant expire;
        bool usable;
    };
    // Expiry is exclusive, so a card expiring on kToday is unusable at noon. A card with no expiry
    // date is never usable, and any positive Enabled counts as true. An unusable card refuses its
    // terminal and has a rest of 0, not 999999.99.
    const Case cases[] = {
        {1, kToday, false},            // expires today: disabled all day
        {1, kToday.addDays(1), true},  // expires tomorrow: still enabled today
        {1, QVariant(), false},        // no expiry date: disabled
        {0, kToday.addDays(30), false},
        {2, kToday.addDays(30), true},  // any value above 0 enables
    };
    for (const Case &c : cases) {
        const int id = addCard(c.enabled, c.expire);
        addLimit(id, 0, 0);
        execArgs(R"(insert into "CardTerminals" ("CardId", "TerminalId") values (?, 7))", {id});
        const auto card = load(id);
        SCOPED_TRACE(c.expire.toString().toStdString());
        EXPECT_EQ(card->Enabled, c.usable);
        EXPECT_EQ(card->AllowsTerminal(7), c.usable);
        EXPECT_DOUBLE_EQ(card->GetRest(kFuel), c.usable ? 999999.99 : 0.0);
    }
}

TEST_F(CardTest, DailyLimitCountsOnlyTheReferenceDay)
{
    struct Case {
        double takenToday;
        double rest;
        double cardRest;
    };
    // Kind 2 counts only fills on the reference day, from its first second to its last. Of 50,
    // taking 20 leaves 30 and taking 50 leaves 0. Taking 60 gives the limit -10, while the card
    // reports 0, never a negative amount.
    for (const Case c : {Case{20, 30, 30}, Case{50, 0, 0}, Case{60, -10, 0}}) {
        const int id = addCard();
        addLimit(id, 2, 50);
        addFill(id, QDateTime(kToday, QTime(0, 0, 1)), c.takenToday / 2);
        addFill(id, QDateTime(kToday, QTime(23, 59, 59)), c.takenToday / 2);
        // The fills of the day before and of the other fuel are large, so counting either would
        // change every result.
        addFill(id, QDateTime(kToday.addDays(-1), QTime(23, 59, 59)), 100);  // yesterday
        addFill(id, QDateTime(kToday, QTime(9, 0)), 100, kOtherFuel);        // other fuel
        const auto card = load(id);
        SCOPED_TRACE(c.takenToday);
        EXPECT_DOUBLE_EQ(card->Limit(0)->Rest(), c.rest);
        EXPECT_DOUBLE_EQ(card->GetRest(kFuel), c.cardRest);
    }
}

TEST_F(CardTest, SeveralLimitsGiveTheSmallestAndAnExhaustedOneBlocks)
{
    const QList<QList<double>> orders = {{40, 25}, {25, 40}};
    for (const auto &volumes : orders) {
        const int id = addCard();
        for (double v : volumes) addLimit(id, 1, v);
        EXPECT_DOUBLE_EQ(load(id)->GetRest(kFuel), 25);
    }
    for (int at = 0; at < 3; ++at) {
        QList<double> volumes = {40, 25};
        // A limit with 0.005 left, placed first, between or last, makes the card's rest exactly 0.
        // It counts as used up, not as a smallest rest of 0.005.
        volumes.insert(at, 0.005);
        const int id = addCard();
        for (double v : volumes) addLimit(id, 7, v);
        SCOPED_TRACE(at);
        EXPECT_DOUBLE_EQ(load(id)->GetRest(kFuel), 0);
    }
    const int unlimited = addCard();
    addLimit(unlimited, 0, 0);
    const auto card = load(unlimited);
    EXPECT_DOUBLE_EQ(card->GetRest(kFuel), 999999.99);
    EXPECT_DOUBLE_EQ(card->GetRest(kOtherFuel), 0);  // no limit for that fuel
}

TEST_F(CardTest, ValidityDaysAreInclusiveAndUnknownKindsAllowNothing)
{
    struct Case {
        int kind;
        QVariant from, to;
        double rest;
    };
    // Validity days include both ends. A missing end date fails for kind 1, while a missing start
    // date passes for kind 7. Kinds 3, 5, 8 and -1 give 0 even on a valid day.
    const Case cases[] = {
        {1, kToday.addDays(1), kToday.addDays(10), 0},    // starts tomorrow
        {1, kToday.addDays(-10), kToday.addDays(-1), 0},  // ended yesterday
        {1, kToday.addDays(-10), kToday, 30},             // ends today: counts
        {1, kToday, kToday, 30},                          // starts today
        {1, kToday.addDays(-10), QVariant(), 0},          // no end date
        {7, QVariant(), kToday, 30},                      // no start date
        {3, kToday, kToday, 0},
        {5, kToday, kToday, 0},
        {8, kToday, kToday, 0},
        {-1, kToday, kToday, 0},
    };
    for (const Case &c : cases) {
        const int id = addCard();
        addLimit(id, c.kind, 30, c.from, c.to);
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " from " << c.from.toString().toStdString() << " to "
                                        << c.to.toString().toStdString());
        EXPECT_DOUBLE_EQ(load(id)->Limit(0)->Rest(), c.rest);
    }
}

TEST_F(CardTest, MonthlyWindowFromTheStartDay)
{
    struct Case {
        QDate fromDate;
        QDate reference;
        QDate windowStart;  // fills on this day count, the day before does not
        QDate windowEnd;    // first day outside
    };
    // Kind 6 counts fills in a month-long window keyed to FromDate's day of month. A start on the
    // 15th runs from the 15th to the 15th of the next month; a start on the 31st runs from the
    // 28th to the 28th.
    const Case cases[] = {
        {QDate(2024, 11, 15), QDate(2025, 3, 10), QDate(2025, 3, 15), QDate(2025, 4, 15)},
        {QDate(2024, 11, 15), QDate(2025, 3, 20), QDate(2025, 3, 15), QDate(2025, 4, 15)},
        {QDate(2024, 12, 31), QDate(2025, 1, 31), QDate(2025, 1, 28), QDate(2025, 2, 28)},
        {QDate(2024, 1, 5), QDate(2024, 12, 5), QDate(2024, 12, 5), QDate(2025, 1, 5)},
    };
    for (const Case &c : cases) {
        const int id = addCard();
        addLimit(id, 6, 100, c.fromDate, QDate(2030, 1, 1));
        // Four fills frame the window. The 1000 a minute before it and the 2000 at its first
        // outside moment are left out. The 10 at its opening and the 5 in its last minute give
        // UsedVolume 15 and a rest of 100 - 15 = 85.
        addFill(id, QDateTime(c.windowStart.addDays(-1), QTime(23, 59)), 1000);
        addFill(id, QDateTime(c.windowStart, QTime(0, 0)), 10);
        addFill(id, QDateTime(c.windowEnd.addDays(-1), QTime(23, 59)), 5);
        addFill(id, QDateTime(c.windowEnd, QTime(0, 0)), 2000);
        const auto card = load(id, QDateTime(c.reference, QTime(8, 0)));
        SCOPED_TRACE(c.reference.toString(Qt::ISODate).toStdString());
        EXPECT_DOUBLE_EQ(card->Limit(0)->UsedVolume, 15);
        EXPECT_DOUBLE_EQ(card->Limit(0)->Rest(), 85);
    }
}

TEST(AddMonths, KeepsTheDayWithOneYearCarry)
{
    // The day is kept, and passing December carries into the next year. A day the target month
    // lacks, such as the 31st one month after January, throws instead of moving to the month's
    // end.
    EXPECT_EQ(AddMonths(1, QDate(2024, 12, 15)), QDate(2025, 1, 15));
    EXPECT_EQ(AddMonths(2, QDate(2024, 11, 28)), QDate(2025, 1, 28));
    EXPECT_EQ(AddMonths(1, QDate(2024, 1, 28)), QDate(2024, 2, 28));
    EXPECT_THROW(AddMonths(1, QDate(2025, 1, 31)), Exception);
}

TEST_F(CardTest, BookingLowersOrdersAndRewritesOtherKinds)
{
    const int id = addCard();
    addLimit(id, 1, 100);
    addLimit(id, 2, 50);
    addLimit(id, 1, 80, QDate(2025, 1, 1), QDate(2025, 12, 31), kOtherFuel);
    auto card = load(id);
    // Booking 30 on the first fuel lowers the kind-1 order from 100 to 70. The kind-2 order, its
    // used volume and the other fuel's limit stay as loaded, and the reload after commit shows the
    // stored rows agree.
    card->AddVolume(*tr, kFuel, 30);
    EXPECT_DOUBLE_EQ(card->Limit(0)->OrderVolume, 70);
    EXPECT_DOUBLE_EQ(card->Limit(1)->OrderVolume, 50);
    EXPECT_DOUBLE_EQ(card->Limit(1)->UsedVolume, 0);  // the day's use is not changed by booking
    EXPECT_DOUBLE_EQ(card->Limit(2)->OrderVolume, 80);
    tr->commit();
    card = load(id);
    EXPECT_DOUBLE_EQ(card->Limit(0)->OrderVolume, 70);
    EXPECT_DOUBLE_EQ(card->Limit(1)->OrderVolume, 50);
    EXPECT_DOUBLE_EQ(card->Limit(2)->OrderVolume, 80);
}

TEST_F(CardTest, ChargesFromTwoWorkstationsAtOnceAreBothKept)
{
    const int id = addCard();
    addLimit(id, 1, 100);
    tr->commit();
    // Both cards load an order of 100 before either books. The final 50 shows each booking
    // subtracts from the stored value, since writing back a total worked out from the loaded 100
    // would leave 70 or 80.
    db::Transaction other(database);
    auto here = load(id);
    auto there = loadIn(other, id);
    here->AddVolume(*tr, kFuel, 30);
    tr->commit();
    there->AddVolume(other, kFuel, 20);
    other.commit();
    EXPECT_DOUBLE_EQ(load(id)->Limit(0)->OrderVolume, 50);
}

TEST_F(CardTest, MissingColumnFailsTheLoad)
{
    const int id = addCard();
    db::Query q(
        *tr, R"(select "CardId" as "Id", "CardNo", "Owner", "Enabled", "Pin", "Type" from "Card" where "CardId" = ?)");
    q.setParam(0, id);
    q.exec();
    EXPECT_THROW(TCard(q, QDateTime::currentDateTime()), db::Error);
}

TEST_F(CardTest, LoadsFromTheCurrentRowOfADataSet)
{
    const int a = addCard();
    const int b = addCard();
    addLimit(b, 1, 12);
    db::DataSet ds(*tr);
    ds.setSelectSql(R"(select "CardId" as "Id", "CardNo", "Owner", "Enabled", "Pin", "Type", "Expire" from "Card"
                       where "CardId" > 0 order by "CardId")");
    ds.open();
    // The card is built from the data set's current row, so locate must reach b first; b's single
    // kind-1 limit of 12 gives the rest.
    ASSERT_TRUE(ds.locate("Id", b));
    TCard card(ds, QDateTime::currentDateTime());
    EXPECT_EQ(card.Id, b);
    EXPECT_NE(card.Id, a);
    EXPECT_DOUBLE_EQ(card.GetRest(kFuel), 12);
}
