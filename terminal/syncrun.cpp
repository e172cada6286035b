#include "terminal/syncrun.h"

#include "platform/base/handover.h"
#include "terminal/terminalmsg.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <atomic>

namespace {
std::atomic<int> runningWorkers{0};
}  // namespace

// ---------------------------------------------------------------- worker

TSyncThread::TSyncThread(SyncRun *Run, TTerminal *Terminal, bool WriteLists)
    : WriteLists(WriteLists), Run(Run), Terminal(Terminal)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    ++runningWorkers;
    start();
}

int TSyncThread::Running() { return runningWorkers.load(); }

bool TSyncThread::WaitForAll(int TimeoutMs)
{
    const QDeadlineTimer limit(TimeoutMs);
    // Wakes the wait below when no event comes: the count is no event.
    QTimer tick;
    tick.start(10);
    while (runningWorkers.load() > 0 && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return runningWorkers.load() == 0;
}

void TSyncThread::run()
{
    // Both reports go through the application object, which outlives every
    // run; the run is looked up when the call is delivered.
    const QPointer<SyncRun> run = Run;
    try {
        Terminal->Sync(WriteLists);
    } catch (...) {
        const QString text = CurrentExceptionText();
        postCall(QCoreApplication::instance(), [run, text] {
            if (run) run->workerFailed(text);
        });
    }
    postCall(QCoreApplication::instance(), [run] {
        if (run) run->workerDone();
    });
    // Nothing of the terminal is touched after this.
    --runningWorkers;
}

// ---------------------------------------------------------------- run

SyncRun::SyncRun(QObject *parent) : QObject(parent)
{
    // The terminal's errors arrive before its worker's end: both are queued
    // to the main thread in that order.
    events_.OnError = [this](TTerminal *, const QString &) { attemptFailed_ = true; };
    // A stop asked for before the worker's exchange has begun finds the
    // terminal idle, where it does nothing: it is asked again as the
    // exchange begins.
    events_.OnChange = [this](TTerminal *terminal) {
        if (state_ != Exchanging || terminal != current_ || terminal->GetState() != TTerminal::StateRunning) return;
        if (aborted_)
            terminal->Abort();
        else if (cancelled_)
            terminal->Cancel();
    };
}

SyncRun::~SyncRun() { listenTo(nullptr); }

void SyncRun::listenTo(TTerminal *terminal)
{
    if (listened_ == terminal) return;
    if (listened_) listened_->RemoveEvents(&events_);
    listened_ = terminal;
    if (listened_) listened_->AddEvents(&events_);
}

void SyncRun::start(const QList<TTerminal *> &terminals, const QVector<bool> &chosen, bool writeLists)
{
    terminals_ = terminals;
    chosen_ = chosen;
    chosen_.resize(terminals_.size());
    writeLists_ = writeLists;
    choose(nextChosen(-1));
    startTime_ = QDateTime::currentDateTime();
    current_ = nullptr;
    runFailed_ = false;
    cancelled_ = false;
    aborted_ = false;
    attemptFailed_ = false;
    if (index_ >= 0)
        startAttempt();
    else
        finish();
}

int SyncRun::nextChosen(int after) const
{
    for (int i = after + 1; i < terminals_.size(); ++i)
        if (chosen_[i]) return i;
    return -1;
}

void SyncRun::choose(int index)
{
    index_ = index;
    if (listener_.terminalChosen) listener_.terminalChosen(index);
}

void SyncRun::startAttempt()
{
    state_ = Exchanging;
    TTerminal *terminal = terminals_[index_];
    if (terminal != current_) {
        current_ = terminal;
        attempt_ = 1;
    }
    attemptFailed_ = false;
    cancelled_ = false;
    listenTo(current_);
    if (listener_.attemptStarted) listener_.attemptStarted(current_);
    new TSyncThread(this, current_, writeLists_);
}

void SyncRun::attemptOver()
{
    state_ = AttemptOver;
    if (listener_.attemptOver) listener_.attemptOver();
    if (cancelled_) {
        finish();
        return;
    }
    ++attempt_;
    // A list that stands cut is mended by a list write, not by another try.
    if (attemptFailed_ && attempt_ <= kMaxAttempts && !current_->FailedForCutLists()) {
        startAttempt();
        return;
    }
    runFailed_ = runFailed_ || attemptFailed_;
    if (listener_.terminalOver) listener_.terminalOver(index_, attemptFailed_);
    const int next = nextChosen(index_);
    if (next >= 0) {
        choose(next);
        startAttempt();
    } else {
        finish();
    }
}

void SyncRun::finish()
{
    state_ = Over;
    listenTo(nullptr);
    if (listener_.runOver) listener_.runOver();
}

void SyncRun::cancel()
{
    cancelled_ = true;
    if (state_ == Exchanging && current_) current_->Cancel();
}

void SyncRun::abort()
{
    cancelled_ = true;
    aborted_ = true;
    if (state_ == Exchanging && current_) current_->Abort();
}

void SyncRun::workerFailed(const QString &text)
{
    attemptFailed_ = true;
    if (listener_.exchangeFailed) listener_.exchangeFailed(current_, text);
}

void SyncRun::workerDone() { attemptOver(); }
