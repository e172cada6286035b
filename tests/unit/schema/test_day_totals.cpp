// The card journal's running day totals: every way a transaction is
// stored, changed or removed keeps them equal to the journal's own figures,
// and folding them never changes a total, beside writers and beside another
// fold.

#include "schemafixture.h"

#include "core/daymerge.h"
#include "core/schema/schema.h"
#include "tests/support/daytotals.h"
#include "tests/support/journal.h"

#include <QRegularExpression>

#include <functional>

namespace {

// Three days and a bit of journal, one minute apart from 2024-01-01 00:00.
constexpr int kSeeded = 3000;

class DayTotalsTest : public SchemaProcedureTest {
protected:
    void SetUp() override
    {
        SchemaProcedureTest::SetUp();
        testsupport::seedJournalDictionaries(*tr);
        testsupport::seedJournal(*tr, kSeeded);
        tr->commit();
    }

    static void merge(db::Transaction &in)
    {
        db::Query q(in, QStringLiteral(R"(execute procedure "CardTransactionDay_Merge")"));
        q.exec();
    }

    // A transaction as another workstation's program writes it.
    static void insertTransaction(db::Transaction &in, const QDateTime &at, double volume)
    {
        db::Query q(in, QStringLiteral(R"(insert into "CardTransaction" ("Date", "OperId", "CardId", "Volume", "Money")
                                          values (:at, 0, 1001, :volume, :money))"));
        q.setParam(QStringLiteral("at"), at);
        q.setParam(QStringLiteral("volume"), volume);
        q.setParam(QStringLiteral("money"), volume * 25.5);
        q.exec();
    }
};

class DayTotalsChange;

struct Change {
    const char *name;
    std::function<void(DayTotalsChange &)> run;
    int rowsWritten;  // rows the change adds to "CardTransactionDay"; -1 for the merge
};

void PrintTo(const Change &c, std::ostream *os) { *os << c.name; }

class DayTotalsChange : public DayTotalsTest, public ::testing::WithParamInterface<Change> {
public:
    using DayTotalsTest::call;
    using DayTotalsTest::exec;
    using DayTotalsTest::merge;
    using DayTotalsTest::tr;

    // Stored the way the exchange stores a terminal's records; the last is
    // one read again, which makes no row.
    void storeFromTerminal()
    {
        CardTrans t;
        t.terminalId = 11;
        t.pumpId = 41;
        t.cardNo = QStringLiteral("7000000000001");
        const QDateTime times[] = {QDateTime(QDate(2024, 1, 2), QTime(23, 59)),
                                   QDateTime(QDate(2024, 1, 3), QTime(0, 1)),
                                   QDateTime(QDate(2024, 2, 1), QTime(12, 0))};
        for (const QDateTime &at : times) {
            ++t.transNo;
            t.volume += 2.5;
            t.begin = at;
            t.end = at.addSecs(60);
            ASSERT_EQ(call(QStringLiteral("Terminal_Add_Transaction"), t.args()).value(0).toInt(), 1);
        }
        ASSERT_EQ(call(QStringLiteral("Terminal_Add_Transaction"), t.args()).value(0).toInt(), 0);
    }
};

TEST_P(DayTotalsChange, KeepsTheTotalsOfEveryDayExact)
{
    const int rowsBefore = daytotals::Rows(database);
    GetParam().run(*this);
    tr->commit();

    EXPECT_EQ(daytotals::Differences(database), QStringList());
    if (GetParam().rowsWritten >= 0)
        EXPECT_EQ(daytotals::Rows(database) - rowsBefore, GetParam().rowsWritten);
    else
        EXPECT_EQ(daytotals::MostRowsOfADay(database), 1);

    // Whatever the rows came from, folding them changes no total.
    merge(*tr);
    tr->commit();
    EXPECT_EQ(daytotals::Differences(database), QStringList());
    EXPECT_LE(daytotals::MostRowsOfADay(database), 1);
}

// A statement of the test's own; @first stands for the journal's first ten
// transactions.
std::function<void(DayTotalsChange &)> Sql(const char *sql)
{
    return [sql](DayTotalsChange &t) {
        t.exec(QString::fromUtf8(sql).replace(
            QLatin1String("@first"),
            QLatin1String(R"("TransId" in (select first 10 "TransId" from "CardTransaction" order by "TransId"))")));
    };
}

INSTANTIATE_TEST_SUITE_P(
    Schema, DayTotalsChange,
    ::testing::Values(
        Change{"SeededJournal", [](DayTotalsChange &) {}, 0},
        Change{"StoredThroughTheExchange", [](DayTotalsChange &t) { t.storeFromTerminal(); }, 3},
        Change{"DateMovesToAnotherDay",
               Sql(R"(update "CardTransaction" set "Date" = dateadd(2 day to "Date" + 0.5) where @first)"), 20},
        Change{"VolumeChanges", Sql(R"(update "CardTransaction" set "Volume" = "Volume" + 1.5 where @first)"), 20},
        Change{"MoneyChanges", Sql(R"(update "CardTransaction" set "Money" = "Money" - 0.01 where @first)"), 20},
        Change{"VolumeAndMoneyCleared",
               Sql(R"(update "CardTransaction" set "Volume" = null, "Money" = null where @first)"), 20},
        Change{"UnrelatedColumnsChange",
               Sql(R"(update "CardTransaction" set "Auto" = 'А123', "CurRest" = 0, "Date" = "Date")"), 0},
        Change{"Deleted", Sql(R"(delete from "CardTransaction" where @first)"), 10},
        // Everything before 2024-01-02: the whole first day.
        Change{"Purged", [](DayTotalsChange &t) { t.call(QStringLiteral("db_clear"), {QDate(2024, 1, 2)}); }, 24 * 60},
        Change{"Merged", [](DayTotalsChange &t) { t.merge(*t.tr); }, -1}),
    [](const ::testing::TestParamInfo<Change> &info) { return std::string(info.param.name); });

// A writer on another attachment holds new transactions in an open
// transaction while the merge runs, in the program's isolation and in a
// snapshot; the writer commits before the merge starts working or after it
// has committed.
class MergeBesideAWriter : public DayTotalsTest,
                           public ::testing::WithParamInterface<std::tuple<db::TransactionParams::Isolation, bool>> {};

TEST_P(MergeBesideAWriter, CountsTheWritersTransactionsOnce)
{
    const auto [isolation, writerCommitsFirst] = GetParam();
    db::Database other;
    other.attach(params);
    db::Transaction writer(other);
    insertTransaction(writer, QDateTime(QDate(2024, 1, 1), QTime(8, 30)), 7.5);
    insertTransaction(writer, QDateTime(QDate(2024, 1, 2), QTime(9, 0)), 12.25);
    insertTransaction(writer, QDateTime(QDate(2024, 3, 8), QTime(9, 0)), 3.0);

    db::TransactionParams mergeParams;
    mergeParams.isolation = isolation;
    db::Transaction merging(database, mergeParams);
    merging.start();
    if (writerCommitsFirst) writer.commit();
    merge(merging);
    merging.commit();
    writer.commit();

    EXPECT_EQ(daytotals::Differences(database), QStringList());
    merge(*tr);
    tr->commit();
    EXPECT_EQ(daytotals::Differences(database), QStringList());
    EXPECT_EQ(daytotals::MostRowsOfADay(database), 1);
}

INSTANTIATE_TEST_SUITE_P(Schema, MergeBesideAWriter,
                         ::testing::Combine(::testing::Values(db::TransactionParams::Isolation::ReadCommitted,
                                                              db::TransactionParams::Isolation::Concurrency),
                                            ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) ==
                                                        db::TransactionParams::Isolation::ReadCommitted
                                                    ? "ReadCommitted"
                                                    : "Snapshot") +
                                    (std::get<1>(info.param) ? "_WriterCommitsFirst" : "_WriterCommitsLast");
                         });

