#pragma once

// A child process started by posix_spawn(): the program under test, or a
// tool a test runs (runtool.h). A test process whose own threads run the
// program's code starts every child so, never by QProcess: QProcess starts
// a child with a clone that shares the parent's memory until the child's
// exec and runs the child's set-up through the C library's entry points
// there, where the thread sanitizer intercepts them on the parent's own
// record: from then on it no longer sees the starting thread's accesses
// and hand-overs, so that a race is no longer reported and the test's own
// calls to the server, handed to the watch's helper thread, are taken for
// races. posix_spawn() does its set-up inside the C library.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <sys/types.h>

struct SpawnSetup {
    // Empty: this process's own.
    QProcessEnvironment environment;
    // Empty: this process's own.
    QString workingDirectory;
    // The child leads a process group of its own, so that kill() ends
    // what it has started too (LibreOffice's office behind its launcher).
    bool ownProcessGroup = false;
};

class SpawnedProgram {
public:
    // Starts the program, looked up in PATH when its name has no slash;
    // its standard error and output go to files of their own, its standard
    // input nowhere.
    SpawnedProgram(const QString &program, const QStringList &arguments, const SpawnSetup &setup = {});
    // Kills the program when it still runs.
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram &) = delete;
    SpawnedProgram &operator=(const SpawnedProgram &) = delete;

    bool started() const { return pid_ > 0; }
    // Why it did not start (the system's text), when it did not.
    QString startError() const;
    qint64 pid() const { return pid_; }
    bool running();
    // Waits at most limitMs for its end; false when it still runs then.
    bool waitWithin(int limitMs);
    // Kills it (with its process group when it has one) and waits for it.
    void kill();
    // Sends SIGTERM and waits at most limitMs for the end. Returns how long
    // it took, or -1 when the program still ran then (it is killed, so that
    // no test leaves it behind).
    int endWithin(int limitMs);
    // Once it has ended: whether by its own exit, and with what status;
    // the signal that ended it otherwise (0 when none did).
    bool exitedNormally() const;
    int exitCode() const;
    int endingSignal() const;
    QByteArray standardError() const;
    // What it has said on its standard output so far.
    QByteArray standardOutput() const;

private:
    bool reap(bool wait);

    QTemporaryFile errors_;
    QTemporaryFile output_;
    pid_t pid_ = -1;
    int spawnError_ = 0;  // posix_spawn()'s error number, when it failed
    bool group_ = false;
    int status_ = -1;  // as waitpid() gives it, once it has ended
};
