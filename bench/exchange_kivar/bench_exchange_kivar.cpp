// Reads transactions from the simulated terminal pacing its bytes at the
// line's baud rate, and compares the wall time of the reading with what the
// line itself needs: the wire time of the bytes moved (10 bits a byte) plus
// the pauses the protocol imposes (one after each purge before a request).
// The last line is the worst ratio of the runs: "ratio: X".

#include "core/globals.h"
#include "core/schema/schema.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/xml/xmltree.h"
#include "terminal/channel.h"
#include "terminal/kivar/kivarterminal.h"
#include "terminal/exchangestore.h"
#include "tests/sim/kivar/kivarsim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr int kPortNo = 11;
constexpr int kNetAdr = 1;

// Only the reading step of an exchange, on a terminal already identified.
class BenchTerminal : public TKivarTerminal_v212 {
public:
    using TKivarTerminal_v212::TKivarTerminal_v212;
    void Prepare()
    {
        SetState(StateRunning);
        LastTransNo = 0;
        Connect();
    }
    void Read() { ReadTransactions(1); }
    void Done()
    {
        Finish();
        ClearTransactions();
        SetState(StateIdle);
    }
};

void exec(db::Database &database, const QString &sql)
{
    db::Transaction tr(database);
    db::Query q(tr, sql);
    q.exec();
    q.close();
    tr.commit();
}

// Runs `work` in a worker thread while this thread handles the messages the
// terminal sends to the main thread.
template <typename F>
void inWorker(F work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    QCoreApplication::sendPostedEvents();
}

double run(TTerminalDatabase &terminalDb, int terminalId, int count, int baud)
{
    sim::KivarSim device(kNetAdr, 212);
    for (int no = 1; no <= count; ++no) {
        TTrans t;
        t.TransNo = uint32_t(no);
        t.CardNo = QStringLiteral("00000A0B0C0D");
        t.Volume = 20;
        t.PumpNo = 1;
        t.NozzleNo = 1;
        t.DateBegin = QDateTime(QDate(2026, 3, 1), QTime(8, 0)).addSecs(60 * no);
        t.DateEnd = t.DateBegin.addSecs(60);
        t.TankBegin = {1, 1, 1500, 20000, 12.5, 0.745, 10};
        t.TankEnd = {1, 1, 1490, 19980, 12.5, 0.745, 10};
        device.addTransaction(t);
    }
    sim::PtyLine line(device);
    sim::mapComPort(kPortNo, line.slavePath());
    device.startPolling([&line](const QByteArray &b) { line.inject(b); }, 50);
    TComPortChannel channel(kPortNo);
    channel.Settings.BaudRate = baud;
    channel.Open();
    XmlDocument config;
    config.loadFromBytes("<terminal/>");
    BenchTerminal terminal(terminalId, config.root(), &channel, &terminalDb);

    inWorker([&] { terminal.Prepare(); });
    line.setPacing(baud);
    const qint64 bytesBefore = line.bytesToDevice() + line.bytesFromDevice();
    const int rangesBefore = device.requests(kivar::SubRecordRange);
    QElapsedTimer wall;
    wall.start();
    inWorker([&] { terminal.Read(); });
    const double wallSec = wall.nsecsElapsed() / 1e9;
    const qint64 bytes = line.bytesToDevice() + line.bytesFromDevice() - bytesBefore;
    const int ranges = device.requests(kivar::SubRecordRange) - rangesBefore;
    line.setPacing(0);
    inWorker([&] { terminal.Done(); });
    device.stopPolling();
    channel.Close();

    const double wireSec = bytes * 10.0 / baud;
    const double waitSec = ranges * KivarTimings().PurgePause / 1000.0;
    const double ratio = wallSec / (wireSec + waitSec);
    std::printf(
        "%d transactions at %d baud: wall %.3f s, wire %.3f s (%lld bytes), imposed waits %.3f s "
        "(%d pauses), ratio %.3f\n",
        count, baud, wallSec, wireSec, static_cast<long long>(bytes), waitSec, ranges, ratio);
    std::fflush(stdout);
    return ratio;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SetAppDataDir(dir.path());
    const QString path = dir.filePath(QStringLiteral("bench.fdb"));
    schema::CreateDatabase(path, QStringLiteral("SYSDBA"), QString(), db::CreateOptions{8192, false});
    db::Database database;
    db::ConnectParams params;
    params.dbname = path;
    database.attach(params);
    // One terminal (at its own station) for each run, so that each reads
    // from its first number.
    for (const char *id : {"1", "2"}) {
        exec(database,
             QStringLiteral(R"(insert into "Azs" ("AzsId", "Name") values (%1, 'АЗС'))").arg(QLatin1String(id)));
        exec(database,
             QStringLiteral(
                 R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
                                         values (1%1, %1, '00000', 'ТРК', '20212', 1, 1))")
                 .arg(QLatin1String(id)));
    }
    TTerminalDatabase terminalDb(database);

    double worst = 0;
    worst = std::max(worst, run(terminalDb, 11, 1000, 115200));
    worst = std::max(worst, run(terminalDb, 12, 100, 9600));
    std::printf("ratio: %.3f\n", worst);
    return 0;
}
