// The tanks' book balance kept as movements and day totals: exact against
// the journals whatever order rows come in, however many desks store at
// once, after edits, deletes and the clean-up, and after the upgrade of a
// database whose book states held the balances themselves.

#include "schemafixture.h"

#include "core/daymerge.h"
#include "core/schema/schema.h"
#include "tests/support/tankbook.h"
#include "tests/support/testdatabase.h"

#include <QRandomGenerator>

#include <latch>
#include <thread>

namespace {

class TankBookTest : public SchemaProcedureTest {
protected:
    void SetUp() override
    {
        SchemaProcedureTest::SetUp();
        azs = addAzs();
        terminal = addTerminal(azs);
        terminal2 = addTerminal(azs);
        fuel = addFuel(95, 30.0);
        tank = addTank(azs, terminal, fuel, 1);
        tank2 = addTank(azs, terminal, fuel, 2);
        pump = addPump(terminal, tank);
        pump2 = addPump(terminal2, tank);
    }

    int newOperId(db::Transaction &in)
    {
        db::Query q(in, QStringLiteral("select gen_id(GEN_FuelOper_Id, 1) from rdb$database"));
        q.exec();
        return q.value(0).toInt();
    }

    int receipt(db::Transaction &in, const QDateTime &when, double volume, int tankId)
    {
        const int id = newOperId(in);
        db::executeProcedure(
            in, QStringLiteral("FuelIncome_IU"),
            {id, 0, tankId, when, QStringLiteral("ТТН"), when.date(), QStringLiteral("Нефтебаза"), volume});
        return id;
    }

    int issue(db::Transaction &in, const QDateTime &when, double volume, int tankId, int id = 0)
    {
        if (id == 0) id = newOperId(in);
        db::executeProcedure(in, QStringLiteral("FuelSale_IU"),
                             {id, azs, tankId, 0, when, QString(), QVariant(), QStringLiteral("Водитель"), QVariant(),
                              fuel, 30.0, volume});
        return id;
    }

    // Plain SQL: what the journals moved in the tank at or before the moment.
    double journalBalance(const QDateTime &moment, int tankId)
    {
        return ScalarSql(database, QStringLiteral(R"(
                   select (select coalesce(sum("Volume"), 0) from "FuelIncome" where "TankId" = :t and "Date" <= :m)
                        - (select coalesce(sum("Volume"), 0) from "FuelSale" where "TankId" = :t and "Date" <= :m)
                     from rdb$database)"),
                         {{"t", tankId}, {"m", moment}})
            .toDouble();
    }

    double bookBalance(const QDateTime &moment, int tankId)
    {
        return ScalarSql(database, QStringLiteral(R"(select "Volume" from "TankStateHistoryByDate"(:m, :t, 'book'))"),
                         {{"t", tankId}, {"m", moment}})
            .toDouble();
    }

