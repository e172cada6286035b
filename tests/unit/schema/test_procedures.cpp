// The procedures the windows call: insert-or-update and delete by key,
// empty text stored as NULL, and the effects the callers rely on.

#include "schemafixture.h"

#include "platform/db/error.h"

#include <functional>

namespace {

// Every test here starts with a station, a terminal, a fuel, a tank tied to that terminal and an
// organization, so procedures that need existing references have them.
class ProceduresTest : public SchemaProcedureTest {
protected:
    void SetUp() override
    {
        SchemaProcedureTest::SetUp();
        azs = addAzs();
        terminal = addTerminal(azs);
        fuel = addFuel(95, 30.5);
        tank = addTank(azs, terminal, fuel);
        org = addOrganization(QStringLiteral("ООО Ромашка"));
    }

    // The keys stay 0 until SetUp fills them from the add helpers.
    int azs = 0, terminal = 0, fuel = 0, tank = 0, org = 0;
};

// Each "_IU" inserts with the given key, updates the same row when called
// again with it, stores empty text (and a 0 for an optional reference) as
// NULL; each "_DEL" removes the row.
TEST_F(ProceduresTest, InsertUpdateDeleteByKey)
{
    // The test calls table + "_IU" twice with one key. The first call gives the optional column a
    // value; the second changes the changed column and passes emptyOptional, which is expected to
    // clear the optional column. args builds each procedure's argument list.
    struct Case {
        const char *table, *key, *changed, *optional;
        std::function<QVariantList(int key, const QString &text, const QVariant &optional)> args;
        QVariant emptyOptional;
    };
    const QList<Case> cases{
        {"Azs", "AzsId", "Name", "Owner",
         [&](int k, const QString &t, const QVariant &o) {
             return QVariantList{k, t, o};
         },
         QString()},
        {"Fuel", "FuelId", "FuelName", "Price",
         [&](int k, const QString &t, const QVariant &o) {
             return QVariantList{k, 92, t, o};
         },
         QVariant()},
        {"Tank", "TankId", "TankNo", "TerminalId",
         [&](int k, const QString &t, const QVariant &o) {
             // Tank takes the text's length as its number, so the first call gives 4 ("один") and
             // the second 6 ("другой"); the numeric branch below compares against that length.
             return QVariantList{k, t.size(), azs, o, fuel, 2000.0, 10000.0, 50.0};
         },
         0},
        {"Pump", "PumpId", "NozzleNo", "TankId",
         [&](int k, const QString &t, const QVariant &o) {
             // Pump takes the text's length as its nozzle number, in the same way as Tank.
             return QVariantList{k, terminal, 3, t.size(), o};
         },
         0},
        {"User", "UserId", "Name", "Psw",
         [&](int k, const QString &t, const QVariant &o) {
             return QVariantList{k, 1, t, o, 5};
         },
         QString()},
        {"Auto", "AutoId", "Number", "Description",
         [&](int k, const QString &t, const QVariant &o) {
             return QVariantList{k, QStringLiteral("12"), t, o};
         },
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromLatin1(c.table);
        const QString where = QStringLiteral(R"("%1" where "%2" = :k)").arg(table, QString::fromLatin1(c.key));
        const int key = nextId();
        // The optional value has to be valid for its column: an existing terminal or tank for the
        // references, a price for Fuel and text for the rest.
        const QVariant someOptional = table == QLatin1String("Tank")   ? QVariant(terminal)
                                      : table == QLatin1String("Pump") ? QVariant(tank)
                                      : table == QLatin1String("Fuel") ? QVariant(12.5)
                                                                       : QVariant(QStringLiteral("есть"));

        // The first call with a new key inserts exactly one row, with the optional column filled.
        call(table + QStringLiteral("_IU"), c.args(key, QStringLiteral("один"), someOptional));
        EXPECT_EQ(count(where, {{"k", key}}), 1);
        EXPECT_FALSE(
            scalar(QStringLiteral(R"(select "%1" from )").arg(QString::fromLatin1(c.optional)) + where, {{"k", key}})
                .isNull());

        // A second call with the same key must update that row and not add a second one.
        call(table + QStringLiteral("_IU"), c.args(key, QStringLiteral("другой"), c.emptyOptional));
        EXPECT_EQ(count(where, {{"k", key}}), 1);
        const QVariant changed =
            scalar(QStringLiteral(R"(select "%1" from )").arg(QString::fromLatin1(c.changed)) + where, {{"k", key}});
        // Text columns are compared as text; numeric ones (Tank and Pump numbers) are compared
        // with the length of "другой", which is 6.
        if (changed.typeId() == QMetaType::QString)
            EXPECT_EQ(changed.toString(), QStringLiteral("другой"));
        else
            EXPECT_EQ(changed.toInt(), QStringLiteral("другой").size());
        const QVariant optional =
            scalar(QStringLiteral(R"(select "%1" from )").arg(QString::fromLatin1(c.optional)) + where, {{"k", key}});
        if (table == QLatin1String("Fuel"))
            EXPECT_EQ(optional.toDouble(), 0.0);  // a fuel without a price costs 0
        else
            EXPECT_TRUE(optional.isNull());

        // After _DEL with the key, no row with that key is left.
        call(table + QStringLiteral("_DEL"), {key});
        EXPECT_EQ(count(where, {{"k", key}}), 0);
    }
}

// Money is price times volume, rounded to kopecks; for example 30.5 × 10.5 = 320.25 is stored
// unchanged, and a zero volume gives 0.
TEST_F(ProceduresTest, FuelIssueAmountIsPriceTimesVolumeInKopecks)
{
    struct Case {
        QVariant price;
        double volume;
        QVariant money;
    };
    const QList<Case> cases{
        {30.5, 10.5, 320.25}, {29.99, 3.335, 100.02},  // 100.01665
        {1.005, 1.0, 1.01},                            // not 1.00 from the binary 1.00499...
        {45.0, 0.0, 0.0},     {QVariant(), 10.0, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.price.toString().toStdString() + " x " + std::to_string(c.volume));
        const int id = nextId("GEN_FuelOper_Id");
        call(QStringLiteral("FuelSale_IU"), {id, azs, tank, org, at("2024-05-01 09:00"), QString(), QVariant(),
                                             QStringLiteral("Водитель"), QVariant(), fuel, c.price, c.volume});
        const QVariant money =
            scalar(QStringLiteral(R"(select "Money" from "FuelSale" where "Id" = :id)"), {{"id", id}});
        // A NULL price gives a NULL amount, not 0.
        if (c.money.isNull())
            EXPECT_TRUE(money.isNull());
        else
            EXPECT_DOUBLE_EQ(money.toDouble(), c.money.toDouble());
    }
}

// A fuel issue made by a card transaction is then updated through the window's procedure; the link
// to the transaction must stay on the row.
TEST_F(ProceduresTest, FuelIssueUpdateKeepsCardLinkAndStoresEmptyTextAsNull)
{
    const int pump = addPump(terminal, tank);
    CardTrans t;
    t.terminalId = terminal;
    t.pumpId = pump;
    call(QStringLiteral("Terminal_Add_Transaction"), t.args());
    // value(0) takes the first row; the assert checks that it is the issue the transaction made.
    const auto row = db::selectAll(*tr, QStringLiteral(R"(select "Id", "CardTransId" from "FuelSale")")).value(0);
    ASSERT_FALSE(row.isNull("CardTransId"));

    // Empty text and a 0 reference are passed here; afterwards Doc and AutoId must read NULL.
    call(QStringLiteral("FuelSale_IU"), {row.value("Id"), azs, tank, org, at("2024-05-01 10:00"), QString(), QVariant(),
                                         QStringLiteral("Сидоров"), 0, fuel, 31.0, 10.0});
    const auto after = db::selectAll(*tr, QStringLiteral(R"(select * from "FuelSale")"));
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].value("CardTransId"), row.value("CardTransId"));
    EXPECT_EQ(after[0].asInteger("OrgId"), org);
    EXPECT_TRUE(after[0].isNull("Doc"));
    EXPECT_TRUE(after[0].isNull("AutoId"));
    // 31.0 × 10.0 = 310, computed again on update from the new price and volume.
    EXPECT_DOUBLE_EQ(after[0].asDouble("Money"), 310.0);
}

