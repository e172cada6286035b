#include "platform/db/serverwait.h"

#include "platform/base/exitatonce.h"
#include "platform/base/terminationsignals.h"
#include "platform/db/callfaults.h"
#include "platform/db/database.h"
#include "platform/db/fbapi.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace db {

namespace {

// After the server was asked to stop the call, how long it has to answer
// before the connection is closed on our side; then how long the closed
// connection has to bring the call back.
constexpr int kRaiseAnswerMs = 1000;
constexpr int kAbortAnswerMs = 2000;
// Once the program ends, how long a call may wait for its server.
constexpr int kEndingWaitMs = 1000;

// Waits until ready() (true), or for at most `most` (false), without
// sleeping: it yields to whatever else may run, and is woken by nothing.
// A call to a server is a few hundred microseconds, and a busy machine
// wakes a sleeping thread late: a call that went to sleep on both sides
// would be woken twice more than one made in place.
template <typename Ready>
bool spinUntil(Ready ready, std::chrono::microseconds most)
{
    const auto until = std::chrono::steady_clock::now() + most;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
    }
    return true;
}

// How long the worker waits so for the next call, which mostly comes at
// once, and the caller for the call to come back, before either sleeps.
constexpr std::chrono::microseconds kWorkerSpin{1000};
constexpr std::chrono::microseconds kCallerSpin{1000};

// The thread that makes the calls the main thread watches. One call at a
// time: the main thread hands it over and waits. A worker left behind by a
// call that never came back retires: it ends once that call does.
//
// The hand-over and the hand-back go through the mutex and atomics the
// thread sanitizer sees; the descriptor only wakes a caller that sleeps.
class Worker {
public:
    static std::shared_ptr<Worker> start()
    {
        std::shared_ptr<Worker> worker(new Worker);
        // Started from the main thread, whose mask blocks the termination
        // signals: the worker never handles one either.
        std::thread([worker] { worker->loop(); }).detach();
        return worker;
    }

    ~Worker() { ::close(fd_); }

    // Readable once the call is back, after backSoon() returned false.
    int descriptor() const { return fd_; }

    void post(std::function<void()> work)
    {
        const std::lock_guard lock(mutex_);
        work_ = std::move(work);
        error_ = nullptr;
        cancelBegun_.store(false, std::memory_order_relaxed);
        progress_.store(kRunning, std::memory_order_relaxed);
        posted_.store(true, std::memory_order_release);
        cv_.notify_one();
    }

    // Whether the call is back within the spin; when it is not, the caller
    // waits on the descriptor from now on.
    bool backSoon()
    {
        if (spinUntil([this] { return progress_.load(std::memory_order_acquire) == kBack; }, kCallerSpin)) return true;
        int running = kRunning;
        awaited_ = progress_.compare_exchange_strong(running, kAwaited, std::memory_order_acq_rel);
        return !awaited_;
    }

    // Said before the client library is asked to cancel the call.
    void beginCancel() { cancelBegun_.store(true, std::memory_order_release); }
    bool cancelBegun() const { return cancelBegun_.load(std::memory_order_acquire); }

    // The call is back: its failure, if any; the descriptor is read empty.
    std::exception_ptr collect()
    {
        if (std::exchange(awaited_, false)) {
            uint64_t count = 0;
            while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {}
        }
        const std::lock_guard lock(mutex_);
        return std::exchange(error_, nullptr);
    }

    void retire()
    {
        const std::lock_guard lock(mutex_);
        retired_ = true;
        cv_.notify_one();
    }

    // The worker whose calls run on this thread, if it is one.
    static const Worker *current() { return current_; }

private:
    enum Progress : int {
        kRunning,
        kBack,
        kAwaited  // running, and the caller sleeps on the descriptor
    };

