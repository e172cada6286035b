// The rows of a cursor whose calls are watched come from the helper thread a
// block at a time. To the caller the cursor must read as one read row by row:
// every row in order however the blocks fall, a failing row failing when it
// is asked for and not before, nothing read ahead surviving the cursor's
// close or its transaction's end, a data set holding only the rows it asked
// for, and a cursor declared for update locking no row ahead of the caller
// (a server's client library reads such a cursor a row at a time too, and a
// cursor only `with lock` ahead in its batches). Each case runs watched and in place (on the test server every
// call is watched anyway).

#include "dbfixture.h"

#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/db/serverwait.h"

#include <vector>

using namespace db;

namespace {

constexpr long kArithmetic = 335544321;  // isc_arith_except
constexpr int kStations = 1000;

// Stations 0..kStations-1, named after their number.
class ReadAhead : public DbTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        db::setWatchLocalCalls(GetParam());
        DbTest::SetUp();
        SeedStations(database, 0, kStations);
    }
    void TearDown() override { db::setWatchLocalCalls(false); }

    // The numbers of the rows the query gives until its end or `most`.
    static std::vector<int> readNumbers(Query &q, int most = kStations + 1)
    {
        std::vector<int> numbers;
        while (int(numbers.size()) < most && q.next()) {
            EXPECT_EQ(q.record().asString("Name"), QStringLiteral("Станция %1").arg(q.record().asInteger("AzsId")));
            numbers.push_back(q.record().asInteger("AzsId"));
        }
        return numbers;
    }

    static std::vector<int> upTo(int count)
    {
        std::vector<int> numbers(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) numbers[size_t(i)] = i;
        return numbers;
    }
};

TEST_P(ReadAhead, EveryRowComesInOrderWhereverTheBlocksEnd)
{
    // Around the first blocks' bounds (64, then 128 more, then 256 more).
    for (const int count : {0, 1, 63, 64, 65, 191, 192, 193, 449, kStations}) {
        SCOPED_TRACE(count);
        Transaction tr(database);
        Query q(tr, QStringLiteral(R"(select "AzsId", "Name" from "Azs" where "AzsId" < :n order by "AzsId")"));
        q.setParam(QStringLiteral("n"), count);
        q.open();
        EXPECT_EQ(readNumbers(q), upTo(count));
        // The end stays the end.
        EXPECT_FALSE(q.next());
        EXPECT_FALSE(q.next());
        EXPECT_FALSE(q.hasRow());
    }
}

TEST_P(ReadAhead, ARowThatFailsFailsWhenItIsAskedFor)
{
    // Read through the key's index, so that each row's value is computed
    // as the row is fetched.
    for (const int failing : {0, 1, 63, 64, 100, 700}) {
        SCOPED_TRACE(failing);
        Transaction tr(database);
        Query q(tr,
                QStringLiteral(R"(select "AzsId", "Name", 100 / ("AzsId" - cast(:k as integer)) as "Share" from "Azs"
                                      order by "AzsId")"));
        q.setParam(QStringLiteral("k"), failing);
        q.open();
        // The rows before it come, in order, and then it fails: not one
        // read ahead earlier, nor later.
        int read = 0;
        QList<long> codes;
        try {
            while (q.next()) {
                ASSERT_EQ(q.record().asInteger("AzsId"), read);
                ++read;
            }
            ADD_FAILURE() << "no failure after " << read << " rows";
        } catch (const Error &e) {
            codes = e.codes();
        }
        EXPECT_EQ(read, failing);
        EXPECT_TRUE(codes.contains(kArithmetic)) << codes.size();
    }
}

TEST_P(ReadAhead, NothingReadAheadOutlivesTheCursorOrItsTransaction)
{
    const QString sql = QStringLiteral(R"(select "AzsId", "Name" from "Azs" order by "AzsId")");
    {
        // Closed after a few rows and opened again: from the first row on.
        Transaction tr(database);
        Query q(tr, sql);
        q.open();
        EXPECT_EQ(readNumbers(q, 10), upTo(10));
        q.close();
        EXPECT_FALSE(q.isOpen());
        EXPECT_THROW(q.next(), Error);
        q.open();
        EXPECT_EQ(readNumbers(q), upTo(kStations));
    }
    const struct {
        const char *name;
        void (Transaction::*end)();
        bool goesOn;
    } ends[] = {
        {"commit", &Transaction::commit, false},
        {"rollback", &Transaction::rollback, false},
        {"retaining commit", &Transaction::commitRetaining, true},
        {"retaining rollback", &Transaction::rollbackRetaining, true},
    };
    for (const auto &end : ends) {
        SCOPED_TRACE(end.name);
        Transaction tr(database);
        Query q(tr, sql);
        q.open();
        EXPECT_EQ(readNumbers(q, 10), upTo(10));
        (tr.*end.end)();
        if (end.goesOn) {
            std::vector<int> rest = readNumbers(q);
            EXPECT_EQ(rest.size(), size_t(kStations - 10));
            EXPECT_EQ(rest.empty() ? -1 : rest.front(), 10);
        } else {
            QString message;
            try {
                q.next();
            } catch (const Error &e) {
                message = e.message();
            }
            EXPECT_EQ(message, QStringLiteral("Query was closed by the end of its transaction"));
            EXPECT_FALSE(q.isOpen());
        }
    }
}

TEST_P(ReadAhead, ADataSetHoldsOnlyTheRowsItAskedFor)
{
    Transaction tr(database);
    DataSet stations(tr);
    stations.setSelectSql(R"(select "AzsId", "Name" from "Azs" order by "AzsId")");
    stations.setFetchMode(DataSet::FetchMode::OnDemand);
    stations.setFetchBlock(10);
    stations.open();
    EXPECT_EQ(stations.rowCount(), 10);
    EXPECT_EQ(stations.rowsRead(), 10);
    EXPECT_TRUE(stations.canFetchMore());
    EXPECT_EQ(stations.fetchMore(5), 5);
    EXPECT_EQ(stations.rowCount(), 15);
    stations.fetchAll();
    ASSERT_EQ(stations.rowCount(), kStations);
    EXPECT_EQ(stations.rowsRead(), kStations);
    EXPECT_FALSE(stations.canFetchMore());
    for (int row = 0; row < kStations; ++row) ASSERT_EQ(stations.row(row).asInteger("AzsId"), row);
}

TEST_P(ReadAhead, ACursorForUpdateLocksNoRowAheadOfTheCaller)
{
    Transaction tr(database);
    Query q(tr, QStringLiteral(R"(select "AzsId", "Name" from "Azs" order by "AzsId" for update with lock)"));
    q.open();
    EXPECT_EQ(readNumbers(q, 1), upTo(1));
    // Another workstation: the row read is locked, the next one is not.
    Database other;
    other.attach(params);
    TransactionParams noWait;
    noWait.lockTimeout = 0;
    const auto tryUpdate = [&](int id) {
        Transaction theirs(other, noWait);
        Query update(theirs, QStringLiteral(R"(update "Azs" set "Owner" = 'другой' where "AzsId" = :id)"));
        update.setParam(QStringLiteral("id"), id);
        try {
            update.exec();
        } catch (const Error &e) {
            theirs.rollback();
            return e.codes();
        }
        theirs.rollback();
        return QList<long>();
    };
    EXPECT_FALSE(tryUpdate(0).isEmpty());
    EXPECT_EQ(tryUpdate(1), QList<long>());
    EXPECT_EQ(readNumbers(q, 1), std::vector<int>{1});
    EXPECT_FALSE(tryUpdate(1).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Both, ReadAhead, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Watched" : "InPlace"; });

}  // namespace