// A receipt's station and fuel are not passed in; they are taken from its tank, so moving the
// receipt to another tank also moves it to that tank's station and fuel.
TEST_F(ProceduresTest, FuelReceiptTakesStationAndFuelFromItsTank)
{
    const int otherAzs = addAzs(QStringLiteral("АЗС №2"));
    const int otherFuel = addFuel(92, 28.0);
    // The other tank has 0 for its terminal, meaning no gauge.
    const int otherTank = addTank(otherAzs, 0, otherFuel);
    const int id = nextId("GEN_FuelOper_Id");
    call(QStringLiteral("FuelIncome_IU"), {id, org, tank, at("2024-05-01 08:00"), QStringLiteral("ТТН-1"),
                                           QDate(2024, 5, 1), QStringLiteral("Нефтебаза"), 5000.0});
    // The same key again, so this is an update that moves the receipt to the other tank.
    call(QStringLiteral("FuelIncome_IU"), {id, org, otherTank, at("2024-05-01 08:00"), QStringLiteral("ТТН-1"),
                                           QDate(2024, 5, 1), QStringLiteral("Нефтебаза"), 5000.0});
    const auto row = db::selectAll(*tr, QStringLiteral(R"(select "AzsId", "FuelId", "CardTransId" from "FuelIncome")"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0].asInteger("AzsId"), otherAzs);
    EXPECT_EQ(row[0].asInteger("FuelId"), otherFuel);
    EXPECT_TRUE(row[0].isNull("CardTransId"));
    // A receipt needs its note number: empty text is NULL and refused.
    EXPECT_THROW(
        call(QStringLiteral("FuelIncome_IU"), {nextId("GEN_FuelOper_Id"), org, tank, at("2024-05-01 08:00"), QString(),
                                               QDate(2024, 5, 1), QStringLiteral("Нефтебаза"), 1.0}),
        db::Error);
    // FuelIncome_DEL removes by key, which leaves the receipt table empty.
    call(QStringLiteral("FuelIncome_DEL"), {id});
    EXPECT_EQ(count(QStringLiteral(R"("FuelIncome")")), 0);
}

