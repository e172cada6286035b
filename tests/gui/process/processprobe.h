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
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// How many times slower a program built with a sanitizer runs its own code
// (the time limits a test holds the program to are the real build's).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerSlowdown = 5;
#else
constexpr int kSanitizerSlowdown = 1;
#endif

// Sends SIGTERM and waits at most limitMs (in a sanitizer build that many
// times kSanitizerSlowdown) for the end. Returns how long the end took, or
// -1 when the program was still running then (it is killed, so that no test
// leaves it behind).
inline int EndWithin(QProcess &program, int limitMs)
{
    if (::kill(pid_t(program.processId()), SIGTERM) != 0) return -1;
    QElapsedTimer end;
    end.start();
    if (program.waitForFinished(limitMs * kSanitizerSlowdown)) return int(end.elapsed());
    program.kill();
    program.waitForFinished(30000);
    return -1;
}

// An X server of the test's own, for as long as the object lives. Started
// by posix_spawn(), not QProcess: QProcess's clone shares the test's memory
// until the child's exec, and the thread sanitizer then loses the starting
// thread's record (tests/support/spawnedprogram.h).
class XServer {
public:
    XServer()
    {
        const QByteArray xvfb = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
        int out[2];
        if (xvfb.isEmpty() || ::pipe2(out, O_CLOEXEC) != 0) return;
        // -displayfd: the server picks a free display and says which once
        // it accepts connections.
        const char *argv[] = {xvfb.constData(), "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                              "1280x1024x24",   nullptr};
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // No signal blocked or ignored, whatever the test's thread has: the
        // end's SIGTERM must reach it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        if (posix_spawn(&pid_, xvfb.constData(), &files, &attributes, const_cast<char **>(argv), environ) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
        ::close(out[1]);
        QByteArray said;
        const QDeadlineTimer limit(60000);
        while (pid_ > 0 && !said.contains('\n') && !limit.hasExpired()) {
            pollfd ready{out[0], POLLIN, 0};
            if (::poll(&ready, 1, 1000) <= 0) continue;
            char bytes[64];
            const ssize_t n = ::read(out[0], bytes, sizeof bytes);
            if (n <= 0) break;
            said.append(bytes, n);
        }
        ::close(out[0]);
        if (said.contains('\n')) display_ = QStringLiteral(":") + QString::fromLatin1(said.trimmed());
    }
    ~XServer()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const QDeadlineTimer limit(30000);
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (limit.hasExpired()) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            QThread::msleep(20);
        }
    }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    const QString &display() const { return display_; }

private:
    pid_t pid_ = -1;
    QString display_;
};

}  // namespace processprobe
