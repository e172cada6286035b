// SIGTERM at a random moment of an automatic synchronisation, with a relay
// between the program and the simulated terminal that cuts the line at a
// random byte, falls silent, sends garbage or flips bits: the program ends
// with status 0 within 5 s of the signal, every time. Then a clean run
// stores every transaction of the terminal exactly once. Both terminal
// families, offscreen and, when Xvfb is there, on an X display.
//
// The suite runs a few moments per case; FUELCARDS_SYNCSIGNAL_RUNS runs
// more (scripts/sync-signals runs twenty of each).

#include "platform/db/database.h"
#include "platform/ini/inifile.h"
#include "shell/datadir.h"
#include "tests/gui/process/processprobe.h"
#include "tests/gui/process/simterminal.h"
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
#include <iostream>
#include <memory>

namespace {

using simterminal::Terminal;

constexpr int kTerminalId = 5;
constexpr int kPortNo = 7;
constexpr int kBaud = 9600;
// Transactions the terminal holds anew before each run: enough that the
// exchange lasts a second or two on the paced line.
constexpr int kPerRun = 15;
// The signal comes this long at most after the exchange's first byte.
constexpr int kSignalSpreadMs = 3000;
// What an end must keep to: status 0 within this long of the signal.
constexpr int kEndLimitMs = 5000;

int Runs() { return processprobe::RunsAsked("FUELCARDS_SYNCSIGNAL_RUNS", 2); }

struct Case {
    const char *name;
    bool kivar;
    bool x11;
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class SyncSignal : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        if (GetParam().x11) {
            x_ = std::make_unique<processprobe::XServer>();
            if (x_->display().isEmpty()) GTEST_SKIP() << "no Xvfb to run an X display";
            env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env_.insert(QStringLiteral("DISPLAY"), x_->display());
        } else {
            env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        ASSERT_TRUE(tmp_.isValid());
        data_ = tmp_.filePath(QStringLiteral("data"));
        PrepareDataDir(data_, QStringLiteral(SOURCE_DIR "/data"));
    }

    void Seed(const Terminal &terminal)
    {
        db::Database database;
        db::ConnectParams params;
        params.dbname = data_ + QStringLiteral("/db.fdb");
        database.attach(params);
        // Active, reading its gauge.
        testsupport::StationSeed(QStringLiteral("АЗС Северная"))
            .Terminal({kTerminalId, QString::fromLatin1(terminal.serial()), QStringLiteral("ТРК 1"),
                       QString::fromLatin1(terminal.pid()), terminal.netAdr(), 3})
            .Card({QStringLiteral("00000A0B0C0D"), QStringLiteral("Иванов"), 0, QStringLiteral("1234")})
            .Write(database);
        database.detach();
        QFile devices(data_ + QStringLiteral("/devices.xml"));
        ASSERT_TRUE(devices.open(QIODevice::WriteOnly | QIODevice::Truncate));
        devices.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<devices><terminals><items>"
                                     "<item id=\"%1\" conn=\"COM%2\"><com baudrate=\"%3\"/></item>"
                                     "</items></terminals></devices>\n")
                          .arg(kTerminalId)
                          .arg(kPortNo)
                          .arg(kBaud)
                          .toUtf8());
    }

    // config.ini: the automatic synchronisation at start-up, the port's
    // trace, COM<n> on the line.
    void Configure(const QString &device)
    {
        IniFile config(data_ + QStringLiteral("/config.ini"));
        config.writeBool(QStringLiteral("sync"), QStringLiteral("enabled"), true);
        config.writeInteger(QStringLiteral("sync"), QStringLiteral("period"), 60);
        config.writeInteger(QStringLiteral("custom"), QStringLiteral("debug"), 1);
        config.writeString(QStringLiteral("ports"), QStringLiteral("com%1").arg(kPortNo), device);
        config.save();
    }

    QByteArray Trace() const
    {
        QFile f(data_ + QStringLiteral("/logs/port%1.log").arg(kPortNo));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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

    std::unique_ptr<processprobe::XServer> x_;
    QProcessEnvironment env_ = QProcessEnvironment::systemEnvironment();
    QTemporaryDir tmp_;
    QString data_;
};

// What the program wrote to its error output that only a crash or a use of
// a freed object writes.
void ExpectNoTraceOfAFreedObject(const QString &errors)
{
    for (const char *sign : {"device not open", "destroying locked mutex", "QThread: Destroyed while thread"})
        EXPECT_FALSE(errors.contains(QLatin1String(sign))) << errors.toStdString();
}

