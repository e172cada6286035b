/*
 * Gives each exchange test a fresh database built from the schema in a temporary folder, seeded
 * with one station, terminal, card and vehicle, and serves the test device over a pseudo-terminal
 * mapped to the fixture's port number. SetUp must run before any helper: Exec, Scalar and
 * StoredNumbers reach that database, and MakeTerminal hands the terminal the channel and terminal
 * database SetUp made. TearDown drops them in the reverse order of their creation.
 */
#include "tests/unit/terminal/exchangefixture.h"

#include "core/globals.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/xml/xmltree.h"
#include "terminal/channel.h"
#include "tests/support/stationseed.h"
#include "tests/support/testdatabase.h"

namespace testterm {

void ExchangeTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    SetAppDataDir(dir.path());
    // Process-wide settings are set again in every SetUp, so a value one test changes does not
    // carry into the next.
    ModemResetTick = 0;
    TTestTerminal::AnswerTimeout = 3000;

    database = std::make_unique<db::Database>();
    CreateSchemaDatabase(*database, dir.filePath(QStringLiteral("exchange.fdb")));
    terminalDb = std::make_unique<TTerminalDatabase>(*database);

    testsupport::StationSeed(QStringLiteral("АЗС Южная"))
        .Terminal({kTerminalId, QStringLiteral("12345"), QStringLiteral("ТРК 1"), QStringLiteral("20212"), 3, 15})
        .Card({QStringLiteral("0A0B0C0D"), QStringLiteral("Иванов"), 0, {}})
        .Vehicle()
        .Write(*database);

    // The gauged tank reads plainly unless a test says otherwise.
    device.Gauges[1] = {1, 0, 1500, 20000, 12, 0.75, 0};

    // LineDevice is virtual, so a derived fixture can serve something else on the line; the line
    // must exist before its slave path is mapped to kPortNo and the channel is opened on that
    // port.
    line = std::make_unique<sim::PtyLine>(LineDevice());
    sim::mapComPort(kPortNo, line->slavePath());
    channel = MakeChannel();
}

void ExchangeTest::TearDown()
{
    // The channel goes before the line it talks over, and the terminal database before the
    // database it wraps.
    channel.reset();
    line.reset();
    terminalDb.reset();
    database.reset();
}

sim::Device &ExchangeTest::LineDevice() { return device; }

std::unique_ptr<TComPortChannel> ExchangeTest::MakeChannel() { return std::make_unique<TComPortChannel>(kPortNo); }

void ExchangeTest::Exec(const QString &sql, const QVariantHash &params) { ExecSql(*database, sql, params); }

QVariant ExchangeTest::Scalar(const QString &sql, const QVariantHash &params)
{
    return ScalarSql(*database, sql, params);
}

QList<int> ExchangeTest::StoredNumbers()
{
    QList<int> numbers;
    // Numbers are narrowed from qint64 to int so they compare directly with Range lists.
    for (qint64 no : StoredTransNumbers(*database, kTerminalId)) numbers << int(no);
    return numbers;
}

std::unique_ptr<TTestTerminal> ExchangeTest::MakeTerminal(const QString &elementXml)
{
    // The document is kept in the fixture, replacing any earlier one, because the terminal is
    // built from its root element.
    xml = std::make_unique<XmlDocument>();
    xml->loadFromBytes(elementXml.toUtf8());
    auto terminal = std::make_unique<TTestTerminal>(kTerminalId, xml->root(), channel.get(), terminalDb.get());
    // The fixture's event log hears every terminal made here; the tests read errors and step names
    // from it.
    terminal->AddEvents(&log.Events);
    return terminal;
}

QString ExchangeTest::RunSync(TTerminal &terminal, bool writeLists) { return RunSyncInWorker(terminal, writeLists); }

}  // namespace testterm
