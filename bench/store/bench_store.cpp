// Stores 10,000 card transactions through "Terminal_Add_Transaction" the
// way the exchange saves them: batches of 50 per database transaction,
// each transaction with its card lookup and one procedure call, into a
// database made from the schema in a temporary folder: on the embedded
// engine, or through the Firebird server that FUELCARDS_TEST_SERVER names
// (run it as `scripts/firebird-server build/bench/store/bench_store` to
// measure a private local server).
//
// It runs twice. First on a file with forced writes, as the program's own
// database: every commit then waits for the disk, so that figure mostly
// measures the disk. Then on a throw-away file without them, as the tests
// use, which measures the schema, the access layer and the engine; its
// figure is the last line: "transactions_per_second: N". Between them a
// round of late records into one tank: "backdated_ratio: X", the time of
// transactions dated before all the tank holds over that of as many stored
// in date order.

#include "core/schema/schema.h"
#include "platform/base/exception.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "tests/support/stationstore.h"
#include "tests/support/testdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

using testsupport::buildStation;
using testsupport::Station;
using testsupport::Store;

constexpr int kTransactions = 10000;

struct Database {
    explicit Database(bool forcedWrites)
    {
        if (!dir.isValid()) throw Exception(QStringLiteral("no temporary folder"));
        const db::ConnectParams params = testdb::Location(dir.filePath(QStringLiteral("bench.fdb")));
        schema::CreateDatabase(params.dbname, params.user, params.password, db::CreateOptions{8192, forcedWrites});
        database.attach(params);
    }
    QTemporaryDir dir;
    db::Database database;
};

// Transactions per second on a fresh database; throws on any failure.
double measure(bool forcedWrites)
{
    Database db(forcedWrites);
    db::Transaction tr(db.database);
    const Station station = buildStation(tr);
    Store store(tr);
    const double seconds =
        store.run(station, station.pumps, 1, kTransactions, QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    const int stored = store.stored();
    if (stored != kTransactions)
        throw Exception(QStringLiteral("%1 of %2 transactions stored").arg(stored).arg(kTransactions));
    std::printf("forced writes %s: %d transactions in %.3f s, batches of %d\n", forcedWrites ? "on" : "off", stored,
                seconds, testsupport::kStoreBatch);
    return kTransactions / seconds;
}

// Late records: half the transactions stored in date order into one tank,
// then the other half, every one dated before all of the first, into the
// same tank, as a terminal that was offline delivers its batch. The time of
// the late half over the time of the first.
double measureBackdated()
{
    constexpr int kHalf = kTransactions / 2;
    Database db(false);
    db::Transaction tr(db.database);
    const Station station = buildStation(tr);
    const QVector<int> oneTank{station.pumps[0]};
    Store store(tr);
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    const double inOrder = store.run(station, oneTank, kHalf + 1, kTransactions, start);
    // Numbered after the first half (the terminal's counter goes on), dated
    // before it.
    const double late = store.run(station, oneTank, kTransactions + 1, kTransactions + kHalf,
                                  start.addSecs(-qint64(kTransactions + kHalf + 1) * 300));
    const int stored = store.stored();
    if (stored != kTransactions)
        throw Exception(QStringLiteral("%1 of %2 transactions stored").arg(stored).arg(kTransactions));
    std::printf("one tank: %d in date order in %.3f s, %d dated before them in %.3f s\n", kHalf, inOrder, kHalf, late);
    return late / inOrder;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString server = testdb::Server();
    std::printf("database: %s\n", server.isEmpty() ? "embedded" : qPrintable(QStringLiteral("server ") + server));
    try {
        const double withFlush = measure(true);
        std::printf("transactions_per_second_forced_writes: %ld\n", std::lround(withFlush));
        std::printf("backdated_ratio: %.2f\n", measureBackdated());
        const double withoutFlush = measure(false);
        std::printf("transactions_per_second: %ld\n", std::lround(withoutFlush));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_store: %s\n", e.what());
        return 1;
    }
    return 0;
}
