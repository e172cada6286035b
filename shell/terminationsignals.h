#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP turned into a Qt signal in the main thread, so
// that the program ends as its own close does. The handler only writes the
// signal's number to a socket pair; the event loop reads it.
//
// The embedded Firebird engine installs handlers of its own for SIGINT and
// SIGTERM when it is first attached, and they shut the engine down under
// the open connection. Claim() installs ours again after that attachment,
// so that ours are the ones that run.
class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TTerminationSignals(QObject *Parent = nullptr);
    ~TTerminationSignals() override;
    TTerminationSignals(const TTerminationSignals &) = delete;
    TTerminationSignals &operator=(const TTerminationSignals &) = delete;

    // (Re)installs the handlers of the existing watcher; nothing happens
    // without one.
    static void Claim();

signals:
    void Received(int Signal);

private:
    void Read();

    int fds_[2] = {-1, -1};
    QSocketNotifier *notifier_ = nullptr;
};

// Keeps the termination signals pending while it exists, in the calling
// thread and in every thread started meanwhile (the engine starts its own
// on a first attachment). At its end ours are claimed, and a signal that
// came in the meantime is handled by them. For work such as creating the
// database, which would otherwise be cut short by the engine's handlers.
class TTerminationSignalsHold {
public:
    TTerminationSignalsHold();
    ~TTerminationSignalsHold();
    TTerminationSignalsHold(const TTerminationSignalsHold &) = delete;
    TTerminationSignalsHold &operator=(const TTerminationSignalsHold &) = delete;
};
