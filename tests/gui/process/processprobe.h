#pragma once

// What a test can tell of a running program from /proc: whether it holds a
// file open, and whether it sits waiting in an event loop; the timed end
// after a termination signal; and an X display of the test's own to run it
// on.

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>
#include <QtGlobal>

#include <csignal>

namespace processprobe {

inline bool HasFileOpen(qint64 pid, const QString &path)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds + QLatin1Char('/') + fd) == path) return true;
    return false;
}

// Sleeping in every sample: waiting in an event loop (a box's or the main
// one).
inline bool Idle(qint64 pid)
{
    for (int i = 0; i < 5; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray text = stat.readAll();
        const qsizetype end = text.lastIndexOf(')');
        if (end < 0 || text.mid(end + 2, 1) != "S") return false;
        QThread::msleep(100);
    }
    return true;
}

// How many runs a test of random moments makes: a few in the suite, more
// when the environment variable asks (the scripts that run many).
inline int RunsAsked(const char *variable, int inSuite)
{
    const int runs = qEnvironmentVariableIntValue(variable);
    return runs > 0 ? runs : inSuite;
}

// Sends SIGTERM and waits at most limitMs for the end. Returns how long the
// end took, or -1 when the program was still running then (it is killed, so
// that no test leaves it behind).
inline int EndWithin(QProcess &program, int limitMs)
{
    if (::kill(pid_t(program.processId()), SIGTERM) != 0) return -1;
    QElapsedTimer end;
    end.start();
    if (program.waitForFinished(limitMs)) return int(end.elapsed());
    program.kill();
    program.waitForFinished(30000);
    return -1;
}

// An X server of the test's own, for as long as the object lives.
class XServer {
public:
    XServer()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) return;
        // -displayfd: the server picks a free display and says which once
        // it accepts connections.
        server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1280x1024x24")});
        if (!server_.waitForStarted(30000)) return;
        QByteArray out;
        const QDeadlineTimer limit(60000);
        while (!out.contains('\n') && !limit.hasExpired() && server_.state() == QProcess::Running)
            if (server_.waitForReadyRead(1000)) out += server_.readAllStandardOutput();
        if (out.contains('\n')) display_ = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
    }
    ~XServer()
    {
        server_.terminate();
        if (!server_.waitForFinished(30000)) server_.kill();
    }
    const QString &display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

}  // namespace processprobe
