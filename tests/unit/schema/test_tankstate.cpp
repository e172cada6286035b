// Tank states in force: the measured state from the gauges and the book
// balance that the fuel journals give, as the tank page and the fuel
// movement report read them.

#include "schemafixture.h"

namespace {

class TankStateTest : public SchemaProcedureTest {
protected:
    void SetUp() override
    {
        SchemaProcedureTest::SetUp();
        azs = addAzs();
        terminal = addTerminal(azs);
        fuel = addFuel(95, 30.0);
        tank = addTank(azs, terminal, fuel, 1);
        tank2 = addTank(azs, terminal, fuel, 2);
        pump = addPump(terminal, tank);
    }

    void receipt(const char *when, double volume, int tankId = 0)
    {
        call(QStringLiteral("FuelIncome_IU"),
             {nextId("GEN_FuelOper_Id"), 0, tankId ? tankId : tank, at(when), QStringLiteral("ТТН"), at(when).date(),
              QStringLiteral("Нефтебаза"), volume});
    }

    int issue(const char *when, double volume)
    {
        const int id = nextId("GEN_FuelOper_Id");
        call(QStringLiteral("FuelSale_IU"), {id, azs, tank, 0, at(when), QString(), QVariant(),
                                             QStringLiteral("Водитель"), QVariant(), fuel, 30.0, volume});
        return id;
    }

    void cardIssue(int transNo, const char *when, double volume)
    {
        CardTrans t;
        t.terminalId = terminal;
        t.transNo = transNo;
        t.pumpId = pump;
        t.volume = volume;
        t.begin = at(when);
        t.end = t.begin.addSecs(60);
        t.statusBegin = t.statusEnd = 1;  // no gauge data with this fill
        call(QStringLiteral("Terminal_Add_Transaction"), t.args());
    }

    void reading(const char *when, int status, double volume, int tankNo = 1)
    {
        call(QStringLiteral("Terminal_Add_TankState"),
             {terminal, tankNo, at(when), status, volume / 5, volume, 15.0, 0.75, 0.0, 0});
    }

    // Per tank, the volume of the state in force; -1 when the tank has none.
    QMap<int, double> inForce(const QString &moment, const char *kind, int tankId = -1)
    {
        const auto rows = db::selectAll(
            *tr, QStringLiteral(R"(select h."TankId", h."Volume" from "TankStateHistoryByDate"(%1, %2, '%3') h)")
                     .arg(moment)
                     .arg(tankId)
                     .arg(QLatin1String(kind)));
        QMap<int, double> result;
        for (const auto &r : rows) {
            EXPECT_FALSE(result.contains(r.asInteger("TankId"))) << "two rows for one tank";
            result[r.asInteger("TankId")] = r.asDouble("Volume");
        }
        return result;
    }

    double book(const QString &moment) { return inForce(moment, "book", tank).value(tank, -1); }

    int azs = 0, terminal = 0, fuel = 0, tank = 0, tank2 = 0, pump = 0;
};

TEST_F(TankStateTest, BookBalanceFollowsEveryReceiptAndIssue)
{
    receipt("2024-05-01 08:00", 5000);
    cardIssue(1, "2024-05-01 10:00", 40);
    issue("2024-05-02 09:00", 60);
    receipt("2024-05-03 08:00", 1000);

    // The page passes its moments as "dd.mm.yyyy" literals, the end with "  23:59".
    struct Case {
        const char *moment;
        double volume;
    };
    const QList<Case> cases{
        {"'30.04.2024  23:59'", -1},   {"'01.05.2024 08:00'", 5000},  // a movement at the moment itself counts
        {"'01.05.2024  23:59'", 4960}, {"'02.05.2024  23:59'", 4900}, {"'01.01.2100  23:59'", 5900},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.moment);
        EXPECT_DOUBLE_EQ(book(QString::fromLatin1(c.moment)), c.volume);
    }

    // A receipt entered late for an earlier day moves every later balance.
    receipt("2024-05-01 09:00", 300);
    EXPECT_DOUBLE_EQ(book(QStringLiteral("'01.05.2024  23:59'")), 5260);
    EXPECT_DOUBLE_EQ(book(QStringLiteral("'01.01.2100  23:59'")), 6200);
}

