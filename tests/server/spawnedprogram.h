#pragma once

// The program under test as a child process started by posix_spawn(). A
// test that makes watched database calls of its own beside the program
// starts it so: QProcess starts a child with a clone that shares the
// parent's memory until the child's exec and runs the child's set-up
// through the C library's entry points there, where the thread sanitizer
// intercepts them on the parent's own record: from then on it no longer
// sees the starting thread's accesses and hand-overs, and takes the test's
// own calls to the server, handed to the watch's helper thread, for races.
// posix_spawn() does its set-up inside the C library.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <sys/types.h>

class SpawnedProgram {
public:
    // Starts the program; its standard error and output go to files of
    // their own, its standard input nowhere.
    SpawnedProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment);
    // Kills the program when it still runs.
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram &) = delete;
    SpawnedProgram &operator=(const SpawnedProgram &) = delete;

    bool started() const { return pid_ > 0; }
    qint64 pid() const { return pid_; }
    bool running();
    // Sends SIGTERM and waits at most limitMs for the end. Returns how long
    // it took, or -1 when the program still ran then (it is killed, so that
    // no test leaves it behind).
    int endWithin(int limitMs);
    // Once it has ended: whether by its own exit, and with what status.
    bool exitedNormally() const;
    int exitCode() const;
    QByteArray standardError() const;
    // What it has said on its standard output so far.
    QByteArray standardOutput() const;

private:
    bool reap(bool wait);

    QTemporaryFile errors_;
    QTemporaryFile output_;
    pid_t pid_ = -1;
    int status_ = -1;  // as waitpid() gives it, once it has ended
};
