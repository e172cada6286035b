// What the watch over database calls costs (platform/db/serverwait.h):
// every call handed to a helper thread and back, the rows of a cursor a
// block at a time.
//
// On the embedded engine: the card transactions journal's select of
// 200,000 rows, and the same rows without the page's lookups and order,
// read through the query layer in place and watched (the switch the
// watch's own tests use). Beside a private server
// (`scripts/firebird-server build/bench/server_watch/bench_server_watch`):
// the same selects, the journal read to its end as its page reads it, and
// card transactions stored as an exchange stores them, each unwatched (the
// switch for benchmarks) and watched. Three runs each, alternating; every
// comparison ends with a line "ratio_<what>: X", the median watched run
// over the median unwatched one. Arguments name the comparisons to run
// (select, plain_select, journal, store); none runs them all.

#include "core/schema/schema.h"
#include "platform/base/exception.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/db/serverwait.h"
#include "platform/db/transaction.h"
#include "tests/support/benchdatabase.h"
#include "tests/support/journal.h"
#include "tests/support/stationstore.h"
#include "tests/support/testdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

namespace {

constexpr int kRows = 200000;
constexpr int kRuns = 3;
constexpr int kStoredPerRun = 2000;

double seconds(const QElapsedTimer &timer) { return timer.nsecsElapsed() / 1e9; }

// The journal's rows as they are stored, without the page's lookups and
// order: the engine's share of a row is smallest, the watch's largest.
const QString kPlainSelect = QStringLiteral(R"(select * from "CardTransaction")");

// A select read row by row through the query layer.
double readSelect(db::Database &database, const QString &sql)
{
    db::Transaction tr(database, db::TransactionParams::readOnlySnapshot());
    QElapsedTimer timer;
    timer.start();
    db::Query q(tr, sql);
    q.open();
    int rows = 0;
    while (q.next()) ++rows;
    q.close();
    const double took = seconds(timer);
    if (rows != kRows) throw Exception(QStringLiteral("%1 rows read of %2").arg(rows).arg(kRows));
    return took;
}

// The journal read to its end as its page reads it (a data set reading on
// demand, as after Ctrl+End).
double readJournal(db::Database &database)
{
    db::Transaction tr(database, db::TransactionParams::readOnlySnapshot());
    QElapsedTimer timer;
    timer.start();
    db::DataSet journal(tr);
    journal.setSelectSql(testsupport::journalSelect());
    journal.setFetchMode(db::DataSet::FetchMode::OnDemand);
    journal.open();
    journal.fetchAll();
    const double took = seconds(timer);
    if (journal.rowCount() != kRows)
        throw Exception(QStringLiteral("%1 rows read of %2").arg(journal.rowCount()).arg(kRows));
    return took;
}

double median(std::array<double, kRuns> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs[kRuns / 2];
}

// The comparisons named on the command line, all when none is.
QStringList chosen;

bool isChosen(const char *name) { return chosen.isEmpty() || chosen.contains(QLatin1String(name)); }

// Runs `what` unwatched and watched in turn, kRuns times each; prints every
// run and the ratio of the medians.
void compare(const char *name, const std::function<void(bool)> &watch, const std::function<double()> &what)
{
    if (!isChosen(name)) return;
    std::array<double, kRuns> plain{}, watched{};
    for (int run = 0; run < kRuns; ++run) {
        watch(false);
        plain[size_t(run)] = what();
        watch(true);
        watched[size_t(run)] = what();
        std::printf("%s, run %d: unwatched %.3f s, watched %.3f s\n", name, run + 1, plain[size_t(run)],
                    watched[size_t(run)]);
        std::fflush(stdout);
    }
    std::printf("ratio_%s: %.3f\n", name, median(watched) / median(plain));
}

void onEmbeddedEngine()
{
    const QString path = testsupport::besideProgram(QStringLiteral("bench_server_watch.fdb"));
    testsupport::makeJournalDatabaseOnce(path, kRows);
    db::Database database;
    database.attach(testsupport::embeddedAt(path));
    compare("select", db::setWatchLocalCalls, [&] { return readSelect(database, testsupport::journalSelect()); });
    compare("plain_select", db::setWatchLocalCalls, [&] { return readSelect(database, kPlainSelect); });
    db::setWatchLocalCalls(false);
}

void onServer(const QTemporaryDir &dir)
{
    const auto watchServer = [](bool on) { db::setWatchServerCalls(on); };
    if (isChosen("select") || isChosen("plain_select") || isChosen("journal")) {
        const db::ConnectParams params = testdb::Location(dir.filePath(QStringLiteral("journal.fdb")));
        std::printf("making the journal of %d card transactions on the server...\n", kRows);
        std::fflush(stdout);
        schema::CreateDatabase(params.dbname, params.user, params.password, db::CreateOptions{8192, false});
        db::Database database;
        database.attach(params);
        {
            db::Transaction tr(database);
            testsupport::seedJournalDictionaries(tr);
            testsupport::seedJournal(tr, kRows);
            tr.commit();
        }
        compare("select", watchServer, [&] { return readSelect(database, testsupport::journalSelect()); });
        compare("plain_select", watchServer, [&] { return readSelect(database, kPlainSelect); });
        compare("journal", watchServer, [&] { return readJournal(database); });
    }
    const db::ConnectParams params = testdb::Location(dir.filePath(QStringLiteral("store.fdb")));
    schema::CreateDatabase(params.dbname, params.user, params.password, db::CreateOptions{8192, false});
    db::Database database;
    database.attach(params);
    db::Transaction tr(database);
    const testsupport::Station station = testsupport::buildStation(tr);
    testsupport::Store store(tr);
    int next = 1;
    compare("store", watchServer, [&] {
        const double took = store.run(station, station.pumps, next, next + kStoredPerRun - 1,
                                      QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        next += kStoredPerRun;
        return took;
    });
    if (store.stored() != next - 1)
        throw Exception(QStringLiteral("%1 of %2 transactions stored").arg(store.stored()).arg(next - 1));
    db::setWatchServerCalls(true);
}

}  // namespace

int main(int argc, char *argv[])
{
    // The watch covers the main thread's calls, as in the program.
    QCoreApplication app(argc, argv);
    chosen = app.arguments().mid(1);
    const QString server = testdb::Server();
    std::printf("database: %s\n", server.isEmpty() ? "embedded" : qPrintable(QStringLiteral("server ") + server));
    try {
        if (server.isEmpty()) {
            onEmbeddedEngine();
        } else {
            const QTemporaryDir dir;
            if (!dir.isValid()) throw Exception(QStringLiteral("no temporary folder"));
            onServer(dir);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_server_watch: %s\n", e.what());
        return 1;
    }
    return 0;
}
