// The program against a Firebird server that stops answering (SIGSTOP, not
// gone) at a random moment: of an automatic synchronisation that stores a
// terminal's transactions, or of the start-up that attaches and loads the
// first page. SIGTERM then ends it with status 0 within 5 s, whatever the
// main thread waits on in the database. Once the server goes on (SIGCONT)
// nothing is stored twice, and a clean run stores every transaction once.
//
// Runs beside the private server of scripts/firebird-server, which names
// its process; skipped without one. The program is started by
// posix_spawn() (tests/support/spawnedprogram.h), since the test makes database calls of
// its own. The suite runs a few moments per
// case; FUELCARDS_SERVERSTOP_RUNS runs more (scripts/server-stop-signals).

#include "platform/db/database.h"
#include "platform/ini/inifile.h"
#include "shell/datadir.h"
#include "tests/gui/process/processprobe.h"
#include "tests/gui/process/simterminal.h"
#include "tests/support/spawnedprogram.h"
#include "tests/server/stoppedserver.h"
#include "tests/support/stationseed.h"
#include "tests/support/testdatabase.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <optional>

namespace {

constexpr int kTerminalId = 5;
constexpr int kPortNo = 7;
constexpr int kBaud = 9600;
constexpr int kPerRun = 15;
// An end: status 0 within this long of the signal.
constexpr int kEndLimitMs = 5000;

int Runs() { return processprobe::RunsAsked("FUELCARDS_SERVERSTOP_RUNS", 2); }

class ServerStop : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = pid_t(qEnvironmentVariableIntValue("FUELCARDS_TEST_SERVER_PID"));
        if (testdb::Server().isEmpty() || server_ <= 0)
            GTEST_SKIP() << "no private Firebird server (run under scripts/firebird-server)";
        ASSERT_TRUE(tmp_.isValid());
        data_ = tmp_.filePath(QStringLiteral("data"));
        PrepareDataDir(data_, QStringLiteral(SOURCE_DIR "/data"));
        location_ = testdb::Location(tmp_.filePath(QStringLiteral("server.fdb")));
        db::Database database;
        CreateSchemaDatabase(database, tmp_.filePath(QStringLiteral("server.fdb")));
        database.detach();
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    void Seed(const simterminal::Terminal *terminal)
    {
        db::Database database;
        database.attach(location_);
        testsupport::StationSeed seed(QStringLiteral("АЗС Северная"));
        if (terminal)
            seed.Terminal({kTerminalId, QString::fromLatin1(terminal->serial()), QStringLiteral("ТРК 1"),
                           QString::fromLatin1(terminal->pid()), terminal->netAdr(), 3});
        seed.Card({QStringLiteral("00000A0B0C0D"), QStringLiteral("Иванов"), 0, QStringLiteral("1234")})
            .Write(database);
        database.detach();
        QFile devices(data_ + QStringLiteral("/devices.xml"));
        ASSERT_TRUE(devices.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString items = terminal ? QStringLiteral("<item id=\"%1\" conn=\"COM%2\"><com baudrate=\"%3\"/></item>")
                                             .arg(kTerminalId)
                                             .arg(kPortNo)
                                             .arg(kBaud)
                                       : QString();
        devices.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<devices><terminals><items>%1"
                                     "</items></terminals></devices>\n")
                          .arg(items)
                          .toUtf8());
    }

    // config.ini: the database on the server; with a line, the automatic
    // synchronisation at start-up and the port's trace.
    void Configure(const QString &device)
    {
        IniFile config(data_ + QStringLiteral("/config.ini"));
        config.writeString(QStringLiteral("database"), QStringLiteral("dbname"), location_.dbname);
        config.writeString(QStringLiteral("database"), QStringLiteral("username"), location_.user);
        config.writeString(QStringLiteral("database"), QStringLiteral("password"), location_.password);
        config.writeBool(QStringLiteral("sync"), QStringLiteral("enabled"), !device.isEmpty());
        config.writeInteger(QStringLiteral("sync"), QStringLiteral("period"), 60);
        config.writeInteger(QStringLiteral("custom"), QStringLiteral("debug"), 1);
        if (!device.isEmpty())
            config.writeString(QStringLiteral("ports"), QStringLiteral("com%1").arg(kPortNo), device);
        config.save();
    }

    QByteArray Trace() const
    {
        QFile f(data_ + QStringLiteral("/logs/port%1.log").arg(kPortNo));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QMap<int, int> Stored() const
    {
        db::Database database;
        database.attach(location_);
        QMap<int, int> counts;
        for (const qint64 no : StoredTransNumbers(database, kTerminalId)) ++counts[int(no)];
        database.detach();
        return counts;
    }

    std::unique_ptr<SpawnedProgram> Start()
    {
        auto program = std::make_unique<SpawnedProgram>(
            QStringLiteral(PROGRAM), QStringList{QStringLiteral("--data"), data_}, SpawnSetup{env_, {}});
        EXPECT_TRUE(program->started());
        return program;
    }

    // SIGTERM: the end within the limit with status 0; how long it took.
    // Counts the ends that cancelled a call waiting for the server, by what
    // the program logged of it.
    int End(SpawnedProgram &program)
    {
        const int endMs = program.endWithin(kEndLimitMs);
        const QByteArray stderrText = program.standardError();
        if (stderrText.contains("A call to the database server")) ++cancelledEnds_;
        const std::string errors = stderrText.right(3000).toStdString();
        if (qEnvironmentVariableIsSet("FUELCARDS_SERVERSTOP_VERBOSE")) std::cout << errors << "\n";
        EXPECT_GE(endMs, 0) << "still running " << kEndLimitMs << " ms after the signal\n" << errors;
        EXPECT_TRUE(program.exitedNormally()) << errors;
        EXPECT_EQ(program.exitCode(), 0) << errors;
        return endMs;
    }

    int cancelledEnds_ = 0;
    pid_t server_ = 0;
    QTemporaryDir tmp_;
    QString data_;
    db::ConnectParams location_;
    QProcessEnvironment env_ = QProcessEnvironment::systemEnvironment();
};

