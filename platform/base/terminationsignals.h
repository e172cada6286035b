#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP never run a handler in this program: they are
// blocked in every thread and read from a signal descriptor by the main
// thread's event loop, so that the program ends as its own close does.
//
// A handler is not enough: the embedded Firebird engine installs its own
// for SIGINT and SIGTERM on its first attachment, and they shut the engine
// down under the open connection (a database being made is then left
// half-made). A signal that every thread blocks reaches neither handler.

// Blocks the termination signals in the calling thread. Called first thing
// in main, before any thread exists (the display connection's, the
// engine's), so that every thread started later inherits the mask.
// Processes the program starts get the signals back.
void blockTerminationSignals();

// A descriptor that is readable while a termination signal waits to be
// read, for a wait outside the event loop (the database layer's wait for a
// server) to poll beside its own. Nothing may read from it: the signal
// stays for TerminationSignals. -1 when it cannot be made.
int terminationSignalsPollDescriptor();

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Blocks the signals in the calling thread too, and reads them in its
    // event loop.
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // A termination signal waits to be read: work that runs no event loop
    // for a long time (making the database) asks between its steps. The
    // signal stays for received().
    static bool pending();

signals:
    void received(int signal);

private:
    void read();

    int fd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
};
