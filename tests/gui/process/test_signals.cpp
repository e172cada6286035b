// A termination signal to the running program ends it as its own close
// does: the window state saved, the database detached, exit code 0.

#include "shell/datadir.h"
#include "tests/gui/process/processprobe.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using processprobe::HasFileOpen;
using processprobe::Idle;

struct SignalCase {
    const char *name;
    int signal;
    // Written over the shipped devices.xml; empty keeps it.
    const char *devicesXml;
};
void PrintTo(const SignalCase &c, std::ostream *os) { *os << c.name; }

class TerminationSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminationSignal, EndsAsTheProgramsOwnClose)
{
    const SignalCase &c = GetParam();
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    PrepareDataDir(data, QStringLiteral(SOURCE_DIR "/data"));
    if (*c.devicesXml) {
        QFile f(data + "/devices.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.devicesXml);
    }
    const QString db = QFileInfo(data + "/db.fdb").canonicalFilePath();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PROGRAM), {QStringLiteral("--data"), data});
    ASSERT_TRUE(program.waitForStarted());
    const qint64 pid = program.processId();
    // Up: the database attached and the program waiting for events (in
    // the main loop, or in the start-up's error box).
    const QDeadlineTimer up(120000);
    while (!(HasFileOpen(pid, db) && Idle(pid)) && !up.hasExpired() && program.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    ASSERT_FALSE(up.hasExpired()) << program.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::remove(data + "/desktop.ini"));

    ASSERT_EQ(::kill(pid_t(pid), c.signal), 0);
    ASSERT_TRUE(program.waitForFinished(120000));
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(QFile::exists(data + "/desktop.ini"));
    // The engine was not shut down under the connection: it was detached.
    EXPECT_FALSE(errors.contains(QStringLiteral("Closing:"))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("shutdown"))) << errors.toStdString();

    // The database file is whole.
    const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    ASSERT_FALSE(gfix.isEmpty()) << "gfix (firebird3.0-utils) is missing";
    QProcess check;
    check.start(gfix,
                {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), db});
    ASSERT_TRUE(check.waitForFinished(120000));
    EXPECT_EQ(check.exitCode(), 0);
    EXPECT_EQ(check.readAll(), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminationSignal,
                         ::testing::Values(SignalCase{"Term", SIGTERM, ""}, SignalCase{"Int", SIGINT, ""},
                                           SignalCase{"Hup", SIGHUP, ""},
                                           // In the start-up's error box, a nested event loop.
                                           SignalCase{"TermInAnErrorBox", SIGTERM, "<devices><unclosed></devices>"}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
