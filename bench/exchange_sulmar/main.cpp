// How close a transaction read of the Modbus family comes to the line's own
// speed: whole exchanges (TTerminal::Sync into an embedded database) against
// the simulated terminal paced at the baud rate, and the throughput of the
// check value and the record decoders beside libmodbus on the same frames.
//
// Prints, per run, the wall time, the wire time (every byte both ways at
// 10 bits a byte), the waits the protocol imposes (none for a read of
// replies of known length; a clock write would add one read time-out) and
// wall / (wire + waits); the last line is the worst ratio: "ratio: X".

#include "core/globals.h"
#include "core/schema/schema.h"
#include "platform/base/datetime.h"
#include "platform/base/handover.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/xml/xmltree.h"
#include "terminal/channel.h"
#include "terminal/sulmar/modbus.h"
#include "terminal/sulmar/sulmarrecords.h"
#include "terminal/sulmar/sulmarterminal.h"
#include "terminal/exchangestore.h"
#include "tests/sim/pty/ptyline.h"
#include "tests/sim/sulmar/sulmarsim.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <modbus/modbus.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kPortNo = 9;
constexpr int kAddress = 3;

void Exec(db::Database &database, const QString &sql)
{
    db::Transaction tr(database);
    db::Query q(tr, sql);
    q.exec();
    q.close();
    tr.commit();
}

sim::SulmarTrans Record(uint32_t number)
{
    sim::SulmarTrans r;
    r.number = number;
    const QDateTime begin = QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(60 * number);
    r.timeBegin = uint32_t(datetime::toLocalUnixSeconds(begin));
    r.timeEnd = r.timeBegin + 40;
    const uint8_t card[6] = {0, 0, 0x0A, 0x0B, 0x0C, 0x0D};
    std::copy(card, card + 6, r.card);
    r.fuel = 1;
    r.volume = 2000 + int32_t(number % 500);
    r.pump = 1;
    r.nozzle = 1;
    r.tank = 1;
    r.meterBegin = int32_t(number) * 3000;
    r.meterEnd = r.meterBegin + r.volume;
    r.tankBegin = {0, 15000, 20000, 125, 7450, 10};
    r.tankEnd = {0, 14990, 19990, 125, 7450, 10};
    return r;
}

struct RunResult {
    double wall = 0, wire = 0, waits = 0;
    double ratio() const { return wall / (wire + waits); }
};

// One exchange reading `count` version-2 records at `baud` into a new database.
RunResult RunExchange(int count, int baud)
{
    QTemporaryDir dir;
    SetAppDataDir(dir.path());
    db::Database database;
    const QString path = dir.filePath(QStringLiteral("bench.fdb"));
    schema::CreateDatabase(path, QStringLiteral("SYSDBA"), QString(), db::CreateOptions{8192, false});
    db::ConnectParams params;
    params.dbname = path;
    database.attach(params);
    Exec(database, QStringLiteral(R"(insert into "Azs" ("AzsId", "Name") values (1, 'АЗС'))"));
    Exec(database,
         QStringLiteral(R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
                                     values (2, 1, '00000', 'T', '10002', 3, 1))"));
    Exec(database,
         QStringLiteral(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName", "Price") values (10, 1, 'А-92', 50))"));
    Exec(database,
         QStringLiteral(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight",
                                     "TotalVolume", "MinLevel") values (20, 1, 1, 2, 10, 3000, 50000, 100))"));
    Exec(
        database,
        QStringLiteral(
            R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId") values (30, 2, 1, 1, 20))"));
    Exec(database, QStringLiteral(R"(insert into "Organization" ("OrgId", "Name") values (7, 'К'))"));
    Exec(database,
         QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "Type")
                                     values (100, '00000A0B0C0D', 'И', 7, 1, dateadd(year, 1, current_date), 0))"));
    TTerminalDatabase terminalDb(database);

    sim::SulmarBus bus;
    sim::SulmarTerminalModel &device = bus.terminal(kAddress);
    device.protocol = 2;
    for (int i = 1; i <= count; ++i) device.transactions.append(Record(uint32_t(i)));
    // The simulator paces its own frames: see SulmarBus::setPacing.
    bus.setPacing(baud);
    sim::PtyLine line(bus);
    sim::mapComPort(kPortNo, line.slavePath());
    TComPortChannel channel(kPortNo);
    XmlDocument xml;
    xml.loadFromBytes(QStringLiteral(R"(<terminal><com baudrate="%1"/></terminal>)").arg(baud).toUtf8());
    TSulmarTerminal terminal(2, xml.root(), &channel, &terminalDb);

    QString error;
    TTerminalEvents events;
    events.OnError = [&](TTerminal *, const QString &m) { error = m; };
    terminal.AddEvents(&events);

    // The main thread sleeps in its event loop until the worker is done: a
    // spinning loop would compete with the exchange for the processor.
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    std::thread worker([&] {
        terminal.Sync(false);
        postCall(&loop, [&loop] { loop.quit(); });
    });
    loop.exec();
    worker.join();
    RunResult r;
    r.wall = double(clock.nsecsElapsed()) / 1e9;
    QCoreApplication::sendPostedEvents();
    terminal.RemoveEvents(&events);
    line.waitIdle();
    const qint64 bytes = line.bytesToDevice() + line.bytesFromDevice();
    r.wire = double(bytes) * 10 / baud;
    // A clock write waits out one read time-out for its unexamined reply.
    r.waits = device.clockWrites * terminal.Timings.SerialTimeout / 1000.0;
    db::Transaction tr(database);
    const int stored =
        db::selectAll(tr, QStringLiteral(R"(select count(*) from "CardTransaction")")).first().value(0).toInt();
    tr.commit();
    std::printf("%5d transactions at %6d baud: wall %.3f s, wire %.3f s (%lld bytes), waits %.3f s, ratio %.3f%s\n",
                count, baud, r.wall, r.wire, static_cast<long long>(bytes), r.waits, r.ratio(),
                error.isEmpty() && stored == count
                    ? ""
                    : qPrintable(QStringLiteral("  FAILED: %1 stored, %2").arg(stored).arg(error)));
    if (!error.isEmpty() || stored != count) r.wall = 1e9;  // a failed run must not pass as fast
    return r;
}