// Card_IU as the card import uses it: the card's owner and enabled flag are written, its
// organization, PIN and description are left as they were, and its expiry is set to one year from
// today.
TEST_F(ProceduresTest, CardImportChangesOnlyItsOwnColumns)
{
    const int card = addCard(QStringLiteral("01-02-03"), org, QStringLiteral("Иванов"), 2);
    exec(QStringLiteral(R"(update "Card" set "Pin" = '1234', "Description" = 'Камаз' where "CardId" = :id)"),
         {{"id", card}});
    call(QStringLiteral("Card_IU"), {card, QStringLiteral("01-02-03"), QString(), 1, 0, 2});
    const auto row =
        db::selectAll(*tr, QStringLiteral(R"(select * from "Card" where "CardId" = :id)"), {{"id", card}}).value(0);
    EXPECT_TRUE(row.isNull("Owner"));
    EXPECT_EQ(row.asInteger("Enabled"), 0);
    EXPECT_EQ(row.asInteger("OrgId"), org);
    EXPECT_EQ(row.asString("Pin"), QStringLiteral("1234"));
    EXPECT_EQ(row.asString("Description"), QStringLiteral("Камаз"));
    EXPECT_EQ(row.asDate("Expire"), QDate::currentDate().addYears(1));

    // A card number is unique.
    EXPECT_THROW(call(QStringLiteral("Card_IU"),
                      {nextId("GEN_Card_Id"), QStringLiteral("01-02-03"), QStringLiteral("Другой"), 1, 1, 0}),
                 db::Error);
}

// Enabling twice leaves one pair row and disabling twice leaves none, so the count always equals
// the last flag passed.
TEST_F(ProceduresTest, EnableCardOnTerminalLeavesThePairPresentOrAbsent)
{
    const int card = addCard(QStringLiteral("0A"), org, QStringLiteral("Иванов"));
    const QString pair = QStringLiteral(R"("CardTerminals" where "CardId" = :c and "TerminalId" = :t)");
    const QVariantHash keys{{"c", card}, {"t", terminal}};
    for (int enabled : {1, 1, 0, 0, 1}) {
        call(QStringLiteral("EnableCardOnTerminal"), {card, terminal, enabled});
        EXPECT_EQ(count(pair, keys), enabled);
    }
}