TEST_F(DayTotalsTest, OfTwoMergesAtOnceTheSecondFailsWholeAndChangesNothing)
{
    const int rowsBefore = daytotals::Rows(database);
    ASSERT_GT(daytotals::MostRowsOfADay(database), 1);
    merge(*tr);  // the first, still open

    db::Database other;
    other.attach(params);
    db::TransactionParams noWait;
    noWait.lockTimeout = 0;
    {
        db::Transaction second(other, noWait);
        try {
            merge(second);
            ADD_FAILURE() << "the second merge went through";
        } catch (const db::Error &e) {
            EXPECT_TRUE(e.isLockConflict()) << e.what();
        }
    }
    EXPECT_NO_THROW(MergeTransactionDays(other));  // the program's call: logged only
    EXPECT_EQ(daytotals::Rows(database), rowsBefore);

    tr->commit();
    EXPECT_EQ(daytotals::Differences(database), QStringList());
    EXPECT_EQ(daytotals::MostRowsOfADay(database), 1);
}

// The journal page's first screen, oldest or newest first, is read through
// an index in the page's order instead of sorting the journal.
TEST_F(DayTotalsTest, TheJournalIsReadInTimeOrderThroughAnIndex)
{
    const struct {
        const char *order;
        const char *index;
    } orders[] = {{R"(t."Date" ASC, t."TransId" ASC)", "IX_CardTransaction_DateId"},
                  {R"(t."Date" DESC, t."TransId" DESC)", "IX_CardTransaction_DateIdDesc"}};
    for (const auto &o : orders) {
        for (const char *where : {"1=1", R"(t."Date" >= '2024-01-02' and t."Date" < '2024-01-03')"}) {
            db::Query q(*tr, testsupport::journalSelect(QString::fromLatin1(where), QString::fromLatin1(o.order)));
            const QString plan = q.plan();
            const QRegularExpression navigation(QStringLiteral("\\bT ORDER %1\\b").arg(QString::fromLatin1(o.index)));
            EXPECT_TRUE(plan.contains(navigation)) << qPrintable(plan);
            EXPECT_FALSE(plan.contains(QStringLiteral("SORT"))) << qPrintable(plan);
        }
    }
}

}  // namespace
