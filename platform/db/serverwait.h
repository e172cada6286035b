#pragma once

// A database server that stops answering must never hold the program. A
// call into the client library on a server's database runs on a helper
// thread while the main thread waits for it, watching beside it:
//
// - a termination signal (or an end asked for by requestEnd()): the call is
//   cancelled at once through the client library (the server is asked to
//   stop it; when it does not answer, the connection is closed on our
//   side), and the program goes on to its end. The server rolls back the
//   open transaction; what was committed stays committed.
// - a wait longer than kServerWaitNoticeMs: the hook the window layer
//   installs shows the wait, and the operator may cancel it the same way.
//   A cancelled call fails with an error that names the server.
//
// - a read of a cursor's rows (a block, rowblock.h) whose wait the operator
//   cancels is not cancelled at all: it has nothing to roll back, and a
//   server that does not answer could not stop it, so the cancel above
//   would close the connection and the program would need a restart. It is
//   left to finish on its helper thread, and its caller fails at once,
//   saying so. Every later call on that connection waits for it first,
//   shown and cancellable as above: the operator's cancel of a later read
//   leaves it running still; a cancel of any other call, and the program's
//   end, cancel it as a call is cancelled, and that call fails.
//
// - a call cancelled whose connection was closed and that still does not
//   come back: it runs on what the waiting thread holds, so that thread
//   cannot go on; the hook shows that wait in turn, and the operator may
//   wait on or end the program from it.
//
// The rows of a cursor are fetched on the helper thread a block at a time
// (query.h), so that the handing over is paid once a block, not once a row.
//
// A local file (the embedded engine) is not watched unless asked: there is
// no server that could stop answering, and its calls run where they are
// made.

#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

namespace db {

// A call that has waited for its server longer than kServerWaitNoticeMs.
// Lives in the main thread while the hook runs; finished() comes from the
// main thread's event loop when the call is back.
class ServerWait : public QObject {
    Q_OBJECT
public:
    enum class Stage {
        Answer,     // the call waits for its server; cancelling cancels it
        LeftBehind  // cancelled, its connection closed, and still not back:
                    // cancelling ends the program
    };

    ServerWait(QString server, int doneDescriptor, Stage stage = Stage::Answer, QObject *parent = nullptr);
    ~ServerWait() override;

    // The database the call waits for, as the connection names it
    // ("host:path").
    const QString &server() const { return server_; }
    Stage stage() const { return stage_; }
    // What the operator is told while waiting.
    QString text() const;
    bool isFinished() const { return finished_; }

signals:
    void finished();

private:
    QString server_;
    Stage stage_;
    QSocketNotifier *notifier_ = nullptr;
    bool finished_ = false;
};

// How long a call waits before the hook is asked.
constexpr int kServerWaitNoticeMs = 2000;

// Shows the wait until it finishes or the operator cancels it; returns true
// when the operator cancelled. Returning false before finished() (its event
// loop was ended by the program's end) cancels the call too. A wait of the
// stage LeftBehind not finished when the hook returns ends the program.
using ServerWaitHook = std::function<bool(ServerWait &)>;
// Installed by the window layer; without one a call waits until it is back
// or the program ends.
void setServerWaitHook(ServerWaitHook hook);

// The program ends: a call waiting now is cancelled, and from now on a call
// whose server does not answer within a second is cancelled too, so that
// the end's own database work (a last rollback, the detach) cannot hold it.
void requestEnd();
bool endRequested();

// A call was left running on its helper thread because the client library
// never came back, even from a closed connection (an attach to a server
// that accepted the connection but never answered). The process must then
// end without the library's own exit work, which would wait for it.
bool callsAbandoned();

// A name the client library takes for a server's database ("host:path",
// "host/port:path", "inet://...") rather than a local file.
bool isServerDatabase(const QString &dbname);

// Every call is watched, a local file's too: for tests of the watch itself.
void setWatchLocalCalls(bool on);
// No call is watched, a server's neither: for benchmarks that measure what
// the watch costs.
void setWatchServerCalls(bool on);

}  // namespace db