// The reply frames of a 1,000-record read, as the terminal sends them.
QList<QByteArray> ReplyFrames()
{
    QList<QByteArray> frames;
    for (uint32_t n = 1; n <= 1000; n += 3) {
        QByteArray payload;
        for (uint32_t i = n; i < n + 3; ++i) payload.append(sim::SulmarBus::encodeV2(Record(i)));
        TModbusPdu pdu;
        pdu.BeginUser(modbus::kReadTransV2);
        pdu.PutRaw(reinterpret_cast<const uint8_t *>(payload.constData()), int(payload.size()));
        pdu.FixLength();
        frames.append(modbus::BuildFrame(kAddress, pdu));
    }
    return frames;
}

template <typename F>
double MegabytesPerSecond(qint64 bytesPerPass, F &&pass)
{
    QElapsedTimer t;
    t.start();
    qint64 bytes = 0;
    while (t.elapsed() < 400) {
        pass();
        bytes += bytesPerPass;
    }
    return double(bytes) / 1e6 / (double(t.nsecsElapsed()) / 1e9);
}

void Throughput()
{
    const QList<QByteArray> frames = ReplyFrames();
    qint64 total = 0;
    for (const QByteArray &f : frames) total += f.size();
    volatile uint32_t sink = 0;

    const double table = MegabytesPerSecond(total, [&] {
        for (const QByteArray &f : frames)
            sink = sink + modbus::Crc16(reinterpret_cast<const uint8_t *>(f.constData()), int(f.size()));
    });
    const double bitwise = MegabytesPerSecond(total, [&] {
        for (const QByteArray &f : frames) {
            uint16_t c = 0xFFFF;
            for (char b : f) c = modbus::UpdateCrc16(c, uint8_t(b));
            sink = sink + c;
        }
    });
    // libmodbus keeps its check value to itself; what it exports that takes
    // one is the raw send, which adds the check value to the frame and
    // writes it out. Written to /dev/null, so one write call per frame is in.
    modbus_t *ctx = modbus_new_rtu("/dev/null", 115200, 'N', 8, 1);
    const int devnull = ::open("/dev/null", O_WRONLY);
    modbus_set_socket(ctx, devnull);
    QList<QByteArray> bodies;
    for (const QByteArray &f : frames) bodies.append(f.left(f.size() - 2));
    const double libmodbus = MegabytesPerSecond(total, [&] {
        for (const QByteArray &b : bodies)
            sink = sink + uint32_t(modbus_send_raw_request(ctx, reinterpret_cast<const uint8_t *>(b.constData()),
                                                           int(b.size())));
    });
    ::close(devnull);
    modbus_free(ctx);
    // The same frames through our own frame building and a write each, for
    // the like-for-like comparison.
    const int devnull2 = ::open("/dev/null", O_WRONLY);
    const double oursWrite = MegabytesPerSecond(total, [&] {
        for (const QByteArray &b : bodies) {
            QByteArray out = b;
            const uint16_t c = modbus::Crc16(reinterpret_cast<const uint8_t *>(out.constData()), int(out.size()));
            out.append(char(c & 0xFF));
            out.append(char(c >> 8));
            sink = sink + uint32_t(::write(devnull2, out.constData(), size_t(out.size())));
        }
    });
    ::close(devnull2);

    const double decode = MegabytesPerSecond(total, [&] {
        for (const QByteArray &f : frames) {
            TModbusPdu reply;
            std::copy(f.begin() + 1, f.end(), reply.Data);
            if (modbus::DecodeReply(kAddress, reply, int(f.size() - 1)) != 0) std::abort();
            reply.GetValue(1);
            reply.GetValue(1);
            for (int i = 0; i < 3; ++i) {
                TTrans T;
                sulmar::ParseTransactionV2(reply, T);
                sink = sink + T.TransNo;
            }
        }
    });
    std::printf("check value over %lld reply frames (%lld bytes):\n", static_cast<long long>(frames.size()),
                static_cast<long long>(total));
    std::printf("  ours, table:                 %8.1f MB/s\n", table);
    std::printf("  ours, bit by bit:            %8.1f MB/s\n", bitwise);
    std::printf("  ours, frame + write:         %8.1f MB/s\n", oursWrite);
    std::printf("  libmodbus raw send (frame + check value + write): %8.1f MB/s\n", libmodbus);
    std::printf("record decoding (frame check + 3 version-2 records a frame): %.1f MB/s, %.0f records/s\n", decode,
                decode * 1e6 / (double(total) / frames.size()) * 3);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Throughput();
    double worst = 0;
    for (const auto &[count, baud] : {std::pair{1000, 115200}, std::pair{100, 9600}})
        worst = std::max(worst, RunExchange(count, baud).ratio());
    std::printf("ratio: %.3f\n", worst);
    return 0;
}
