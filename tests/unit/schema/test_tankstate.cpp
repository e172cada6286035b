// Tank states in force: the measured state from the gauges and the book
// balance that the fuel journals give, as the tank page and the fuel
// movement report read them.

#include "schemafixture.h"

#include "core/schema/schema.h"
#include "tests/support/measuredrule.h"
#include "tests/support/testdatabase.h"

#include <QRandomGenerator>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// What a desk storing gauge readings beside an upgrade meets.
struct DeskBesideUpgrade {
    std::function<void()> makeEarlier;  // the database as an earlier build left it
    double density;                     // of the good readings the desk stores
    // The desk stores again, while the upgrade has not ended, what the
    // engine refused as the rule's function was being replaced.
    bool retryWhileReplaced;
    // The rule the stored flags and the state in force follow, as SQL.
    const char *measured;
};

class TankStateTest : public SchemaProcedureTest {
protected:
    // Another desk keeps storing readings while this one upgrades.
    void storeBesideUpgrade(const DeskBesideUpgrade &desk);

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

// Which readings stand as the measured state in force, stored both ways a
// reading arrives: from a gauge, and as the tank blocks of a card
// transaction. Each case has a tank of its own with a good reading before it.
TEST_F(TankStateTest, OnlyReadingsThatCarryGaugeDataStandAsMeasured)
{
    struct Case {
        const char *what;
        QVariant status;
        double level, volume, temperature, density;
        bool counts;
    };
    const QList<Case> cases{
        {"a working gauge (status 0, both families)", 0, 1500.5, 21000, -5.5, 0.745, true},
        {"a real empty tank: level 0 with temperature and density", 0, 0, 0, 12.5, 0.745, true},
        {"volume alone with a density (no level sensor)", 0, 0, 800, 12.5, 0.745, true},
        {"every reading zero with status 0 (a fill without gauge data)", 0, 0, 0, 0, 0, false},
        {"status 1 and readings 0 (version-1 records of both families)", 1, 0, 0, 0, 0, false},
        {"status 1 with readings", 1, 1000, 15000, 15, 0.745, false},
        {"fault code 2 with readings", 2, 1000, 15000, 15, 0.745, false},
        {"fault code 3 with readings", 3, 1500.5, 21000, -5.5, 0.745, false},
        {"fault code 255 with readings", 255, 1000, 15000, 15, 0.745, false},
        {"level and volume without a density (no density float)", 0, 1200, 15000, 15, 0, true},
        {"level alone without a density", 0, 1200, 0, 15, 0, true},
        {"volume alone without a density", 0, 0, 800, 15, 0, true},
        {"a temperature alone, level, volume and density 0", 0, 0, 0, 15, 0, false},
        {"fault code 3 with readings, no density", 3, 1200, 15000, 15, 0, false},
        {"status 1 with readings, no density", 1, 1200, 15000, 15, 0, false},
        {"a negative level", 0, -10, 15000, 15, 0.745, false},
        {"a negative level without a density", 0, -10, 15000, 15, 0, false},
        {"a negative volume without a density", 0, 1200, -5, 15, 0, false},
        {"no status at all", QVariant(), 1000, 15000, 15, 0.745, false},
    };
    enum Source { Gauge, TransactionBlocks };
    int tankNo = 10;
    for (const Source source : {Gauge, TransactionBlocks})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(source == Gauge ? "gauge: " : "transaction blocks: ") + c.what);
            const int tankId = addTank(azs, terminal, fuel, ++tankNo);
            call(QStringLiteral("Terminal_Add_TankState"),
                 {terminal, tankNo, at("2024-05-01 08:00"), 0, 900.0, 9000.0, 15.0, 0.75, 0.0, 0});
            const int good = scalar(QStringLiteral(R"(select max("TankStateId") from "TankState")")).toInt();
            if (source == Gauge) {
                call(QStringLiteral("Terminal_Add_TankState"), {terminal, tankNo, at("2024-05-01 12:00"), c.status,
                                                                c.level, c.volume, c.temperature, c.density, 0.0, 0});
            } else {
                CardTrans t;
                t.terminalId = terminal;
                t.transNo = tankNo;
                t.tankId = tankId;
                t.begin = at("2024-05-01 12:00");
                t.end = t.begin.addSecs(60);
                t.levelBegin = t.levelEnd = c.level;
                t.volumeBegin = t.volumeEnd = c.volume;
                t.temperatureBegin = t.temperatureEnd = c.temperature;
                t.densityBegin = t.densityEnd = c.density;
                QVariantList args = t.args();
                args[16] = args[22] = c.status;  // both tank statuses
                ASSERT_EQ(call(QStringLiteral("Terminal_Add_Transaction"), args).asInteger("Stored"), 1);
            }
            const int last =
                scalar(QStringLiteral(R"(select max("TankStateId") from "TankState" where "Kind" = 'real')")).toInt();
            // Kept whether it counts or not.
            EXPECT_EQ(count(QStringLiteral(R"("TankState" where "TankId" = :t and "Kind" = 'real')"), {{"t", tankId}}),
                      source == Gauge ? 2 : 3);
            EXPECT_EQ(scalar(QStringLiteral(R"(select "Measured" from "TankState" where "TankStateId" = :id)"),
                             {{"id", last}})
                          .toInt(),
                      c.counts ? 1 : 0);
            const QVariant inForceId = scalar(
                QStringLiteral(
                    R"(select h."TankStateId" from "TankStateHistoryByDate"('01.05.2024  23:59', :t, 'real') h)"),
                {{"t", tankId}});
            EXPECT_EQ(inForceId.toInt(), c.counts ? last : good);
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

// A database of an earlier build, where an all-zero tank block of status 0
// stood as the measured state and a simulator's reading of another status
// never did: the upgrade measures every stored state again by the rule.
class TankStateUpgrade : public TankStateTest {
protected:
    void SetUp() override
    {
        TankStateTest::SetUp();
        tr->commit();
        measuredrule::MakeEarlierBuild(database);
    }