    Worker() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (fd_ < 0) throw Error(QStringLiteral("Cannot make the database call's descriptor"));
    }

    void loop()
    {
        current_ = this;
        for (;;) {
            std::function<void()> work;
            spinUntil([this] { return posted_.load(std::memory_order_acquire); }, kWorkerSpin);
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return posted_.load(std::memory_order_relaxed) || retired_; });
                if (!posted_.load(std::memory_order_relaxed)) return;
                posted_.store(false, std::memory_order_relaxed);
                work = std::move(work_);
            }
            std::exception_ptr error;
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            // Nothing of the call stays here once it is handed back: what
            // it captured and its failure are freed by the caller, after
            // the caller has read them.
            work = nullptr;
            {
                const std::lock_guard lock(mutex_);
                error_ = std::move(error);
                if (retired_) return;
            }
            if (progress_.exchange(kBack, std::memory_order_acq_rel) == kAwaited) {
                const uint64_t one = 1;
                while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {}
            }
        }
    }

    static thread_local const Worker *current_;
    const int fd_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::function<void()> work_;
    std::exception_ptr error_;
    std::atomic<bool> posted_{false};
    std::atomic<int> progress_{kBack};
    std::atomic<bool> cancelBegun_{false};
    bool retired_ = false;
    bool awaited_ = false;  // the caller's
};

thread_local const Worker *Worker::current_ = nullptr;

// Main-thread state, but for the flags a test or a handler may read. A
// call made while another waits (from the event loop of the box that shows
// the wait) gets a worker of its own, one per depth.
std::vector<std::shared_ptr<Worker>> workers;
std::vector<Firebird::IAttachment *> waitedOn;
ServerWaitHook hook;
// Read by any thread that calls, set by tests and benchmarks.
std::atomic<bool> watchLocal{false};
std::atomic<bool> watchServer{true};
std::atomic<bool> ending{false};
std::atomic<bool> abandoned{false};

