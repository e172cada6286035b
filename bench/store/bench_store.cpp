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
#include "tests/support/testdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kTransactions = 10000;
constexpr int kBatch = 50;
constexpr int kCards = 200;

struct Station {
    int terminal = 0;
    QVector<int> pumps;
};

Station buildStation(db::Transaction &tr)
{
    auto next = [&] { return int(db::genId(tr, QStringLiteral("GEN_Id"))); };
    Station s;
    const int azs = next();
    db::executeProcedure(tr, QStringLiteral("Azs_IU"), {azs, QStringLiteral("АЗС"), QString()});
    s.terminal = next();
    db::Query term(
        tr,
        QStringLiteral(R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
                                         values (:id, :azs, '00000', 'Терминал', '10001', 1, 3))"));
    term.setParam(QStringLiteral("id"), s.terminal);
    term.setParam(QStringLiteral("azs"), azs);
    term.exec();
    QVector<int> orgs;
    db::Query org(tr, QStringLiteral(R"(insert into "Organization" ("OrgId", "Name") values (:id, :name))"));
    for (int i = 0; i < 5; ++i) {
        orgs << next();
        org.setParam(QStringLiteral("id"), orgs.last());
        org.setParam(QStringLiteral("name"), QStringLiteral("Организация %1").arg(i));
        org.exec();
    }
    for (int f = 0; f < 2; ++f) {
        const int fuel = next();
        db::executeProcedure(tr, QStringLiteral("Fuel_IU"),
                             {fuel, 92 + f, QStringLiteral("А-%1").arg(92 + f), 30.0 + f});
        db::executeProcedure(tr, QStringLiteral("FuelPriceByOrg_U"), {orgs[f], fuel, 28.5});
        const int tank = next();
        db::executeProcedure(tr, QStringLiteral("Tank_IU"),
                             {tank, f + 1, azs, s.terminal, fuel, 3000.0, 50000.0, 100.0});
        for (int n = 1; n <= 2; ++n) {
            s.pumps << next();
            db::executeProcedure(tr, QStringLiteral("Pump_IU"), {s.pumps.last(), s.terminal, f + 1, n, tank});
        }
    }
    db::Query card(
        tr, QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "OperId", "Expire")
                                         values (gen_id(GEN_Card_Id, 1), :no, :owner, :org, 1, 0, '2100-01-01'))"));
    for (int i = 0; i < kCards; ++i) {
        card.setParam(QStringLiteral("no"), QStringLiteral("00-00-00-00-%1").arg(i, 2, 16, QLatin1Char('0')).toUpper());
        card.setParam(QStringLiteral("owner"), QStringLiteral("Водитель %1").arg(i));
        card.setParam(QStringLiteral("org"), orgs[i % orgs.size()]);
        card.exec();
    }
    tr.commit();
    return s;
}

// The statements an exchange's save runs per transaction, on one database.
struct Store {
    explicit Store(db::Transaction &tr)
        : tr(tr),
          findCard(
              tr,
              QStringLiteral(
                  R"(select "CardId" as id, "CardNo", "Owner", "Type", "Enabled", "Pin", "Expire" from "Card" where "CardNo" = :no)")),
          store(
              tr,
              QStringLiteral(
                  R"(execute procedure "Terminal_Add_Transaction"(:"TerminalId", :"TerminalTransNo", :"CardNo", :"PumpId",
                 :"TankId", :"FuelId", :"Operation", :"Volume", :"AutoType", :"Auto", :"CurLimit", :"CurRest",
                 :"DateBegin", :"DateEnd", :"CounterBegin", :"CounterEnd",
                 :"TankStatusBegin", :"LevelBegin", :"VolumeBegin", :"TemperatureBegin", :"DensityBegin", :"WaterLevelBegin",
                 :"TankStatusEnd", :"LevelEnd", :"VolumeEnd", :"TemperatureEnd", :"DensityEnd", :"WaterLevelEnd"))"))
    {}

    // Stores the transactions numbered first..last, the one numbered n
    // dated start + n * 5 minutes, through the given pumps in turn, in
    // batches; the seconds it took.
    double run(const Station &station, const QVector<int> &pumps, int first, int last, const QDateTime &start)
    {
        QElapsedTimer timer;
        timer.start();
        for (int no = first; no <= last; ++no) {
            // Every 25th card number is one the database does not know.
            const QString cardNo =
                no % 25 == 0 ? QStringLiteral("FF-FF-FF-FF-FF-FF")
                             : QStringLiteral("00-00-00-00-%1").arg(no % kCards, 2, 16, QLatin1Char('0')).toUpper();
            findCard.setParam(QStringLiteral("no"), cardNo);
            findCard.open();
            const bool known = findCard.next();
            findCard.close();

            const double volume = 5.0 + (no % 37) * 1.25;
            const QDateTime begin = start.addSecs(qint64(no) * 300);
            store.setParam(QStringLiteral("TerminalId"), station.terminal);
            store.setParam(QStringLiteral("TerminalTransNo"), no);
            store.setParam(QStringLiteral("CardNo"), cardNo);
            store.setParam(QStringLiteral("PumpId"), pumps[no % pumps.size()]);
            store.setParam(QStringLiteral("TankId"), QVariant());
            store.setParam(QStringLiteral("FuelId"), QVariant());
            store.setParam(QStringLiteral("Operation"), 0);
            store.setParam(QStringLiteral("Volume"), volume);
            store.setParam(QStringLiteral("AutoType"), 0);
            store.setParam(QStringLiteral("Auto"), QString());
            store.setParam(QStringLiteral("CurLimit"), known ? 999999.99 : 0.0);
            store.setParam(QStringLiteral("CurRest"), known ? 999999.99 - volume : 0.0);
            store.setParam(QStringLiteral("DateBegin"), begin);
            store.setParam(QStringLiteral("DateEnd"), begin.addSecs(90));
            store.setParam(QStringLiteral("CounterBegin"), counter);
            counter += volume;
            store.setParam(QStringLiteral("CounterEnd"), counter);
            store.setParam(QStringLiteral("TankStatusBegin"), 0);
            store.setParam(QStringLiteral("LevelBegin"), 2000.0);
            store.setParam(QStringLiteral("VolumeBegin"), 30000.0);
            store.setParam(QStringLiteral("TemperatureBegin"), 12.5);
            store.setParam(QStringLiteral("DensityBegin"), 0.7455);
            store.setParam(QStringLiteral("WaterLevelBegin"), 0.0);
            store.setParam(QStringLiteral("TankStatusEnd"), 0);
            store.setParam(QStringLiteral("LevelEnd"), 1999.0);
            store.setParam(QStringLiteral("VolumeEnd"), 30000.0 - volume);
            store.setParam(QStringLiteral("TemperatureEnd"), 12.5);
            store.setParam(QStringLiteral("DensityEnd"), 0.7455);
            store.setParam(QStringLiteral("WaterLevelEnd"), 0.0);
            store.exec();
            if (no % kBatch == 0) tr.commit();
        }
        tr.commit();
        return timer.nsecsElapsed() / 1e9;
    }

    int stored()
    {
        db::Query check(tr, QStringLiteral(R"(select count(*) from "CardTransaction")"));
        check.exec();
        const int n = check.record().value(0).toInt();
        tr.commit();
        return n;
    }

    db::Transaction &tr;
    db::Query findCard, store;
    double counter = 0;
};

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
                seconds, kBatch);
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