    // Rows of the busiest tank and day (month) in the totals.
    int mostDayRows()
    {
        return ScalarSql(database, QStringLiteral(R"(select coalesce(max(n), 0) from
                   (select count(*) as n from "TankBookDay" group by "TankId", "Day"
                    union all
                    select count(*) from "TankBookMonth" group by "TankId", "Month"))"))
            .toInt();
    }

    QDateTime day(int d, int minutes = 0) const
    {
        return QDateTime(QDate(2024, 5, 1).addDays(d), QTime(0, 0)).addSecs(60 * minutes);
    }

    int azs = 0, terminal = 0, terminal2 = 0, fuel = 0, tank = 0, tank2 = 0, pump = 0, pump2 = 0;
};

// Two desks issue from one tank: one holds its issue uncommitted while the
// other stores and commits. Neither waits, and no amount is lost.
struct TwoDesks {
    const char *name;
    int heldMinutes;       // the time of the issue held uncommitted
    int committedMinutes;  // the time of the issue the other desk commits first
};

void PrintTo(const TwoDesks &c, std::ostream *os) { *os << c.name; }

class TankBookDesks : public TankBookTest, public ::testing::WithParamInterface<TwoDesks> {};

TEST_P(TankBookDesks, TheBookAtEveryInstantCountsBothIssues)
{
    receipt(*tr, day(0, 8 * 60), 1000, tank);
    tr->commit();

    db::Database deskA, deskB;
    deskA.attach(params);
    deskB.attach(params);
    db::Transaction a(deskA), b(deskB);
    issue(a, day(0, GetParam().heldMinutes), 10, tank);
    issue(b, day(0, GetParam().committedMinutes), 20, tank);
    b.commit();
    EXPECT_EQ(tankbook::Differences(database), QStringList()) << "while the first desk holds its issue";
    a.commit();

    EXPECT_EQ(tankbook::Differences(database), QStringList());
    EXPECT_DOUBLE_EQ(bookBalance(day(0, 12 * 60), tank), 970);
}

INSTANTIATE_TEST_SUITE_P(Schema, TankBookDesks,
                         ::testing::Values(TwoDesks{"HeldEarlier", 10 * 60, 11 * 60},
                                           TwoDesks{"HeldLater", 11 * 60, 10 * 60},
                                           TwoDesks{"SameMinute", 10 * 60, 10 * 60}),
                         [](const ::testing::TestParamInfo<TwoDesks> &info) { return std::string(info.param.name); });

// Two desks storing card transactions into one tank at once, in batches,
// half of them dated before everything the tank already has.
TEST_F(TankBookTest, TwoDesksStoringBatchesAtOnceKeepEveryBookState)
{
    receipt(*tr, day(-30), 100000, tank);
    tr->commit();
    constexpr int kPerDesk = 300, kBatch = 25;
    QString errors[2];
    std::latch start(2);
    const auto store = [&](int desk) {
        try {
            db::Database own;
            own.attach(params);
            start.arrive_and_wait();
            for (int from = 1; from <= kPerDesk; from += kBatch) {
                db::Transaction batch(own);
                for (int no = from; no < from + kBatch; ++no) {
                    CardTrans t;
                    t.terminalId = desk == 0 ? terminal : terminal2;
                    t.pumpId = desk == 0 ? pump : pump2;
                    t.transNo = no;
                    t.cardNo = QStringLiteral("01");
                    t.volume = 5 + (no * 7 + desk) % 11;
                    // Every other record late: before all the tank holds.
                    const int minutes = no % 2 ? 60 * 24 * 10 + no * 3 + desk : -(no * 5 + desk);
                    t.begin = day(0).addSecs(60 * minutes);
                    t.end = t.begin.addSecs(40);
                    db::executeProcedure(batch, QStringLiteral("Terminal_Add_Transaction"), t.args());
                }
                batch.commit();
            }
        } catch (const std::exception &e) {
            errors[desk] = QString::fromUtf8(e.what());
        }
    };
    std::thread first(store, 0), second(store, 1);
    first.join();
    second.join();
    ASSERT_EQ(errors[0] + errors[1], QString());
    EXPECT_EQ(ScalarSql(database, QStringLiteral(R"(select count(*) from "FuelSale")")).toInt(), 2 * kPerDesk);
    EXPECT_EQ(tankbook::Differences(database), QStringList());

    MergeTransactionDays(database);
    EXPECT_EQ(mostDayRows(), 1);
    EXPECT_EQ(tankbook::Differences(database), QStringList());
}

// Rows entered, changed (time, volume, tank) and removed among older ones,
// in an order no one would choose, and the book after every step.
TEST_F(TankBookTest, EditsAndDeletesAmongOlderRowsKeepEveryState)
{
    QRandomGenerator random(20240501);
    QList<int> issues;
    for (int n = 0; n < 40; ++n) {
        const QDateTime when = day(random.bounded(20), random.bounded(24 * 60));
        if (n % 4 == 0)
            receipt(*tr, when, 500 + random.bounded(500), n % 8 ? tank : tank2);
        else
            issues << issue(*tr, when, 1 + random.bounded(50), tank);
    }
    tr->commit();
    ASSERT_EQ(tankbook::Differences(database), QStringList());

    for (int step = 0; step < 30; ++step) {
        const int id = issues[random.bounded(issues.size())];
        const int what = step % 3;
        SCOPED_TRACE(QStringLiteral("step %1, row %2, change %3").arg(step).arg(id).arg(what).toStdString());
        if (what == 0)  // to an earlier or later time, another volume
            issue(*tr, day(random.bounded(20), random.bounded(24 * 60)), 1 + random.bounded(50), tank, id);
        else if (what == 1)  // to the other tank and back again later
            issue(*tr, day(random.bounded(20)), 7, step % 2 ? tank2 : tank, id);
        else {
            db::executeProcedure(*tr, QStringLiteral("FuelSale_DEL"), {id});
            issues.removeOne(id);
        }
        tr->commit();
        ASSERT_EQ(tankbook::Differences(database), QStringList());
    }
    // One book state per journal row, no more.
    EXPECT_EQ(
        tankbook::BookStates(database),
        ScalarSql(
            database,
            QStringLiteral(
                R"(select (select count(*) from "FuelSale") + (select count(*) from "FuelIncome") from rdb$database)"))
            .toInt());
}

// The clean-up removes the journal rows before the date; every balance from
// the last state before the date on stays what the journal made it.
TEST_F(TankBookTest, CleanUpKeepsTheBalancesThatPlainSqlGaveBeforeIt)
{
    receipt(*tr, day(-40), 9000, tank);
    for (int d = -20; d < 10; ++d)
        for (int k = 0; k < 3; ++k) issue(*tr, day(d, 9 * 60 + k * 90), 10 + k, tank);
    receipt(*tr, day(-1, 23 * 60), 300, tank);  // the last movement before the date
    tr->commit();

    QList<QPair<QDateTime, double>> expected;
    for (const QDateTime &m :
         {day(-1, 23 * 60), day(-1, 23 * 60 + 30), day(0), day(0, 10 * 60), day(3, 12 * 60), day(20)})
        expected.append({m, journalBalance(m, tank)});

    call(QStringLiteral("db_clear"), {day(0).date()});
    tr->commit();
    for (const auto &[moment, balance] : expected)
        EXPECT_DOUBLE_EQ(bookBalance(moment, tank), balance) << moment.toString(Qt::ISODate).toStdString();

    // Later rows, late ones among them, still count.
    issue(*tr, day(1, 30), 50, tank);
    tr->commit();
    EXPECT_DOUBLE_EQ(bookBalance(day(20), tank), expected.last().second - 50);
}

class TankBookUpgrade : public TankBookTest {
protected:
    void SetUp() override
    {
        TankBookTest::SetUp();
        tr->commit();
        tankbook::MakeEarlierBuild(database);
    }