// Organization 0 writes the fuel's own price; any other organization writes its own row. SetUp
// priced the fuel at 30.5, and the first case turns that into 31.0.
TEST_F(ProceduresTest, PricesByOrganization)
{
    const QString own = QStringLiteral(R"(select "Price" from "FuelPriceByOrg" where "OrgId" = :o and "FuelId" = :f)");
    const QString fuelPrice = QStringLiteral(R"(select "Price" from "Fuel" where "FuelId" = :f)");
    struct Case {
        int orgId;
        QVariant price;
        QVariant expectedOwn;  // the organization's row afterwards
        double expectedDefault;
    };
    const QList<Case> cases{
        {0, 31.0, QVariant(), 31.0},  // organization 0: the fuel's default price
        {org, 29.5, 29.5, 31.0},
        {org, 28.0, 28.0, 31.0},
        {org, 0.0, 0.0, 31.0},                // a price of 0 typed as such is kept
        {org, QVariant(), QVariant(), 31.0},  // an emptied cell: the default again
        {0, 0.0, QVariant(), 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.orgId);
        call(QStringLiteral("FuelPriceByOrg_U"), {c.orgId, fuel, c.price});
        // Whether the value is NULL is checked first; the value is compared only when a price is
        // expected.
        const QVariant v = scalar(own, {{"o", c.orgId}, {"f", fuel}});
        EXPECT_EQ(v.isNull(), c.expectedOwn.isNull());
        if (!c.expectedOwn.isNull()) {
            EXPECT_DOUBLE_EQ(v.toDouble(), c.expectedOwn.toDouble());
        }
        EXPECT_DOUBLE_EQ(scalar(fuelPrice, {{"f", fuel}}).toDouble(), c.expectedDefault);
    }
    // The default price never creates a row for organization 0.
    EXPECT_EQ(count(QStringLiteral(R"("FuelPriceByOrg" where "OrgId" = 0)")), 0);
}

// An inventory sets the volume held to the counted value; a move takes volume from one
// organization and gives it to the other. 400 − 150 leaves 250, so 250.5 is more than is held.
TEST_F(ProceduresTest, CustodyInventoryAndTransfer)
{
    const int other = addOrganization(QStringLiteral("ЧП Лютик"));
    const QString held = QStringLiteral(R"(select "Volume" from "FuelStorage" where "OrgId" = :o and "FuelId" = :f)");
    auto volumeOf = [&](int o) { return scalar(held, {{"o", o}, {"f", fuel}}).toDouble(); };

    call(QStringLiteral("FuelStorage_Inv"), {org, fuel, 500.0, QStringLiteral("пересчет")});
    call(QStringLiteral("FuelStorage_Inv"), {org, fuel, 400.0, QString()});  // a count, not a correction
    EXPECT_DOUBLE_EQ(volumeOf(org), 400.0);
    // Only the second count was stored with empty text, so exactly one description is NULL.
    EXPECT_EQ(count(QStringLiteral(R"("FuelStorageInv" where "Description" is null)")), 1);

    call(QStringLiteral("FuelStorage_Move"), {org, other, fuel, 150.0, QStringLiteral("передача")});
    EXPECT_DOUBLE_EQ(volumeOf(org), 250.0);
    EXPECT_DOUBLE_EQ(volumeOf(other), 150.0);
    EXPECT_EQ(count(QStringLiteral(R"("FuelStorageMove")")), 1);

    // Refused: more than held, to itself, nothing or a negative count.
    EXPECT_THROW(call(QStringLiteral("FuelStorage_Move"), {org, other, fuel, 250.5, QString()}), db::Error);
    EXPECT_THROW(call(QStringLiteral("FuelStorage_Move"), {org, org, fuel, 10.0, QString()}), db::Error);
    EXPECT_THROW(call(QStringLiteral("FuelStorage_Move"), {org, other, fuel, 0.0, QString()}), db::Error);
    EXPECT_THROW(call(QStringLiteral("FuelStorage_Inv"), {org, fuel, -5.0, QString()}), db::Error);
    // The refused calls change neither volume and add no movement.
    EXPECT_DOUBLE_EQ(volumeOf(org), 250.0);
    EXPECT_DOUBLE_EQ(volumeOf(other), 150.0);
    EXPECT_EQ(count(QStringLiteral(R"("FuelStorageMove")")), 1);
}

