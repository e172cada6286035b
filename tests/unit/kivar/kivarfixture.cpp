/*
 * Builds and drives whole Kivar exchanges for the tests. SetUp shortens the timings and records
 * the terminal's error and info texts. Start creates a schema database in the temporary folder,
 * seeds one station with one terminal and card, and creates the simulator; Reconnect then gives it
 * a fresh pseudo-terminal line, direct or through the simulated modem, with a matching channel.
 * MakeTerminal picks the terminal class by pid, and Sync runs one exchange and returns the errors
 * it raised. Start must come first, since everything else uses its database, simulator and
 * channel.
 */
#include "tests/unit/kivar/kivarfixture.h"

#include "core/globals.h"
#include "tests/support/exchangerun.h"
#include "tests/support/stationseed.h"
#include "tests/support/testdatabase.h"

namespace kivartest {

void KivarExchange::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    SetAppDataDir(dir.path());
    // Waits that only bound failures stay generous; the pause after each
    // purge is what the line needs, not what the tests need.
    KivarTimings() = TKivarTimings();
    KivarTimings().PurgePause = 1;
    KivarTimings().ReadyDeadline = 20000;
    ModemTimings().ResetSettle = 0;
    ModemTimings().EscapeWait = 300;
    ModemTimings().EscapeGuard = 20;
    ModemTimings().EscapeRetryPause = 10;
    ModemTimings().AfterEscapePause = 10;
    ModemResetTick = 0;
    modem.setEscapeGuard(0);
    events.OnError = [this](TTerminal *, const QString &m) { errors << m; };
    events.OnInfo = [this](TTerminal *, const QString &m) {
        infos << m;
        // This info text is what lets the serial poll condition in Reconnect start polling when
        // pollWhenHostWaits is set.
        if (m == QStringLiteral("-ожидание готовности")) hostWaits = true;
    };
}

void KivarExchange::TearDown()
{
    // The polling callbacks hold a raw pointer to the line, so polling stops before the line is
    // freed.
    if (sim) sim->stopPolling();
    // Channel goes before the line it talks over, and terminalDb before the database it was built
    // on.
    channel.reset();
    line.reset();
    terminalDb.reset();
    database.reset();
    // A trace a test asked for went to its own folder, which goes with it.
    TComPortChannel::SetLogFolder({});
}

void KivarExchange::Start(const Kind &s)
{
    kind = s;
    database = std::make_unique<db::Database>();
    CreateSchemaDatabase(*database, dir.filePath(QStringLiteral("kivar.fdb")));
    terminalDb = std::make_unique<TTerminalDatabase>(*database);

    testsupport::StationSeed(QStringLiteral("АЗС Северная"))
        .Terminal(
            {kTerminalId, QStringLiteral("12345678"), QStringLiteral("ТРК 1"), QString::number(s.pid), kNetAdr, 31})
        .Card({kCardNo, QStringLiteral("Иванов"), 0, QStringLiteral("1234")})
        .Write(*database);

    // The simulator takes the version part of the pid, for example 20212 % 10000 = 212.
    sim = std::make_unique<sim::KivarSim>(kNetAdr, s.pid % 10000);
    sim->setGauge(0, {0, 0, 150, 7450, 10000, 15000});  // the working gauge of tank 1
    Reconnect();
}