    // A month of issues and receipts, a tenth of them late, one edited and
    // one removed, as the earlier build stored them.
    void storeAsBefore()
    {
        receipt(*tr, day(-1), 20000, tank);
        receipt(*tr, day(-1), 5000, tank2);
        for (int n = 0; n < 200; ++n) {
            const QDateTime when = n % 10 == 0 ? day(0, n) : day(n / 8, (n % 8) * 100);
            const int id = issue(*tr, when, 3 + n % 9, n % 3 ? tank : tank2);
            if (n == 50) issue(*tr, when.addDays(-2), 77, tank, id);
            if (n == 60) db::executeProcedure(*tr, QStringLiteral("FuelSale_DEL"), {id});
        }
        tr->commit();
    }

    double oldBook(const QDateTime &moment, int tankId)
    {
        return ScalarSql(database, QStringLiteral(R"(select s."Volume" from "TankStateHistoryByDate"(:m, :t, 'book') h
                                                     join "TankState" s on s."TankStateId" = h."TankStateId")"),
                         {{"t", tankId}, {"m", moment}})
            .toDouble();
    }
};

TEST_F(TankBookUpgrade, RecomputesTheBookFromTheJournalOnce)
{
    storeAsBefore();
    // What two desks of the earlier build left behind: a lost amount.
    ExecSql(database, QStringLiteral(R"(update "TankState" set "Volume" = "Volume" + 10
                                        where "Kind" = 'book' and "TankId" = :t and "Date" > :m)"),
            {{"t", tank}, {"m", day(10)}});

    EXPECT_EQ(schema::UpgradeDatabase(database), QStringList());
    EXPECT_EQ(tankbook::Differences(database), QStringList());
    EXPECT_EQ(mostDayRows(), 1);
    const int dayRows = ScalarSql(database, QStringLiteral(R"(select count(*) from "TankBookDay")")).toInt();

    // A second start finds nothing to do; new rows keep the book.
    EXPECT_EQ(schema::UpgradeDatabase(database), QStringList());
    EXPECT_EQ(ScalarSql(database, QStringLiteral(R"(select count(*) from "TankBookDay")")).toInt(), dayRows);
    issue(*tr, day(2, 5), 40, tank);
    tr->commit();
    EXPECT_EQ(tankbook::Differences(database), QStringList());
}

TEST_F(TankBookUpgrade, KeepsTheBalancesAnEarlierCleanUpLeft)
{
    storeAsBefore();
    call(QStringLiteral("db_clear"), {day(10).date()});
    tr->commit();
    QList<QPair<QDateTime, double>> before;
    for (int d = 9; d < 30; ++d)
        for (int t : {tank, tank2}) before.append({day(d, 23 * 60), oldBook(day(d, 23 * 60), t)});

    EXPECT_EQ(schema::UpgradeDatabase(database), QStringList());
    int n = 0;
    for (int d = 9; d < 30; ++d)
        for (int t : {tank, tank2}) {
            const auto &[moment, balance] = before[n++];
            EXPECT_DOUBLE_EQ(bookBalance(moment, t), balance)
                << "tank " << t << " " << moment.toString(Qt::ISODate).toStdString();
        }
}

// Another desk keeps storing while this one upgrades: every movement
// counts once, whichever side of the switch it fell on. A desk still running
// the earlier book writer moves later states, which the upgrade rewrites: it
// may meet an update conflict, which rolls its movement back whole, and it
// stores it again as a desk does with a failed save.
TEST_F(TankBookUpgrade, ADeskStoringBesideTheUpgradeLosesNothing)
{
    storeAsBefore();
    std::atomic<bool> upgraded{false};
    QString error;
    std::thread desk([&] {
        try {
            db::Database own;
            own.attach(params);
            for (int n = 0; n < 400 && !(upgraded && n > 20); ++n) {
                for (int attempt = 0;; ++attempt) {
                    db::Transaction one(own);
                    try {
                        issue(one, day(n % 25, 7), 1, n % 2 ? tank : tank2);
                        one.commit();
                        break;
                    } catch (const std::exception &e) {
                        if (attempt >= 5 || !QString::fromUtf8(e.what()).contains(QStringLiteral("update conflicts")))
                            throw;
                    }
                }
            }
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    });
    const QStringList warnings = UpgradeOverStarts(database);
    upgraded = true;
    desk.join();
    EXPECT_EQ(error, QString());
    EXPECT_EQ(warnings, QStringList());
    EXPECT_EQ(tankbook::Differences(database), QStringList());
}

}  // namespace