TEST_F(TankStateTest, ChangingOrRemovingAJournalRowMovesTheBalanceBack)
{
    receipt("2024-05-01 08:00", 1000);
    const int id = issue("2024-05-01 12:00", 100);
    receipt("2024-05-02 08:00", 500);
    ASSERT_DOUBLE_EQ(book(QStringLiteral("'03.05.2024'")), 1400);

    // Volume changed.
    call(QStringLiteral("FuelSale_IU"), {id, azs, tank, 0, at("2024-05-01 12:00"), QString(), QVariant(),
                                         QStringLiteral("Водитель"), QVariant(), fuel, 30.0, 150.0});
    EXPECT_DOUBLE_EQ(book(QStringLiteral("'01.05.2024  23:59'")), 850);
    EXPECT_DOUBLE_EQ(book(QStringLiteral("'03.05.2024'")), 1350);

    // Moved to another tank: this tank gets its fuel back, that one loses it.
    call(QStringLiteral("FuelSale_IU"), {id, azs, tank2, 0, at("2024-05-01 12:00"), QString(), QVariant(),
                                         QStringLiteral("Водитель"), QVariant(), fuel, 30.0, 150.0});
    EXPECT_DOUBLE_EQ(book(QStringLiteral("'03.05.2024'")), 1500);
    EXPECT_DOUBLE_EQ(inForce(QStringLiteral("'03.05.2024'"), "book").value(tank2), -150);

    call(QStringLiteral("FuelSale_DEL"), {id});
    EXPECT_EQ(inForce(QStringLiteral("'03.05.2024'"), "book", tank2).value(tank2, -1), -1);
    EXPECT_DOUBLE_EQ(book(QStringLiteral("'01.05.2024  23:59'")), 1000);
    EXPECT_DOUBLE_EQ(book(QStringLiteral("'03.05.2024'")), 1500);
}

TEST_F(TankStateTest, BookStateTakesItsLevelFromTheCalibration)
{
    for (int level : {0, 1000, 2000}) call(QStringLiteral("TankCalibration_INS"), {tank, level, level * 5.0});
    receipt("2024-05-01 08:00", 7500);
    const double level =
        scalar(QStringLiteral(R"(select h."Level" from "TankStateHistoryByDate"('02.05.2024', :t, 'book') h)"),
               {{"t", tank}})
            .toDouble();
    EXPECT_DOUBLE_EQ(level, 1500);

    // A reading's water volume comes from the same table.
    call(QStringLiteral("Terminal_Add_TankState"),
         {terminal, 1, at("2024-05-01 12:00"), 0, 1600.0, 8000.0, 15.0, 0.75, 200.0, 0});
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral(R"(select "WaterVolume" from "TankState" where "WaterLevel" = 200)")).toDouble(), 1000);
}

TEST_F(TankStateTest, ANoReadingStatusNeverBecomesTheMeasuredState)
{
    reading("2024-05-01 08:00", 0, 9000);
    reading("2024-05-01 12:00", 1, 0);     // the gauge gave nothing
    reading("2024-05-01 14:00", 3, 0);     // a gauge fault
    cardIssue(1, "2024-05-01 15:00", 40);  // both blocks without gauge data
    EXPECT_DOUBLE_EQ(inForce(QStringLiteral("'01.05.2024  23:59'"), "real").value(tank, -1), 9000);

    reading("2024-05-01 16:00", 0, 8500);
    struct Case {
        const char *moment;
        double volume;
    };
    const QList<Case> cases{
        {"'01.05.2024 07:59'", -1},
        {"'01.05.2024 08:00'", 9000},
        {"'01.05.2024 15:59'", 9000},
        {"'01.05.2024 16:00'", 8500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.moment);
        EXPECT_DOUBLE_EQ(inForce(QString::fromLatin1(c.moment), "real").value(tank, -1), c.volume);
    }
}