// Each tank gets levels 0, 10 and 20 with volume level × 7, for example 20 → 140; deleting by tank
// removes only that tank's three rows.
TEST_F(ProceduresTest, TankCalibrationIsRewrittenPerTank)
{
    const int otherTank = addTank(azs, 0, fuel, 2);
    for (int tankId : {tank, otherTank})
        for (int level : {0, 10, 20}) call(QStringLiteral("TankCalibration_INS"), {tankId, level, level * 7.0});
    call(QStringLiteral("TankCalibration_DEL"), {tank});
    EXPECT_EQ(count(QStringLiteral(R"("TankCalibration" where "TankId" = :t)"), {{"t", tank}}), 0);
    EXPECT_EQ(count(QStringLiteral(R"("TankCalibration" where "TankId" = :t)"), {{"t", otherTank}}), 3);
}

// On success SyncDate and SyncOkDate get the same time. On failure only SyncDate moves on, and the
// status is cut to 255 characters.
TEST_F(ProceduresTest, SyncCompleteRecordsTheResult)
{
    const QString row =
        QStringLiteral(R"(select "SyncDate", "SyncOkDate", "SyncStatus" from "Terminal" where "TerminalId" = :t)");
    call(QStringLiteral("Terminal_SyncComplete"), {terminal, 1, QStringLiteral("OK")});
    auto r = db::selectAll(*tr, row, {{"t", terminal}}).value(0);
    EXPECT_FALSE(r.isNull("SyncDate"));
    EXPECT_EQ(r.asDateTime("SyncOkDate"), r.asDateTime("SyncDate"));
    EXPECT_EQ(r.asString("SyncStatus"), QStringLiteral("OK"));

    // SyncOkDate is set back to a known old date, so the check can tell whether the failed sync
    // touched it.
    exec(QStringLiteral(R"(update "Terminal" set "SyncOkDate" = '2020-01-01' where "TerminalId" = :t)"),
         {{"t", terminal}});
    // 13 characters of text plus 400 of x make 413, more than the 255 kept.
    const QString longError = QStringLiteral("Ошибка связи ") + QString(400, u'x');
    call(QStringLiteral("Terminal_SyncComplete"), {terminal, 0, longError});
    r = db::selectAll(*tr, row, {{"t", terminal}}).value(0);
    EXPECT_EQ(r.asDateTime("SyncOkDate").date(), QDate(2020, 1, 1));
    EXPECT_GT(r.asDateTime("SyncDate").date(), QDate(2020, 1, 1));
    EXPECT_EQ(r.asString("SyncStatus"), longError.left(255));
}

// Tank 1 is tied to the terminal, and tank 2 belongs to the same station. Number 9 matches no
// tank, but the reading is still stored with a NULL tank.
TEST_F(ProceduresTest, GaugeReadingFindsTheTerminalsTankByNumber)
{
    const int tank2 = addTank(azs, 0, fuel, 2);  // no gauge: found through the station
    struct Case {
        int tankNo;
        QVariant tankId;
    };
    const QList<Case> cases{{1, tank}, {2, tank2}, {9, QVariant()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tankNo);
        // The table is emptied before each case so that exactly one reading is there to check.
        exec(QStringLiteral(R"(delete from "TankState")"));
        call(QStringLiteral("Terminal_Add_TankState"),
             {terminal, c.tankNo, at("2024-05-01 12:00"), 0, 1500.0, 9000.0, 15.0, 0.75, 20.0, 0});
        const auto rows = db::selectAll(*tr, QStringLiteral(R"(select * from "TankState")"));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].value("TankId").isNull(), c.tankId.isNull());
        if (!c.tankId.isNull()) {
            EXPECT_EQ(rows[0].asInteger("TankId"), c.tankId.toInt());
        }
        EXPECT_EQ(rows[0].asString("Kind"), QStringLiteral("real"));
        EXPECT_DOUBLE_EQ(rows[0].asDouble("Volume"), 9000.0);
        EXPECT_EQ(rows[0].asDateTime("Date"), at("2024-05-01 12:00"));
    }
}