// Waits until the call is back (true), the time is up, or, when signals
// are watched, a termination signal waits to be read (false both).
bool waitBack(const Worker &w, int timeoutMs, bool watchSignals)
{
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    const int signalFd = watchSignals ? terminationSignalsPollDescriptor() : -1;
    for (;;) {
        pollfd fds[2] = {{w.descriptor(), POLLIN, 0}, {signalFd, POLLIN, 0}};
        const qint64 left = deadline.remainingTime();
        const int n = ::poll(fds, signalFd >= 0 ? 2 : 1, left < 0 ? -1 : int(std::min<qint64>(left, 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (fds[0].revents & POLLIN) return true;
        if (signalFd >= 0 && (fds[1].revents & POLLIN)) {
            // Read by the main loop later; from now on the program ends.
            ending = true;
            return false;
        }
        if (deadline.hasExpired()) return false;
    }
}

enum class Reason { None, Operator, End };

enum class Cancel {
    Stopped,     // the server stopped the call; the connection stays
    Closed,      // the connection was closed on our side; the call is back
    LeftBehind,  // the call never came back
    ReadLeft     // not cancelled: a read left to finish on its own
};

Cancel cancelCall(const Worker &w, Firebird::IAttachment *att)
{
    if (att) {
        // Either may fail (a connection already broken): what counts is
        // whether the call comes back.
        try {
            fb::Status st;
            att->cancelOperation(&st, fb_cancel_raise);
        } catch (const Firebird::FbException &) {}
        if (waitBack(w, kRaiseAnswerMs, false)) return Cancel::Stopped;
        try {
            fb::Status st;
            att->cancelOperation(&st, fb_cancel_abort);
        } catch (const Firebird::FbException &) {}
        if (waitBack(w, kAbortAnswerMs, false)) return Cancel::Closed;
    }
    return Cancel::LeftBehind;
}

QString cancelledText(Reason reason, const QString &server, bool attaching)
{
    if (reason == Reason::End)
        return attaching
                   ? QStringLiteral("Программа завершает работу: подключение к базе данных «%1» прервано.").arg(server)
                   : QStringLiteral("Программа завершает работу: ожидание ответа сервера базы данных «%1» прервано.")
                         .arg(server);
    return attaching
               ? QStringLiteral("Подключение к базе данных «%1» отменено: сервер не ответил.").arg(server)
               : QStringLiteral("Ожидание ответа сервера базы данных «%1» прервано, операция отменена.").arg(server);
}

QString leftReadText(const QString &server)
{
    return QStringLiteral(
               "Ожидание ответа сервера базы данных «%1» прервано. Прочитанные строки остаются; "
               "чтение продолжится, когда сервер ответит.")
        .arg(server);
}

QString busyText(const QString &server)
{
    return QStringLiteral(
               "Программа ждёт ответа сервера базы данных «%1» на предыдущую операцию; "
               "повторите действие позже.")
        .arg(server);
}

QString closedText(const QString &server)
{
    return QStringLiteral(
               "Связь с сервером базы данных «%1» закрыта после отмены операции. "
               "Перезапустите программу.")
        .arg(server);
}

bool isConnectionLoss(const Error &e)
{
    for (const long code : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection})
        if (e.hasCode(code)) return true;
    return false;
}

// The failure of a call in the words its caller gets: a cancelled call
// says why it was cancelled, a lost connection names the server.
[[noreturn]] void rethrowFailure(Reason reason, const QString &server, const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error &e) {
        if (reason != Reason::None)
            throw Error(cancelledText(reason, server, false) + QStringLiteral("\n\n") + e.message(),
                        QList<long>{isc_cancelled} + e.codes());
        if (isConnectionLoss(e))
            throw Error(QStringLiteral("Нет связи с сервером базы данных «%1».\n\n%2").arg(server, e.message()),
                        e.codes());
        throw;
    }
}

[[noreturn]] void endWithoutTheCall(const QString &server)
{
    qCritical("A call to the database server %s never came back; the program ends without it", qPrintable(server));
    exitAtOnce(0);
}

// A call cancelled, its connection closed, that still does not come back:
// the wait is shown again, and the operator may go on waiting or end the
// program. True once the call is back; false when the program is to end
// without it (the operator's choice or a termination signal).
bool waitLeftBehind(const QString &server, const Worker &w)
{
    if (!hook) return waitBack(w, -1, true);
    ServerWait wait(server, w.descriptor(), ServerWait::Stage::LeftBehind);
    hook(wait);
    return wait.isFinished() || waitBack(w, 0, false);
}

// The attachment is waited on for as long as the object lives.
struct Waiting {
    explicit Waiting(Firebird::IAttachment *att) { waitedOn.push_back(att); }
    ~Waiting() { waitedOn.pop_back(); }
    Waiting(const Waiting &) = delete;
    Waiting &operator=(const Waiting &) = delete;
};

// A read of a cursor's rows whose wait the operator cancelled: it goes on
// on its helper thread, and every later call on its connection waits for
// it first (settleLeftRead).
struct LeftRead {
    const Database *db;
    Firebird::IAttachment *att;
    QString server;
    std::shared_ptr<Worker> worker;
};
std::vector<LeftRead> leftReads;

std::vector<LeftRead>::iterator findLeftRead(const Database &db)
{
    return std::find_if(leftReads.begin(), leftReads.end(), [&](const LeftRead &r) { return r.db == &db; });
}

// Waits for a call that did not come back within the spin: until it is
// back (None), or until it is to be cancelled and why.
Reason awaitBack(const QString &server, const Worker &w)
{
    if (ending) return waitBack(w, kEndingWaitMs, false) ? Reason::None : Reason::End;
    if (waitBack(w, hook ? kServerWaitNoticeMs : -1, true)) return Reason::None;
    if (ending) return Reason::End;
    ServerWait wait(server, w.descriptor());
    const bool cancelled = hook(wait);
    if (wait.isFinished() || waitBack(w, 0, false)) return Reason::None;
    return ending || !cancelled ? Reason::End : Reason::Operator;
}

Cancel cancelWatched(Reason reason, const QString &server, Worker &w, Firebird::IAttachment *att)
{
    w.beginCancel();
    const Cancel how = cancelCall(w, att);
    static const char *const hows[] = {"stopped by the server", "the connection closed on our side",
                                       "left behind: the client library never came back"};
    qWarning("A call to the database server %s was cancelled (%s): %s", qPrintable(server),
             reason == Reason::End ? "the program ends" : "by the operator", hows[int(how)]);
    return how;
}

// A call on a closed connection that does not come back still runs on what
// its caller holds, which must not go under it: it is waited for, but not
// past the program's end, which then comes at once. What was committed is
// committed; the server rolls back the rest.
void awaitLeftBehind(Reason reason, const QString &server, const Worker &w)
{
    if (reason == Reason::End || !waitLeftBehind(server, w)) endWithoutTheCall(server);
}

// Runs work on the worker and watches it. att: the attachment to cancel
// through (none for the attach itself); readOf: the database of a read
// that may be left to finish when the operator cancels its wait. Returns
// how the call was cancelled (None: it came back by itself) and its
// failure.
Reason watch(const QString &server, Firebird::IAttachment *att, std::function<void()> work, const Database *readOf,
             Cancel &how, std::exception_ptr &failure)
{
    // The same connection again would wait behind the call, on its
    // transactions, half-way through the caller's work.
    if (att && std::find(waitedOn.begin(), waitedOn.end(), att) != waitedOn.end()) throw Error(busyText(server));
    const size_t depth = waitedOn.size();
    const Waiting waitingOn(att);
    if (workers.size() <= depth) workers.resize(depth + 1);
    if (!workers[depth]) workers[depth] = Worker::start();
    const std::shared_ptr<Worker> w = workers[depth];
    w->post(std::move(work));
    const Reason reason = w->backSoon() ? Reason::None : awaitBack(server, *w);
    how = Cancel::Stopped;
    if (reason == Reason::Operator && readOf) {
        // A read has nothing to roll back, and a server that does not
        // answer could not stop it: the only cancel left would close the
        // connection. It finishes on its own instead, with what it owns.
        workers[depth].reset();
        leftReads.push_back({readOf, att, server, w});
        qWarning("A read from the database server %s was left to finish on its own: the operator cancelled its wait",
                 qPrintable(server));
        how = Cancel::ReadLeft;
        return reason;
    }
    if (reason != Reason::None) how = cancelWatched(reason, server, *w, att);
    if (how == Cancel::LeftBehind && !att) {
        // An attach owns what it touches: it may go on alone.
        workers[depth].reset();
        w->retire();
        abandoned = true;
        return reason;
    }
    if (how == Cancel::LeftBehind) {
        awaitLeftBehind(reason, server, *w);
        how = Cancel::Closed;
    }
    failure = w->collect();
    return reason;
}

// Before a call on db: a read left to finish there is waited for, shown and
// cancellable as a call's wait. The operator's cancel of a read's wait
// leaves it running still (the read asked for fails); any other caller's
// cancel, and the program's end, cancel it as a call is cancelled, since
// the caller cannot go on beside it. Once it is back, what it read is its
// block's (rowblock.h), and the call goes on, unless its wait was
// cancelled. A call made from the wait's own event loop waits for the same
// read in turn (a cursor closed there must not go from under it).
void settleLeftRead(Database &db, bool reading)
{
    auto found = findLeftRead(db);
    if (found == leftReads.end()) return;
    const LeftRead left = *found;
    const Waiting waitingOn(left.att);
    const Reason reason = awaitBack(left.server, *left.worker);
    if (reason == Reason::Operator && reading) throw Error(leftReadText(left.server), {isc_cancelled});
    found = findLeftRead(db);
    if (found != leftReads.end() && found->worker == left.worker) {
        leftReads.erase(found);
        Cancel how = Cancel::Stopped;
        if (reason != Reason::None) how = cancelWatched(reason, left.server, *left.worker, left.att);
        if (how == Cancel::LeftBehind) {
            awaitLeftBehind(reason, left.server, *left.worker);
            how = Cancel::Closed;
        }
        // Its rows and its failure are its block's.
        left.worker->collect();
        left.worker->retire();
        if (how == Cancel::Closed) db.dropConnection(closedText(left.server));
    }
    if (reason != Reason::None) throw Error(cancelledText(reason, left.server, false), {isc_cancelled});
}

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

ServerWait::ServerWait(QString server, int doneDescriptor, Stage stage, QObject *parent)
    : QObject(parent), server_(std::move(server)), stage_(stage)
{
    notifier_ = new QSocketNotifier(qintptr(doneDescriptor), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        // The descriptor stays readable until the waiting call reads it.
        notifier_->setEnabled(false);
        finished_ = true;
        emit finished();
    });
}

