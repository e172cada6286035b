#pragma once

// One synchronisation run: the chosen terminals one after another, each
// exchange in a worker thread of its own, up to three attempts for a
// terminal whose exchange fails. The run keeps its state and tells whoever
// shows it (the synchronisation window) what happens; it touches no window.
// Main thread, except the worker's Sync.

#include "terminal/terminal.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QVector>

#include <cstdint>
#include <functional>

class SyncRun;

// Runs one attempt: Sync on the run's current terminal. It touches no window
// and no database; it reports to the run only through queued calls, and
// frees itself when it ends.
class TSyncThread : public QThread {
public:
    TSyncThread(SyncRun *Run, TTerminal *Terminal, bool WriteLists);
    const bool WriteLists;

    // Workers that may still touch their terminal, its link or trace: from
    // their creation until their last report is posted.
    static int Running();
    // Waits at most TimeoutMs for every worker to end, handling the main
    // thread's events meanwhile (the workers' database work and reports
    // come through them). Main thread. True when none is left.
    static bool WaitForAll(int TimeoutMs);

protected:
    void run() override;

private:
    // Read only in the main thread, when a queued call is delivered.
    const QPointer<SyncRun> Run;
    TTerminal *const Terminal;
};

class SyncRun : public QObject {
public:
    enum State : uint8_t {
        Idle = 0,         // no run started yet
        Exchanging = 1,   // a worker runs an attempt with the current terminal
        AttemptOver = 2,  // an attempt has ended; the next one is being chosen
        Over = 3,         // every chosen terminal is done, or the run was cancelled
    };
    static constexpr int kMaxAttempts = 3;

    // What the run tells whoever shows it, in the main thread; any may be
    // empty.
    struct Listener {
        // The terminal the run is now at, by its index in the run's list;
        // -1 when none was chosen.
        std::function<void(int index)> terminalChosen;
        // An attempt begins (attempt() is 1 for the first).
        std::function<void(TTerminal *terminal)> attemptStarted;
        // An error escaped the exchange itself.
        std::function<void(TTerminal *terminal, const QString &text)> exchangeFailed;
        std::function<void()> attemptOver;
        // The terminal's last attempt is over: failed or not.
        std::function<void(int index, bool failed)> terminalOver;
        std::function<void()> runOver;
    };

    explicit SyncRun(QObject *parent = nullptr);
    ~SyncRun() override;

    void setListener(Listener listener) { listener_ = std::move(listener); }

    // Starts a run over the chosen terminals of the list, in its order,
    // writing the card and vehicle lists or not; with none chosen the run
    // is over at once.
    void start(const QList<TTerminal *> &terminals, const QVector<bool> &chosen, bool writeLists);
    // Asks the current exchange to stop; the run ends when its worker does.
    void cancel();
    // The program is ending: as cancel, and the current terminal's link
    // stops for good (TTerminal::Abort).
    void abort();

    State state() const { return state_; }
    TTerminal *current() const { return current_; }
    int attempt() const { return attempt_; }
    bool cancelled() const { return cancelled_; }
    // Some terminal of the run ended in failure.
    bool failed() const { return runFailed_; }
    const QDateTime &startTime() const { return startTime_; }

private:
    friend class TSyncThread;

    void startAttempt();
    void attemptOver();
    void finish();
    int nextChosen(int after) const;
    void choose(int index);
    void listenTo(TTerminal *terminal);
    void workerFailed(const QString &text);
    void workerDone();

    Listener listener_;
    QList<TTerminal *> terminals_;
    QVector<bool> chosen_;
    bool writeLists_ = false;

    State state_ = Idle;
    int index_ = -1;  // in terminals_, of the terminal the run is at
    TTerminal *current_ = nullptr;
    TTerminal *listened_ = nullptr;
    TTerminalEvents events_;
    QDateTime startTime_;
    int attempt_ = 0;
    bool attemptFailed_ = false;
    bool runFailed_ = false;
    bool cancelled_ = false;
    bool aborted_ = false;  // the program is ending
};
