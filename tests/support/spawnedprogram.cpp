/*
 * Starts a child with posix_spawn whose standard output and error go to two temporary files and
 * whose standard input reads /dev/null, then tracks its end by polling waitpid. The constructor
 * records either the child's pid or the spawn error. reap() stores the wait status once, and
 * running(), waitWithin(), kill() and endWithin() all go through it, while the status readers only
 * decode what it stored. The output readers reopen the temporary files by name, so at any time
 * they return what the child has written so far.
 */
#include "tests/support/spawnedprogram.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A list of strings as the argument and environment vectors of a new
// program.
class CStrings {
public:
    // Pointers are taken only after every string is stored, and a null pointer closes the vector
    // as exec expects; the object must outlive the spawn call that reads it.
    explicit CStrings(const QStringList &strings)
    {
        for (const QString &s : strings) bytes_ << s.toLocal8Bit();
        for (QByteArray &b : bytes_) pointers_.push_back(b.data());
        pointers_.push_back(nullptr);
    }
    char *const *data() { return pointers_.data(); }

private:
    QList<QByteArray> bytes_;
    std::vector<char *> pointers_;
};

}  // namespace

SpawnedProgram::SpawnedProgram(const QString &program, const QStringList &arguments, const SpawnSetup &setup)
    : group_(setup.ownProcessGroup)
{
    if (!errors_.open() || !output_.open()) {
        spawnError_ = errno;
        return;
    }
    CStrings argv(QStringList{program} + arguments);
    CStrings envp(setup.environment.toStringList());
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, int(output_.handle()), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, int(errors_.handle()), STDERR_FILENO);
    const QByteArray folder = QFile::encodeName(setup.workingDirectory);
    // Skipped when empty, so the child keeps this process's working directory.
    if (!folder.isEmpty()) posix_spawn_file_actions_addchdir_np(&files, folder.constData());
    // As QProcess starts a program: no signal blocked, and the ones that
    // end it as the system handles them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, ending;
    sigemptyset(&none);
    sigemptyset(&ending);
    // These five signals get their default action in the child, whatever this process has set for
    // them.
    for (const int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&ending, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &ending);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (group_) {
        // Group 0 makes the child's own pid its group id, which kill() then targets with a
        // negative pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = -1;
    // The search in PATH finds a name without a slash; a path is run as it is.
    spawnError_ = posix_spawnp(&pid, QFile::encodeName(program).constData(), &files, &attributes, argv.data(),
                               setup.environment.isEmpty() ? environ : envp.data());
    // pid_ stays -1 on failure, so started() is false and startError() reports spawnError_.
    if (spawnError_ == 0) pid_ = pid;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
}

QString SpawnedProgram::startError() const
{
    return started() ? QString() : QString::fromLocal8Bit(std::strerror(spawnError_));
}

SpawnedProgram::~SpawnedProgram() { kill(); }

void SpawnedProgram::kill()
{
    if (!running()) return;
    ::kill(group_ ? -pid_ : pid_, SIGKILL);
    reap(true);
}

bool SpawnedProgram::reap(bool wait)
{
    // If the child never started or was already reaped, there is nothing to wait for, and waitpid
    // is never called again on a reaped pid.
    if (pid_ <= 0 || status_ >= 0) return true;
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid_, &status, wait ? 0 : WNOHANG)) < 0 && errno == EINTR) {}
    // With WNOHANG, 0 means the child still runs.
    if (got != pid_) return false;
    status_ = status;
    return true;
}

bool SpawnedProgram::running() { return started() && !reap(false); }

bool SpawnedProgram::waitWithin(int limitMs)
{
    const QDeadlineTimer limit(limitMs);
    while (!reap(false)) {
        if (limit.hasExpired()) return false;
        QThread::msleep(5);
    }
    return true;
}

int SpawnedProgram::endWithin(int limitMs)
{
    // SIGTERM goes to the child alone, not to its group. The time counts from the signal, so an
    // end 120 ms into a 500 ms limit returns about 120.
    if (!running() || ::kill(pid_, SIGTERM) != 0) return -1;
    QElapsedTimer end;
    end.start();
    if (waitWithin(limitMs)) return int(end.elapsed());
    kill();
    return -1;
}

bool SpawnedProgram::exitedNormally() const { return status_ >= 0 && WIFEXITED(status_); }

int SpawnedProgram::exitCode() const { return exitedNormally() ? WEXITSTATUS(status_) : -1; }

int SpawnedProgram::endingSignal() const { return status_ >= 0 && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

QByteArray SpawnedProgram::standardError() const
{
    QFile file(errors_.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray SpawnedProgram::standardOutput() const
{
    QFile file(output_.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