TEST_F(TankStateTest, OneRowPerTankAndOnlyTanksWithAState)
{
    reading("2024-05-01 08:00", 0, 9000, 1);
    reading("2024-05-01 08:00", 0, 9100, 1);  // same time: the one stored last
    reading("2024-05-01 09:00", 0, 4000, 2);
    reading("2024-05-01 10:00", 0, 3900, 2);
    const int bare = addTank(azs, 0, fuel, 3);

    const auto all = inForce(QStringLiteral("'02.05.2024'"), "real");
    EXPECT_EQ(all.size(), 2);
    EXPECT_DOUBLE_EQ(all.value(tank), 9100);
    EXPECT_DOUBLE_EQ(all.value(tank2), 3900);
    EXPECT_FALSE(all.contains(bare));

    const auto one = inForce(QStringLiteral("'02.05.2024'"), "real", tank2);
    EXPECT_EQ(one.keys(), QList<int>{tank2});
    EXPECT_TRUE(inForce(QStringLiteral("'02.05.2024'"), "other").isEmpty());
}

TEST_F(TankStateTest, TankPageQueryGivesEveryTankOnce)
{
    reading("2024-05-01 08:00", 0, 9000, 1);
    receipt("2024-05-01 09:00", 1000);
    issue("2024-05-01 11:00", 200);
    const auto rows = db::selectAll(
        *tr,
        QStringLiteral(
            R"(select t."TankId", bse."TankStateId" as "BookEnd", rse."TankStateId" as "RealEnd", sale."Volume" as "TankSale"
           from "Tank" t join "Azs" a on a."AzsId" = t."AzsId" join "Fuel" f on f."FuelId" = t."FuelId"
           left join "TankStateHistoryByDate"('01.05.2024  23:59', -1, 'real') rse on rse."TankId" = t."TankId"
           left join "TankStateHistoryByDate"('01.05.2024  23:59', -1, 'book') bse on bse."TankId" = t."TankId"
           left join (select fs."TankId", sum(fs."Volume") as "Volume" from "FuelSale" fs
                      where fs."Date" > '01.05.2024' and fs."Date" < '01.05.2024  23:59' group by fs."TankId") sale
             on sale."TankId" = t."TankId"
           order by t."TankNo")"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0].isNull("BookEnd"));
    EXPECT_FALSE(rows[0].isNull("RealEnd"));
    EXPECT_DOUBLE_EQ(rows[0].asDouble("TankSale"), 200);
    EXPECT_TRUE(rows[1].isNull("BookEnd"));
    EXPECT_TRUE(rows[1].isNull("RealEnd"));
}

TEST_F(TankStateTest, CleanUpKeepsEveryBalanceFromTheDateOn)
{
    receipt("2024-04-01 08:00", 5000);
    cardIssue(1, "2024-04-10 10:00", 100);
    reading("2024-04-15 08:00", 0, 4890);
    reading("2024-04-20 08:00", 0, 4880);
    issue("2024-05-02 10:00", 80);
    reading("2024-05-03 08:00", 0, 4790);
    call(QStringLiteral("FuelStorage_Inv"), {0, fuel, 10.0, QString()});

    const auto bookBefore = inForce(QStringLiteral("'01.05.2024'"), "book");
    const auto realBefore = inForce(QStringLiteral("'01.05.2024'"), "real");
    ASSERT_DOUBLE_EQ(bookBefore.value(tank), 4900);

    call(QStringLiteral("db_clear"), {QDate(2024, 5, 1)});

    EXPECT_EQ(count(QStringLiteral(R"("FuelIncome")")), 0);
    EXPECT_EQ(count(QStringLiteral(R"("FuelSale")")), 1);
    EXPECT_EQ(count(QStringLiteral(R"("CardTransaction")")), 0);
    EXPECT_EQ(count(QStringLiteral(R"("FuelStorageInv")")), 1);  // stamped now: after the date
    EXPECT_EQ(inForce(QStringLiteral("'01.05.2024'"), "book"), bookBefore);
    EXPECT_EQ(inForce(QStringLiteral("'01.05.2024'"), "real"), realBefore);
    EXPECT_DOUBLE_EQ(book(QStringLiteral("'04.05.2024'")), 4820);
    EXPECT_EQ(count(QStringLiteral(R"("TankState" where "Date" < '01.05.2024')")), 2);
    EXPECT_EQ(count(QStringLiteral(R"("FuelStorage")")), 1);

    // Journal rows after the date still move the balance as before.
    issue("2024-05-02 12:00", 20);
    EXPECT_DOUBLE_EQ(book(QStringLiteral("'04.05.2024'")), 4800);
}

}  // namespace
