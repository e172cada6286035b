// The program ended at a random moment by SIGTERM or by kill -9, from its
// automatic run's first byte to the simulated GSM modem on: through the
// hang-up of a call it found up (every second start finds one that another
// program left), the set-up, the dial and the call; with a modem that takes
// AT&D2 and with one that keeps its call whatever DTR does. No call is left
// up where the program could end it: SIGTERM sends the escape and ATH0
// within the end's five seconds, and a kill's closed port ends the call
// through DTR when the modem took AT&D2. A call that does stay up (a kill,
// a modem deaf to DTR) the next start hangs up before it dials. No start
// resets the modem; a last clean run, which finds a call up, connects
// within a few seconds of its first byte and stores every transaction
// exactly once.
//
// The suite runs a few moments per case; FUELCARDS_MODEMSIGNAL_RUNS runs
// more (scripts/modem-signals).

#include "platform/db/database.h"
#include "platform/ini/inifile.h"
#include "shell/datadir.h"
#include "tests/gui/process/processprobe.h"
#include "tests/gui/process/simterminal.h"
#include "tests/sim/modem/modem.h"
#include "tests/support/stationseed.h"
#include "tests/support/testdatabase.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>

namespace {

constexpr int kTerminalId = 5;
constexpr int kPortNo = 8;
const QString kTel = QStringLiteral("5551234");
// Transactions the terminal holds anew before each run: the call lasts a
// few seconds on the paced line, longer than the signal's spread.
constexpr int kPerRun = 30;
// The signal comes this long at most after the first byte, and later by
// the time a call found up takes to hang up.
constexpr int kSignalSpreadMs = 1500;
constexpr int kFoundCallMs = 3500;
// What an end must keep to: status 0 within this long of SIGTERM.
constexpr int kEndLimitMs = 5000;
// From a start's first byte to the modem to its connect, a call left up
// included.
constexpr int kConnectLimitMs = 8000;
// The modem's guard time around "+++", as a real one's (S12 = 50).
constexpr int kModemGuardMs = 1000;

int Runs() { return processprobe::RunsAsked("FUELCARDS_MODEMSIGNAL_RUNS", 2); }

bool WaitUntil(const std::function<bool()> &cond, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!cond()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(5);
    }
    return true;
}

struct Case {
    const char *name;
    int signal;
    bool dtrRefused;  // the modem knows no AT&D and keeps its call when DTR falls
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class ModemSignal : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        data_ = tmp_.filePath(QStringLiteral("data"));
        PrepareDataDir(data_, QStringLiteral(SOURCE_DIR "/data"));
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        db::Database database;
        db::ConnectParams params;
        params.dbname = data_ + QStringLiteral("/db.fdb");
        database.attach(params);
        testsupport::StationSeed(QStringLiteral("АЗС Северная"))
            .Terminal({kTerminalId, QString::fromLatin1(terminal_.serial()), QStringLiteral("ТРК 1"),
                       QString::fromLatin1(terminal_.pid()), terminal_.netAdr(), 1})
            .Card({QStringLiteral("00000A0B0C0D"), QStringLiteral("Иванов"), 0, QStringLiteral("1234")})
            .Write(database);
        database.detach();
        QFile devices(data_ + QStringLiteral("/devices.xml"));
        ASSERT_TRUE(devices.open(QIODevice::WriteOnly | QIODevice::Truncate));
        devices.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<devices><terminals><items>"
                                     "<item id=\"%1\" conn=\"modem\"><modem tel=\"%2\"/></item></items></terminals>"
                                     "<modem enabled=\"-1\" conn=\"COM%3\" cusd=\"\"><com baudrate=\"%4\"/></modem>"
                                     "</devices>\n")
                          .arg(kTerminalId)
                          .arg(kTel)
                          .arg(kPortNo)
                          .arg(simterminal::kBaud)
                          .toUtf8());

        modem_.addDevice(kTel, terminal_.device());
        modem_.setEscapeGuard(kModemGuardMs);
        modem_.refuseDtrMode(GetParam().dtrRefused);
        line_ = std::make_unique<sim::PtyLine>(modem_);

        // The automatic synchronisation at start-up, the port's trace, COM<n>
        // on the modem's line.
        IniFile config(data_ + QStringLiteral("/config.ini"));
        config.writeBool(QStringLiteral("sync"), QStringLiteral("enabled"), true);
        config.writeInteger(QStringLiteral("sync"), QStringLiteral("period"), 60);
        config.writeInteger(QStringLiteral("custom"), QStringLiteral("debug"), 1);
        config.writeString(QStringLiteral("ports"), QStringLiteral("com%1").arg(kPortNo), line_->slavePath());
        config.save();
    }

    void TearDown() override { line_.reset(); }

    // Starts the program and waits for its automatic run's first byte to
    // the modem (its first command, which a modem still in a call takes for
    // data). False when none came.
    bool Start(QProcess &program)
    {
        const qint64 bytes = line_->bytesToDevice();
        program.setProcessEnvironment(env_);
        program.start(QStringLiteral(PROGRAM), {QStringLiteral("--data"), data_});
        if (!program.waitForStarted(30000)) return false;
        return WaitUntil([&] { return line_->bytesToDevice() > bytes || program.state() != QProcess::Running; },
                         120000) &&
               program.state() == QProcess::Running;
    }

    // Stored transaction numbers with how often each is stored.
    QMap<int, int> Stored() const
    {
        db::Database database;
        db::ConnectParams params;
        params.dbname = data_ + QStringLiteral("/db.fdb");
        database.attach(params);
        QMap<int, int> counts;
        for (const qint64 no : StoredTransNumbers(database, kTerminalId)) ++counts[int(no)];
        database.detach();
        return counts;
    }

    QProcessEnvironment env_ = QProcessEnvironment::systemEnvironment();
    QTemporaryDir tmp_;
    QString data_;
    simterminal::Terminal terminal_{false};
    sim::Modem modem_;
    std::unique_ptr<sim::PtyLine> line_;
};