    void zeroBlocks(int transNo, const char *when, int status)
    {
        CardTrans t;
        t.terminalId = terminal;
        t.transNo = transNo;
        t.pumpId = pump;
        t.begin = at(when);
        t.end = t.begin.addSecs(60);
        t.statusBegin = t.statusEnd = status;
        t.levelBegin = t.volumeBegin = t.temperatureBegin = t.densityBegin = 0;
        t.levelEnd = t.volumeEnd = t.temperatureEnd = t.densityEnd = 0;
        call(QStringLiteral("Terminal_Add_Transaction"), t.args());
    }

    QVariant realInForce(const char *moment, int tankId)
    {
        return scalar(QStringLiteral(R"(select h."TankStateId" from "TankStateHistoryByDate"(%1, :t, 'real') h)")
                          .arg(QLatin1String(moment)),
                      {{"t", tankId}});
    }

    int stateAt(const char *when, int tankId)
    {
        return scalar(QStringLiteral(R"(select max("TankStateId") from "TankState"
                                        where "TankId" = :t and "Kind" = 'real' and "Date" = :at)"),
                      {{"t", tankId}, {"at", at(when)}})
            .toInt();
    }
};

TEST_F(TankStateUpgrade, MeasuresEveryStoredStateAgainOnce)
{
    // Tank 1: a good reading, then fills whose blocks carry nothing.
    reading("2024-05-01 07:00", 0, 9000);
    zeroBlocks(1, "2024-05-01 08:00", 0);  // all zeros, status 0
    zeroBlocks(2, "2024-05-01 09:00", 1);  // a version-1 record's blocks
    // Tank 2: the earlier simulators' readings (status 3 and 1), then a
    // reading of a working gauge.
    call(QStringLiteral("Terminal_Add_TankState"),
         {terminal, 2, at("2024-05-01 10:00"), 3, 1500.5, 21000.0, -5.5, 0.745, 2.5, 0});
    call(QStringLiteral("Terminal_Add_TankState"),
         {terminal, 2, at("2024-05-01 11:00"), 0, 1400.0, 19600.0, -5.0, 0.745, 2.5, 0});
    call(QStringLiteral("Terminal_Add_TankState"),
         {terminal, 2, at("2024-05-01 12:00"), 1, 1000.0, 15000.0, 15.0, 0.745, 0.0, 0});
    receipt("2024-05-01 06:00", 9100);
    tr->commit();

    // As the earlier build reads it: the zero block of the fill stands.
    ASSERT_EQ(realInForce("'01.05.2024  23:59'", tank).toInt(), stateAt("2024-05-01 08:01", tank));
    ASSERT_EQ(realInForce("'01.05.2024  23:59'", tank2).toInt(), stateAt("2024-05-01 11:00", tank2));
    const QStringList before = schema::MissingSchemaObjects(database, true);
    ASSERT_EQ(before, QStringList{QStringLiteral("функция \"TankStateMeasured\"")});
    const double bookBefore = book(QStringLiteral("'01.05.2024  23:59'"));
    tr->commit();

    EXPECT_EQ(schema::UpgradeDatabase(database), QStringList());
    EXPECT_EQ(schema::MissingSchemaObjects(database, true), QStringList());
    // Every stored state as the rule takes it, the book untouched.
    EXPECT_EQ(count(QStringLiteral(R"("TankState" where "Measured" is distinct from
                     "TankStateMeasured"("Kind", "Status", "Level", "Volume", "Density"))")),
              0);
    EXPECT_EQ(count(QStringLiteral(R"("TankState" where "Kind" = 'real' and "Measured" = 1)")), 2);
    EXPECT_EQ(realInForce("'01.05.2024  23:59'", tank).toInt(), stateAt("2024-05-01 07:00", tank));
    EXPECT_EQ(realInForce("'01.05.2024  23:59'", tank2).toInt(), stateAt("2024-05-01 11:00", tank2));
    EXPECT_DOUBLE_EQ(book(QStringLiteral("'01.05.2024  23:59'")), bookBefore);
    tr->commit();

    // New rows follow the rule; a second start finds nothing to do and
    // leaves every flag as it stands. A flag the rule does not give (as a
    // desk holding the earlier trigger stores it) never puts its state in
    // force.
    zeroBlocks(3, "2024-05-01 13:00", 0);
    EXPECT_EQ(count(QStringLiteral(R"("TankState" where "Kind" = 'real' and "Measured" = 1)")), 2);
    const int stale = stateAt("2024-05-01 12:00", tank2);
    exec(QStringLiteral(R"(update "TankState" set "Measured" = 1 where "TankStateId" = :id)"), {{"id", stale}});
    tr->commit();
    EXPECT_EQ(schema::UpgradeDatabase(database), QStringList());
    EXPECT_EQ(scalar(QStringLiteral(R"(select "Measured" from "TankState" where "TankStateId" = :id)"), {{"id", stale}})
                  .toInt(),
              1);
    EXPECT_EQ(realInForce("'01.05.2024  23:59'", tank).toInt(), stateAt("2024-05-01 07:00", tank));
    EXPECT_EQ(realInForce("'01.05.2024  23:59'", tank2).toInt(), stateAt("2024-05-01 11:00", tank2));
}

// A database of the build whose rule counted a reading only with a density
// above zero: a station whose gauges have no density float never had a
// measured state. The upgrade replaces the rule and measures every stored
// state again, once.
class TankStateDensityUpgrade : public TankStateTest {
protected:
    void SetUp() override
    {
        TankStateTest::SetUp();
        tr->commit();
        measuredrule::MakeDensityRuleBuild(database);
    }

    QVariant realInForce(int tankId)
    {
        return scalar(QStringLiteral(
                          R"(select h."TankStateId" from "TankStateHistoryByDate"('01.05.2024  23:59', :t, 'real') h)"),
                      {{"t", tankId}});
    }

    int lastState() { return scalar(QStringLiteral(R"(select max("TankStateId") from "TankState")")).toInt(); }

    void gauge(int tankNo, const char *when, int status, double level, double volume, double density)
    {
        call(QStringLiteral("Terminal_Add_TankState"),
             {terminal, tankNo, at(when), status, level, volume, 15.0, density, 0.0, 0});
    }
};

TEST_F(TankStateDensityUpgrade, ReadingsWithoutADensityStandAfterTheUpgrade)
{
    // Tank 1: a gauge without a density float, then a fill whose blocks
    // carry nothing. Tank 2: a reading with a density, then a fault.
    gauge(1, "2024-05-01 08:00", 0, 1200, 15000, 0);
    const int noDensity = lastState();
    CardTrans t;
    t.terminalId = terminal;
    t.transNo = 1;
    t.pumpId = pump;
    t.begin = at("2024-05-01 09:00");
    t.end = t.begin.addSecs(60);
    t.statusBegin = t.statusEnd = 0;
    t.levelBegin = t.volumeBegin = t.temperatureBegin = t.densityBegin = 0;
    t.levelEnd = t.volumeEnd = t.temperatureEnd = t.densityEnd = 0;
    call(QStringLiteral("Terminal_Add_Transaction"), t.args());
    gauge(2, "2024-05-01 08:00", 0, 900, 9000, 0.75);
    const int withDensity = lastState();
    gauge(2, "2024-05-01 10:00", 3, 1200, 15000, 0);
    receipt("2024-05-01 06:00", 9100);
    tr->commit();

    // As the earlier build reads it: tank 1 has no measured state at all.
    ASSERT_TRUE(realInForce(tank).isNull());
    ASSERT_EQ(realInForce(tank2).toInt(), withDensity);
    const double bookBefore = book(QStringLiteral("'01.05.2024  23:59'"));
    tr->commit();

    EXPECT_EQ(schema::UpgradeDatabase(database), QStringList());
    EXPECT_EQ(schema::MissingSchemaObjects(database, true), QStringList());
    EXPECT_EQ(count(QStringLiteral(R"("TankState" where "Measured" is distinct from
                     "TankStateMeasured"("Kind", "Status", "Level", "Volume", "Density"))")),
              0);
    EXPECT_EQ(realInForce(tank).toInt(), noDensity);
    EXPECT_EQ(realInForce(tank2).toInt(), withDensity);
    EXPECT_EQ(count(QStringLiteral(R"("TankState" where "Kind" = 'real' and "Measured" = 1)")), 2);
    EXPECT_DOUBLE_EQ(book(QStringLiteral("'01.05.2024  23:59'")), bookBefore);
    tr->commit();

    // New readings follow the rule; a second start finds nothing to do and
    // leaves a flag as it stands.
    gauge(2, "2024-05-01 11:00", 0, 1100, 14000, 0);
    const int later = lastState();
    EXPECT_EQ(realInForce(tank2).toInt(), later);
    exec(QStringLiteral(R"(update "TankState" set "Measured" = 0 where "TankStateId" = :id)"), {{"id", noDensity}});
    tr->commit();
    EXPECT_EQ(schema::UpgradeDatabase(database), QStringList());
    EXPECT_EQ(
        scalar(QStringLiteral(R"(select "Measured" from "TankState" where "TankStateId" = :id)"), {{"id", noDensity}})
            .toInt(),
        0);
}

// Another desk keeps storing readings (good ones and blocks of zeros) while
// this one upgrades, starting at a random moment, five times over. No
// measurement is lost, and the state in force follows the rule whatever
// the desk's attachment had compiled, against plain SQL.
void TankStateTest::storeBesideUpgrade(const DeskBesideUpgrade &desk)
{
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        if (run > 0) desk.makeEarlier();
        const QDateTime from = at("2024-05-01 08:00").addDays(run);
        std::atomic<bool> upgraded{false};
        std::atomic<int> stored{0};
        QString error;
        std::thread storing([&] {
            try {
                db::Database own;
                own.attach(params);
                for (int n = 0; n < 2000 && !(upgraded && n > 20); ++n) {
                    const double volume = n % 2 ? 0 : 8000 - n;
                    for (int attempt = 0;; ++attempt) {
                        try {
                            db::Transaction one(own);
                            db::executeProcedure(one, QStringLiteral("Terminal_Add_TankState"),
                                                 {terminal, 1, from.addSecs(n), 0, volume / 5, volume,
                                                  volume > 0 ? 15.0 : 0.0, volume > 0 ? desk.density : 0.0, 0.0, 0});
                            one.commit();
                            break;
                        } catch (const std::exception &) {
                            // Once the replacement is committed the store
                            // goes through; until then it may fail again.
                            if (!desk.retryWhileReplaced || (upgraded && attempt > 50)) throw;
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        }
                    }
                    ++stored;
                }
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(50)));
        const QStringList warnings = UpgradeOverStarts(database);
        upgraded = true;
        storing.join();
        EXPECT_EQ(error, QString());
        EXPECT_EQ(warnings, QStringList());
        const QString measured = QString::fromLatin1(desk.measured);
        EXPECT_EQ(count(QStringLiteral(R"("TankState" where "Measured" = 0 and %1)").arg(measured)), 0);
        for (int n = 0; n < stored; n += 1 + n / 4) {
            const QDateTime moment = from.addSecs(n);
            const QVariant expected = scalar(QStringLiteral(R"(select first 1 "TankStateId" from "TankState"
                where "TankId" = :t and "Kind" = 'real' and "Date" <= :m and %1
                order by "Date" desc, "TankStateId" desc)")
                                                 .arg(measured),
                                             {{"t", tank}, {"m", moment}});
            const QVariant actual =
                scalar(QStringLiteral(R"(select "TankStateId" from "TankStateHistoryByDate"(:m, :t, 'real'))"),
                       {{"t", tank}, {"m", moment}});
            EXPECT_EQ(actual.toInt(), expected.toInt()) << moment.toString(Qt::ISODate).toStdString();
        }
        tr->commit();
    }
}

// Its attachment may hold the earlier trigger after the upgrade and flag a
// block of zeros; the state in force follows the rule all the same.
TEST_F(TankStateUpgrade, ADeskStoringBesideTheUpgradeNeverPutsAZeroBlockInForce)
{
    storeBesideUpgrade({[this] { measuredrule::MakeEarlierBuild(database); }, 0.75, false,
                        R"("Status" = 0 and "Density" > 0 and "Level" >= 0 and "Volume" >= 0)"});
}

// A gauge without a density float: no reading with a level is lost.
TEST_F(TankStateDensityUpgrade, ADeskStoringBesideTheUpgradeLosesNoReading)
{
    storeBesideUpgrade({[this] { measuredrule::MakeDensityRuleBuild(database); }, 0.0, true,
                        R"("Status" = 0 and "Level" >= 0 and "Volume" >= 0 and ("Level" > 0 or "Volume" > 0))"});
}

}  // namespace
