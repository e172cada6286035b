/*
 * Fixture behind the exchange tests. Each test gets a temporary folder that holds the application
 * data, the channel trace logs and a database built from the schema. That database is seeded with
 * one station, terminals 5 and 6 at addresses 5 and 6, and one card. The simulated bus's device at
 * address 5 is reached over a pseudo-terminal mapped to COM port 7, which TComPortChannel opens by
 * number. Terminals are built from XML elements that the fixture keeps alive. AddDeviceTrans fills
 * a simulated device with transactions of the seeded card.
 */
#include "tests/unit/sulmar/sulmarexchange.h"

#include "core/globals.h"
#include "platform/base/datetime.h"
#include "tests/support/stationseed.h"
#include "tests/support/testdatabase.h"

namespace sulmartest {

void SulmarExchangeTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    SetAppDataDir(dir.path());
    // Set before any channel is created, so trace files land in the temporary folder.
    TComPortChannel::SetLogFolder(dir.path() + QLatin1Char('/'));
    ModemResetTick = 0;

    database = std::make_unique<db::Database>();
    CreateSchemaDatabase(*database, dir.filePath(QStringLiteral("sulmar.fdb")));
    terminalDb = std::make_unique<TTerminalDatabase>(*database);

    // Terminal 6 shares the line at address 6.
    testsupport::StationSeed(QStringLiteral("АЗС Северная"))
        .Terminal(
            {kTerminalId, QStringLiteral("1234"), QStringLiteral("Колонка 1"), QStringLiteral("10002"), kAddress, 15})
        .Terminal({6, QStringLiteral("00000"), QStringLiteral("Колонка 2"), QStringLiteral("10001"), 6, 1})
        .Card({QStringLiteral("00000A0B0C0D"), QStringLiteral("Техника"), 1, QStringLiteral("4321")})
        .Write(*database);

    // Serial 1234 and protocol 2 match the seeded row for terminal 5; tests override them before
    // running a sync.
    device = &bus.terminal(kAddress);
    device->serialNo = 1234;
    device->protocol = 2;
    device->gauges[1] = {0, 15005, 21000, -55, 7450, 25};  // a working gauge
    NewLine();
    channel = std::make_unique<TComPortChannel>(kPortNo);
}

void SulmarExchangeTest::TearDown()
{
    // Teardown runs in reverse order of creation: the channel goes before the line, and terminalDb
    // before the database it wraps. Globals that tests change are put back to their defaults.
    channel.reset();
    line.reset();
    terminalDb.reset();
    database.reset();
    DebugMode = false;
    ModemTimings() = TModemTimings{};
}

void SulmarExchangeTest::NewLine()
{
    // The old line is destroyed before the new one is built, so two lines never serve the bus at
    // once.
    line.reset();
    line = std::make_unique<sim::PtyLine>(bus);
    sim::mapComPort(kPortNo, line->slavePath());
}

void SulmarExchangeTest::Exec(const QString &sql, const QVariantHash &params) { ExecSql(*database, sql, params); }

QVariant SulmarExchangeTest::Scalar(const QString &sql, const QVariantHash &params)
{
    return ScalarSql(*database, sql, params);
}

QList<qint64> SulmarExchangeTest::StoredNumbers(int terminalId) { return StoredTransNumbers(*database, terminalId); }

std::unique_ptr<TSulmarTerminal> SulmarExchangeTest::MakeTerminal(int terminalId, TComPortChannel *link,
                                                                  const QString &elementXml, TTerminalDatabase *desk)
{
    // The terminal gets a raw pointer to the element, so the document is stored in the fixture to
    // outlive the terminal.
    xml.push_back(std::make_unique<XmlDocument>());
    xml.back()->loadFromBytes(elementXml.toUtf8());
    auto terminal = std::make_unique<TSulmarTerminal>(terminalId, xml.back()->root(), link ? link : channel.get(),
                                                      desk ? desk : terminalDb.get());
    // The read time-outs stay: a loaded machine must never turn a slow
    // answer into a retry that the tests would count.
    terminal->Timings.RetryPause = 20;
    terminal->AddEvents(&log.Events);
    return terminal;
}

QString SulmarExchangeTest::RunSync(TTerminal &terminal, bool writeLists, const std::function<void()> &tick)
{
    return RunSyncInWorker(terminal, writeLists, tick);
}

sim::SulmarTrans &SulmarExchangeTest::AddDeviceTrans(sim::SulmarTerminalModel &t, int32_t hundredths)
{
    sim::SulmarTrans &r = t.addTransaction();
    r.kind = 0;
    // Start times count minutes by record number from 08:00: record 3 starts at 08:03 and ends 45
    // seconds later.
    const QDateTime begin = QDateTime(QDate(2026, 3, 10), QTime(8, 0)).addSecs(60 * (r.number % 100000));
    r.timeBegin = uint32_t(datetime::toLocalUnixSeconds(begin));
    r.timeEnd = r.timeBegin + 45;
    const uint8_t card[6] = {0x00, 0x00, 0x0A, 0x0B, 0x0C, 0x0D};
    std::copy(card, card + 6, r.card);
    r.fuel = 1;
    r.volume = hundredths;
    r.pump = 1;
    r.nozzle = 1;
    r.tank = 1;
    // Meter readings are in hundredths. Record 2 with 1001 starts at 100020 and ends at 101021,
    // that is 1000.20 and 1010.21.
    r.meterBegin = 100000 + int32_t(r.number) * 10;
    r.meterEnd = r.meterBegin + hundredths;
    r.tankBegin = {0, 15000, 20000, 125, 7450, 10};
    r.tankEnd = {0, 14990, 19990, 125, 7450, 10};
    return r;
}

}  // namespace sulmartest