// The filter repeats the cards page's query. A card is listed only when it is enabled on the
// terminal and has a limit for a fuel that the terminal sells.
TEST_F(ProceduresTest, ExistsCardLimitForTerminalAsTheCardsPageAsks)
{
    // The pump puts a nozzle of the terminal on the tank that holds fuel; its key is not used
    // after that.
    const int pump = addPump(terminal, tank);
    (void)pump;
    const int otherFuel = addFuel(80, 20.0);
    const QString filter = QStringLiteral(
                               R"(select c."CardId" from "Card" c where c."CardId" > 0
           and exists (select 1 from "ExistsCardLimitForTerminal"(c."CardId", %1) where "exists" = 1))")
                               .arg(terminal);
    struct Case {
        const char *what;
        bool allowed;
        QVariant limitFuel;
        bool listed;
    };
    const QList<Case> cases{
        {"allowed, limit of a fuel the terminal sells", true, fuel, true},
        {"allowed, limit of another fuel", true, otherFuel, false},
        {"allowed, no limit", true, QVariant(), false},
        {"not allowed", false, fuel, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cards with positive keys are removed before each case, so the filter sees only the card
        // made for that case.
        exec(QStringLiteral(R"(delete from "Card" where "CardId" > 0)"));
        const int card = addCard(QStringLiteral("0C"), org, QStringLiteral("Иванов"));
        if (c.allowed) call(QStringLiteral("EnableCardOnTerminal"), {card, terminal, 1});
        if (!c.limitFuel.isNull())
            exec(
                QStringLiteral(
                    R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId", "OrderVolume")
                                   values (gen_id(GEN_Limit_Id, 1), :c, 0, '2024-01-01', '2030-01-01', :f, 100))"),
                {{"c", card}, {"f", c.limitFuel}});
        EXPECT_EQ(db::selectAll(*tr, filter).size(), c.listed ? 1 : 0);
    }
}

// A card with no history goes together with its limits and terminal pairs. A card, terminal or
// tank with transactions refuses deletion, and the nozzle stays.
TEST_F(ProceduresTest, CardWithLimitsAndTerminalsGoesWithThemButNotWithHistory)
{
    const int pump = addPump(terminal, tank);
    const int card = addCard(QStringLiteral("0D"), org, QStringLiteral("Иванов"));
    call(QStringLiteral("EnableCardOnTerminal"), {card, terminal, 1});
    exec(QStringLiteral(
             R"(insert into "CardLimits" ("CardId", "LimitTypeId", "FuelId", "OrderVolume") values (:c, 0, :f, 1))"),
         {{"c", card}, {"f", fuel}});
    exec(QStringLiteral(R"(delete from "Card" where "CardId" = :c)"), {{"c", card}});
    EXPECT_EQ(count(QStringLiteral(R"("CardLimits")")), 0);
    EXPECT_EQ(count(QStringLiteral(R"("CardTerminals")")), 0);

    const int used = addCard(QStringLiteral("0E"), org, QStringLiteral("Петров"));
    CardTrans t;
    t.terminalId = terminal;
    t.pumpId = pump;
    t.cardNo = QStringLiteral("0E");
    call(QStringLiteral("Terminal_Add_Transaction"), t.args());
    // The transaction named card 0E, so that card now has history.
    EXPECT_THROW(exec(QStringLiteral(R"(delete from "Card" where "CardId" = :c)"), {{"c", used}}), db::Error);
    // A terminal with history keeps its nozzles; the tank keeps its journal.
    EXPECT_THROW(exec(QStringLiteral(R"(delete from "Terminal" where "TerminalId" = :t)"), {{"t", terminal}}),
                 db::Error);
    EXPECT_THROW(call(QStringLiteral("Tank_DEL"), {tank}), db::Error);
    EXPECT_EQ(count(QStringLiteral(R"("Pump")")), 1);
}

// A terminal with no history can be deleted: its nozzles are removed and the tank it gauged is
// kept, with its terminal set to NULL.
TEST_F(ProceduresTest, DeletingAFreshTerminalTakesItsNozzlesAndFreesItsGaugedTank)
{
    const int fresh = addTerminal(azs);
    addPump(fresh, tank, 2, 1);
    const int gauged = addTank(azs, fresh, fuel, 3);
    exec(QStringLiteral(R"(delete from "Terminal" where "TerminalId" = :t)"), {{"t", fresh}});
    EXPECT_EQ(count(QStringLiteral(R"("Pump" where "TerminalId" = :t)"), {{"t", fresh}}), 0);
    EXPECT_TRUE(
        scalar(QStringLiteral(R"(select "TerminalId" from "Tank" where "TankId" = :t)"), {{"t", gauged}}).isNull());
}

}  // namespace
