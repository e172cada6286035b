// A termination signal at any moment of a first start (while the data
// folder is filled and the database made, at the login, in the main loop)
// ends the program with status 0, and leaves either no db.fdb or a whole
// one. Offscreen and, when Xvfb is there, on an X display, whose
// connection runs a thread of its own from the application's start.
//
// The suite runs a few moments per platform; FUELCARDS_FIRSTSTART_RUNS
// runs more (scripts/first-start-signals runs twenty of each).

#include "core/schema/schema.h"
#include "platform/db/database.h"
#include "tests/gui/process/processprobe.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <memory>

namespace {

// The main thread of the program blocks the termination signals first
// thing: a signal sent before that would end it by the default action,
// which no program can prevent.
bool SignalsBlocked(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigBlk:")) {
            bool ok = false;
            const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask & (1ULL << (SIGTERM - 1)));
        }
    return false;
}

struct Platform {
    const char *name;
    bool x11;
};
void PrintTo(const Platform &p, std::ostream *os) { *os << p.name; }

int Runs() { return processprobe::RunsAsked("FUELCARDS_FIRSTSTART_RUNS", 3); }

class FirstStartSignal : public ::testing::TestWithParam<Platform> {};

TEST_P(FirstStartSignal, EndsWithStatusZeroAndNoHalfMadeDatabase)
{
    std::unique_ptr<processprobe::XServer> x;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (GetParam().x11) {
        x = std::make_unique<processprobe::XServer>();
        if (x->display().isEmpty()) GTEST_SKIP() << "no Xvfb to run an X display";
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), x->display());
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    ASSERT_FALSE(gfix.isEmpty()) << "gfix (firebird3.0-utils) is missing";

    // The moments spread over the first seconds, where the making of the
    // database lies on any machine, with one at random in each stretch.
    const int runs = Runs();
    constexpr int kSpreadMs = 12000;
    int whole = 0, none = 0;
    for (int run = 0; run < runs; ++run) {
        const int delayMs = (kSpreadMs * run + QRandomGenerator::global()->bounded(kSpreadMs)) / runs;
        SCOPED_TRACE(testing::Message() << "run " << run << ", signal after " << delayMs << " ms");
        QTemporaryDir tmp;
        const QString data = tmp.filePath(QStringLiteral("data"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(PROGRAM), {QStringLiteral("--data"), data});
        ASSERT_TRUE(program.waitForStarted(30000));
        const qint64 pid = program.processId();
        const QDeadlineTimer blocked(60000);
        while (!SignalsBlocked(pid) && !blocked.hasExpired() && program.state() == QProcess::Running)
            QThread::msleep(1);
        ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
        ASSERT_FALSE(blocked.hasExpired());
        QThread::msleep(ulong(delayMs));
        if (program.state() == QProcess::Running) {
            ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
        }
        // Generous: the making of the database finishes its statement first.
        ASSERT_TRUE(program.waitForFinished(120000));
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();

        // Nothing in the making is left, and db.fdb is absent or whole.
        const QStringList files = QDir(data).entryList({QStringLiteral("db.fdb*")}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(files.isEmpty() || files == QStringList{QStringLiteral("db.fdb")}) << files.join(' ').toStdString();
        const QString db = data + QStringLiteral("/db.fdb");
        if (!QFile::exists(db)) {
            ++none;
            continue;
        }
        ++whole;
        {
            db::Database database;
            db::ConnectParams params;
            params.dbname = db;
            database.attach(params);
            EXPECT_EQ(schema::MissingSchemaObjects(database, true), QStringList());
        }
        QProcess check;
        check.start(gfix, {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                           QStringLiteral("SYSDBA"), db});
        ASSERT_TRUE(check.waitForFinished(120000));
        EXPECT_EQ(check.exitCode(), 0);
        EXPECT_EQ(check.readAll(), QByteArray());
    }
    // Which moments fell where is the machine's business; that both kinds
    // of end were checked shows over many runs.
    std::cout << "runs ended without a database: " << none << ", with a whole one: " << whole << "\n";
}

INSTANTIATE_TEST_SUITE_P(Platforms, FirstStartSignal,
                         ::testing::Values(Platform{"Offscreen", false}, Platform{"X11", true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