void KivarExchange::Reconnect()
{
    // The old polling callback and channel still point at the old line, so both go before it is
    // replaced.
    sim->stopPolling();
    channel.reset();
    line = std::make_unique<sim::PtyLine>(kind.modem ? static_cast<sim::Device &>(modem) : *sim);
    sim::mapComPort(kPortNo, line->slavePath());
    sim::PtyLine *l = line.get();
    if (kind.modem) {
        modem.addDevice(kTel, *sim);
        // In a call the modem passes the terminal's polls as they are.
        sim->startPolling([l](const QByteArray &b) { l->inject(b); }, 5,
                          [this, l] { return modem.inDataMode() && !l->programTalking(); });
        xml = std::make_unique<XmlDocument>();
        xml->loadFromBytes(
            QStringLiteral("<modem conn=\"COM%1\"><com baudrate=\"115200\"/></modem>").arg(kPortNo).toUtf8());
        channel = std::make_unique<TModemChannel>(xml->root());
    } else {
        // Each fresh line waits for its own host message before polling.
        hostWaits = false;
        sim->startPolling([l](const QByteArray &b) { l->inject(b); }, 5,
                          [this, l] { return (!pollWhenHostWaits || hostWaits) && !l->programTalking(); });
        channel = std::make_unique<TComPortChannel>(kPortNo);
    }
}

std::unique_ptr<TKivarTerminal> KivarExchange::MakeTerminal(TTerminalDatabase *desk)
{
    TTerminalDatabase *on = desk ? desk : terminalDb.get();
    auto config = std::make_unique<XmlDocument>();
    config->loadFromBytes(kind.modem ? QStringLiteral("<terminal><modem tel=\"%1\"/></terminal>").arg(kTel).toUtf8()
                                     : QByteArray("<terminal><com baudrate=\"115200\"/></terminal>"));
    std::unique_ptr<TKivarTerminal> terminal;
    // Only pid 20105 gets the 1.05 class; every other pid gets the 2.12 one.
    if (kind.pid == 20105)
        terminal = std::make_unique<TKivarTerminal_v105>(kTerminalId, config->root(), channel.get(), on);
    else
        terminal = std::make_unique<TKivarTerminal_v212>(kTerminalId, config->root(), channel.get(), on);
    terminal->AddEvents(&events);
    return terminal;
}

void KivarExchange::RunSync(TKivarTerminal &terminal, bool writeLists)
{
    // An empty text means no exception left the worker thread.
    const QString escaped = RunSyncInWorker(terminal, writeLists);
    ASSERT_TRUE(escaped.isEmpty()) << escaped.toStdString();
}

QStringList KivarExchange::Sync(bool writeLists)
{
    errors.clear();
    infos.clear();
    auto terminal = MakeTerminal();
    RunSync(*terminal, writeLists);
    // The events object outlives the terminal, so it is detached before the terminal is destroyed
    // on return.
    terminal->RemoveEvents(&events);
    return errors;
}

void KivarExchange::Exec(const QString &sql, const QVariantHash &params) { ExecSql(*database, sql, params); }

QVariant KivarExchange::Scalar(const QString &sql, const QVariantHash &params)
{
    return ScalarSql(*database, sql, params);
}

QList<int> KivarExchange::StoredNumbers()
{
    QList<int> numbers;
    for (qint64 no : StoredTransNumbers(*database, kTerminalId)) numbers << int(no);
    return numbers;
}

TTrans KivarExchange::Trans(int no, double volume)
{
    TTrans t;
    t.TransNo = uint32_t(no);
    t.CardNo = kCardNo;
    t.Volume = volume;
    t.PumpNo = 1;
    t.NozzleNo = 1;
    // Each number gets its own minute, for example no 3 begins 08:03 and ends 08:04.
    t.DateBegin = QDateTime(QDate(2026, 3, 10), QTime(8, 0)).addSecs(60 * no);
    t.DateEnd = t.DateBegin.addSecs(60);
    // Counters follow from number and volume, for example no 2 with volume 12 runs from 1024 to
    // 1036.
    t.CounterBegin = 1000 + no * volume;
    t.CounterEnd = t.CounterBegin + volume;
    t.TankBegin = {1, 0, 1500.5, 20000, 12.5, 0.745, 10};
    t.TankEnd = {1, 0, 1490.0, 19990, 12.4, 0.7451, 10};
    t.Auto = QStringLiteral("123");
    t.AutoType = 1;
    return t;
}

}  // namespace kivartest