TEST_P(ModemSignal, NoCallLeftUpAndTheNextStartConnectsAtOnce)
{
    const Case &c = GetParam();
    QRandomGenerator *random = QRandomGenerator::global();
    const int runs = Runs();
    int maxConnectMs = 0, maxEndMs = 0, connected = 0, duringCall = 0, leftUp = 0;
    for (int run = 0; run < runs; ++run) {
        terminal_.add(kPerRun);
        // Every second start finds a call another program left up, unless a
        // kill has just left one.
        if (run % 2 == 1 && !modem_.connected()) modem_.startCall(kTel);
        const bool foundCall = modem_.connected();
        // From the first byte on: through the hang-up of a call found up,
        // the set-up, the dial and the call.
        const int delayMs = int(random->bounded(kSignalSpreadMs + (foundCall ? kFoundCallMs : 0)));
        SCOPED_TRACE(testing::Message() << "run " << run << (foundCall ? ", a call found up" : "") << ": signal "
                                        << delayMs << " ms after the first byte");
        const int falls = modem_.dtrFalls(), connects = modem_.connects();

        QProcess program;
        ASSERT_TRUE(Start(program)) << program.readAllStandardError().toStdString();
        QElapsedTimer clock;
        clock.start();
        int connectMs = -1;
        while (clock.elapsed() < delayMs) {
            if (connectMs < 0 && modem_.connects() > connects) connectMs = int(clock.elapsed());
            QThread::msleep(2);
        }
        if (connectMs >= 0) {
            ++connected;
            maxConnectMs = std::max(maxConnectMs, connectMs);
        }
        ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();

        const bool callUp = modem_.connected();
        const bool ownCall = modem_.connects() > connects;
        if (callUp) ++duringCall;
        const int hangUps = modem_.hangUps();
        if (c.signal == SIGTERM) {
            const int endMs = processprobe::EndWithin(program, kEndLimitMs);
            const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
            ASSERT_GE(endMs, 0) << "still running " << kEndLimitMs << " ms after the signal\n" << errors.toStdString();
            maxEndMs = std::max(maxEndMs, endMs);
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
            EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
            // Ended by the program's own hang-up, not by DTR.
            if (callUp) {
                EXPECT_GT(modem_.hangUps(), hangUps);
            }
        } else {
            ASSERT_EQ(::kill(pid_t(program.processId()), c.signal), 0);
            ASSERT_TRUE(program.waitForFinished(30000));
        }
        // The system closed the program's port, if nothing else did.
        ASSERT_TRUE(WaitUntil([&] { return modem_.dtrFalls() > falls; }, 10000));
        // Only a killed program's call on a modem deaf to DTR stays up, for
        // the next start to hang up. A found call the kill met may be gone
        // already: its hang-up may have been on its way.
        const bool mustStay = c.signal == SIGKILL && c.dtrRefused && callUp;
        if (mustStay && ownCall) {
            EXPECT_TRUE(modem_.connected());
        } else if (!mustStay) {
            EXPECT_FALSE(modem_.connected());
        }
        if (modem_.connected()) ++leftUp;
        EXPECT_EQ(modem_.resets(), 0);
        for (auto [no, count] : Stored().asKeyValueRange()) EXPECT_EQ(count, 1) << "transaction " << no;
    }
    std::cout << "signals during a call: " << duringCall << " of " << runs << "; calls left up: " << leftUp
              << "; connected before the signal: " << connected << ", the slowest " << maxConnectMs
              << " ms after the first byte; slowest end after SIGTERM: " << maxEndMs << " ms\n";

    // A clean run that finds a call up: it hangs that up, connects, reads
    // everything, hangs up, and is ended.
    if (!modem_.connected()) modem_.startCall(kTel);
    QProcess program;
    const int connects = modem_.connects();
    ASSERT_TRUE(Start(program)) << program.readAllStandardError().toStdString();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(WaitUntil([&] { return modem_.connects() > connects; }, kConnectLimitMs))
        << "no connect within " << kConnectLimitMs << " ms of the first byte\n"
        << program.readAllStandardError().toStdString();
    std::cout << "the clean run connected " << clock.elapsed() << " ms after its first byte\n";
    ASSERT_TRUE(WaitUntil([&] { return !modem_.connected() || program.state() != QProcess::Running; }, 300000));
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    ASSERT_GE(processprobe::EndWithin(program, kEndLimitMs), 0);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(modem_.resets(), 0);
    EXPECT_FALSE(modem_.connected());
    const QMap<int, int> stored = Stored();
    EXPECT_EQ(stored.size(), terminal_.last());
    for (int no = 1; no <= terminal_.last(); ++no) EXPECT_EQ(stored.value(no), 1) << "transaction " << no;
}

INSTANTIATE_TEST_SUITE_P(Ends, ModemSignal,
                         ::testing::Values(Case{"SigtermDtrTaken", SIGTERM, false},
                                           Case{"SigtermDtrRefused", SIGTERM, true},
                                           Case{"KillDtrTaken", SIGKILL, false}, Case{"KillDtrRefused", SIGKILL, true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