ServerWait::~ServerWait() = default;

QString ServerWait::text() const
{
    if (stage_ == Stage::LeftBehind)
        return QStringLiteral(
                   "Связь с сервером базы данных «%1» закрыта, но прерванная операция всё ещё не "
                   "завершилась. Дождитесь её или завершите программу.")
            .arg(server_);
    return QStringLiteral("Ожидание ответа сервера базы данных «%1»…").arg(server_);
}

void setServerWaitHook(ServerWaitHook h) { hook = std::move(h); }

void requestEnd() { ending = true; }

bool endRequested() { return ending; }

bool callsAbandoned() { return abandoned; }

void setWatchLocalCalls(bool on) { watchLocal = on; }

void setWatchServerCalls(bool on) { watchServer = on; }

bool isServerDatabase(const QString &dbname)
{
    if (dbname.startsWith(QLatin1String("inet"), Qt::CaseInsensitive) && dbname.contains(QLatin1String("://")))
        return true;
    if (dbname.startsWith(u'/')) return false;
    const qsizetype colon = dbname.indexOf(u':');
    // "C:\path" names a local drive, not a host.
    return colon > 1 || (colon == 1 && dbname.size() > 2 && dbname[2] != u'\\' && dbname[2] != u'/');
}

namespace fb {

namespace {

// Only the main thread's calls hold the window. Another thread's (a test's
// second workstation) run in place.
bool watched(bool onServer)
{
    return (onServer ? watchServer : watchLocal).load(std::memory_order_relaxed) && onMainThread();
}

}  // namespace

void runCall(Database &db, const std::function<void()> &work, CallKind kind)
{
    callfaults::beforeCall(db.params().dbname);
    if (!watched(db.onServer())) {
        work();
        return;
    }
    settleLeftRead(db, kind == CallKind::Read);
    const QString &server = db.params().dbname;
    Firebird::IAttachment *att = db.handle();
    Cancel how = Cancel::Stopped;
    std::exception_ptr failure;
    const Reason reason = watch(server, att, work, kind == CallKind::Read ? &db : nullptr, how, failure);
    if (how == Cancel::ReadLeft) throw Error(leftReadText(server), {isc_cancelled});
    if (reason != Reason::None && how == Cancel::Closed) db.dropConnection(closedText(server));
    if (failure) rethrowFailure(reason, server, failure);
}

void settle(Database &db, CallKind kind)
{
    if (onMainThread()) settleLeftRead(db, kind == CallKind::Read);
}

bool readLeftRunning(const Database &db) { return onMainThread() && findLeftRead(db) != leftReads.end(); }

bool watchesCalls(const Database &db) { return watched(db.onServer()); }

bool cancelBegun()
{
    const Worker *w = Worker::current();
    return w && w->cancelBegun();
}

void rethrowLater(const Database &db, std::exception_ptr failure)
{
    rethrowFailure(Reason::None, db.params().dbname, failure);
}

void runAttach(const QString &dbname, const std::function<void()> &work)
{
    callfaults::beforeCall(dbname);
    if (!watched(isServerDatabase(dbname))) {
        work();
        return;
    }
    Cancel how = Cancel::Stopped;
    std::exception_ptr failure;
    const Reason reason = watch(dbname, nullptr, work, nullptr, how, failure);
    if (how == Cancel::LeftBehind) throw Error(cancelledText(reason, dbname, true), {isc_cancelled, isc_network_error});
    if (failure) std::rethrow_exception(failure);
}

}  // namespace fb

}  // namespace db