TEST_F(ServerStop, DuringStoringEndsWithinFiveSecondsAndStoresEverythingOnceAfterwards)
{
    simterminal::Terminal terminal(false);
    Seed(&terminal);
    QRandomGenerator *random = QRandomGenerator::global();
    int maxEndMs = 0;
    for (int run = 0; run < Runs(); ++run) {
        terminal.add(kPerRun);
        // The server stops at a random moment of the exchange, and the
        // signal comes a random while later.
        const int stopMs = int(random->bounded(3000));
        const int signalMs = int(random->bounded(2500));
        SCOPED_TRACE(testing::Message() << "run " << run << ": server stopped " << stopMs
                                        << " ms into the exchange, signal " << signalMs << " ms later");
        Configure(terminal.newLine(sim::FaultRelay::Fault::None, -1));
        const auto program = Start();
        const QDeadlineTimer talking(120000);
        while (!terminal.talkedTo() && !talking.hasExpired() && program->running()) QThread::msleep(5);
        ASSERT_TRUE(terminal.talkedTo()) << program->standardError().toStdString();
        QThread::msleep(ulong(stopMs));
        {
            const StoppedServer stopped(server_);
            QThread::msleep(ulong(signalMs));
            maxEndMs = std::max(maxEndMs, End(*program));
        }
        if (HasFailure()) return;
        for (auto [no, count] : Stored().asKeyValueRange()) EXPECT_EQ(count, 1) << "transaction " << no;
    }
    std::cout << "ends that cancelled a wait for the server: " << cancelledEnds_ << " of " << Runs()
              << "; slowest end after the signal: " << maxEndMs << " ms\n";

    // A clean run: the exchange to its end, then the end.
    Configure(terminal.newLine(sim::FaultRelay::Fault::None, -1));
    const QByteArray closed = QByteArray("COM") + QByteArray::number(kPortNo) + " \xE7\xE0\xEA\xF0\xFB\xF2";
    const qsizetype closedBefore = Trace().count(closed);
    const auto program = Start();
    const QDeadlineTimer over(300000);
    QElapsedTimer still;
    qsizetype size = -1;
    while (!over.hasExpired() && program->running()) {
        const QByteArray trace = Trace();
        if (trace.size() != size) {
            size = trace.size();
            still.start();
        } else if (trace.count(closed) > closedBefore && still.elapsed() > 3000) {
            break;
        }
        QThread::msleep(50);
    }
    ASSERT_TRUE(program->running()) << program->standardError().toStdString();
    End(*program);
    const QMap<int, int> stored = Stored();
    EXPECT_EQ(stored.size(), terminal.last());
    for (int no = 1; no <= terminal.last(); ++no) EXPECT_EQ(stored.value(no), 1) << "transaction " << no;
}

TEST_F(ServerStop, DuringStartUpAndPageLoadingEndsWithinFiveSeconds)
{
    Seed(nullptr);
    Configure(QString());
    const auto cards = [this] {
        db::Database database;
        database.attach(location_);
        return ScalarSql(database, QStringLiteral(R"(select count(*) from "Card")")).toInt();
    };
    const int seeded = cards();
    QRandomGenerator *random = QRandomGenerator::global();
    int maxEndMs = 0;
    for (int run = 0; run < Runs(); ++run) {
        // From the attach through the login to the first page's rows; the
        // first run stops the server before the start, so that the attach
        // itself waits, past the time the wait is shown.
        const bool beforeStart = run == 0;
        const int stopMs = beforeStart ? 0 : int(random->bounded(1500));
        const int signalMs = beforeStart ? 3000 : int(random->bounded(2500));
        SCOPED_TRACE(testing::Message() << "run " << run << ": server stopped " << stopMs
                                        << " ms after the start, signal " << signalMs << " ms later");
        std::optional<StoppedServer> stopped;
        if (beforeStart) stopped.emplace(server_);
        const auto program = Start();
        QThread::msleep(ulong(stopMs));
        if (!program->running()) FAIL() << program->standardError().toStdString();
        if (!stopped) stopped.emplace(server_);
        QThread::msleep(ulong(signalMs));
        maxEndMs = std::max(maxEndMs, End(*program));
        stopped.reset();
        if (HasFailure()) return;
    }
    std::cout << "ends that cancelled a wait for the server: " << cancelledEnds_ << " of " << Runs()
              << "; slowest end after the signal: " << maxEndMs << " ms\n";
    // The server serves on, with what it had.
    EXPECT_EQ(cards(), seeded);
}

}  // namespace