TEST_P(SyncSignal, EndsWithinFiveSecondsAndLosesOrDoublesNothing)
{
    const Case &c = GetParam();
    Terminal terminal(c.kivar);
    Seed(terminal);
    QRandomGenerator *random = QRandomGenerator::global();
    using Fault = sim::FaultRelay::Fault;
    // Bytes of one run's exchange on a clean line, roughly.
    const int64_t exchangeBytes = c.kivar ? 3500 : 1600;
    const int runs = Runs();
    int maxEndMs = 0;
    int duringExchange = 0;
    const QByteArray opened = QByteArray("COM") + QByteArray::number(kPortNo) + " \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE5\xED";
    const QByteArray closed = QByteArray("COM") + QByteArray::number(kPortNo) + " \xE7\xE0\xEA\xF0\xFB\xF2";
    for (int run = 0; run < runs; ++run) {
        terminal.add(kPerRun);
        // A cut, silence, garbage or flipped bits at a random byte, or a
        // clean line; the signal at a random moment of the run.
        const int kind = int(random->bounded(5));
        const int64_t at = 1 + random->bounded(int(exchangeBytes));
        const Fault fault = kind == 1   ? Fault::Silence
                            : kind == 2 ? Fault::Garbage
                            : kind == 3 ? Fault::BitFlip
                                        : Fault::None;
        const int64_t cutAt = kind == 0 ? at : 0;
        const int delayMs = int(random->bounded(kSignalSpreadMs));
        static const char *const kinds[] = {"cut", "silence", "garbage", "bit flips", "clean line"};
        SCOPED_TRACE(testing::Message() << "run " << run << ": " << kinds[kind] << " at byte " << at << ", signal "
                                        << delayMs << " ms into the exchange");
        Configure(terminal.newLine(fault, at));

        const QByteArray before = Trace();
        QProcess program;
        program.setProcessEnvironment(env_);
        program.start(QStringLiteral(PROGRAM), {QStringLiteral("--data"), data_});
        ASSERT_TRUE(program.waitForStarted(30000));
        // The automatic run has begun once the terminal hears from it.
        const QDeadlineTimer talking(120000);
        while (!terminal.talkedTo() && !talking.hasExpired() && program.state() == QProcess::Running)
            QThread::msleep(5);
        ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
        ASSERT_TRUE(terminal.talkedTo());
        if (cutAt > 0) terminal.cutAfter(cutAt);
        QThread::msleep(ulong(delayMs));
        ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();

        // The line still open: the signal came during the exchange.
        const QByteArray atSignal = Trace();
        if (atSignal.count(opened) - before.count(opened) > atSignal.count(closed) - before.count(closed))
            ++duringExchange;
        const int endMs = processprobe::EndWithin(program, kEndLimitMs);
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        ASSERT_GE(endMs, 0) << "still running " << kEndLimitMs << " ms after the signal\n" << errors.toStdString();
        maxEndMs = std::max(maxEndMs, endMs);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
        ExpectNoTraceOfAFreedObject(errors);
        // Stored or not, never twice.
        for (auto [no, count] : Stored().asKeyValueRange()) EXPECT_EQ(count, 1) << "transaction " << no;
    }
    std::cout << "signals during an exchange: " << duringExchange << " of " << runs
              << "; slowest end after the signal: " << maxEndMs << " ms\n";

    // A clean run: the program runs its exchange to its end, then is ended.
    Configure(terminal.newLine(Fault::None, -1));
    const qsizetype traceBefore = Trace().size();
    const qsizetype closedBefore = Trace().count(closed);
    QProcess program;
    program.setProcessEnvironment(env_);
    program.start(QStringLiteral(PROGRAM), {QStringLiteral("--data"), data_});
    ASSERT_TRUE(program.waitForStarted(30000));
    // Over once the line was closed and the trace stays still: an attempt
    // that failed would be followed at once by the next one.
    const QDeadlineTimer over(300000);
    QElapsedTimer still;
    qsizetype size = -1;
    while (!over.hasExpired() && program.state() == QProcess::Running) {
        const QByteArray trace = Trace();
        if (trace.size() != size) {
            size = trace.size();
            still.start();
        } else if (trace.count(closed) > closedBefore && still.elapsed() > 3000) {
            break;
        }
        QThread::msleep(50);
    }
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    ASSERT_FALSE(over.hasExpired());
    ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(kEndLimitMs));
    EXPECT_EQ(program.exitCode(), 0);
    const QMap<int, int> stored = Stored();
    // What went wrong in the clean run, if anything: its error lines.
    QStringList errorLines;
    for (const QByteArray &line : Trace().mid(traceBefore).split('\n'))
        if (line.contains("]  e ")) errorLines << QString::fromLatin1(line.trimmed());
    EXPECT_EQ(stored.size(), terminal.last()) << errorLines.join(u'\n').toStdString();
    for (int no = 1; no <= terminal.last(); ++no) EXPECT_EQ(stored.value(no), 1) << "transaction " << no;
}

INSTANTIATE_TEST_SUITE_P(Families, SyncSignal,
                         ::testing::Values(Case{"SulmarOffscreen", false, false}, Case{"KivarOffscreen", true, false},
                                           Case{"SulmarX11", false, true}, Case{"KivarX11", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
