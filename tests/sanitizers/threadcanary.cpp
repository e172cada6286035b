// Deliberate data races, each between two of the kinds of thread the
// program runs, for scripts/sanitize-thread to see reported: with the
// sanitizer's suppressions in force, a report must still name this file.
//   thread_canary qthread      a QThread's run() and the main thread
//   thread_canary queued-call  a call queued to the main thread's event loop
//                              (as the program queues its workers' reports)
//                              and the worker thread that queued it
//   thread_canary exit-at-once the first race, then the program's immediate
//                              end (exitAtOnce), which must keep the check
//   thread_canary after-child  a child run to its end as the tests run a
//                              tool (runTool) while another thread lives,
//                              then the first race: the sanitizer must
//                              still follow the thread that started the
//                              child (after a start by QProcess it would
//                              report nothing)
// Exits with the sanitizer's status (66) when the race was reported.

#include "platform/base/exitatonce.h"
#include "platform/base/handover.h"
#include "tests/support/runtool.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <future>
#include <thread>

namespace {

// Written by both sides of each race without any order between them.
int shared = 0;

class RacingThread : public QThread {
protected:
    void run() override { shared = 1; }
};

int raceQThreadWithMainThread()
{
    RacingThread thread;
    thread.start();
    shared = 2;
    thread.wait();
    return shared;
}

int raceQueuedCallWithWorker(QCoreApplication &app)
{
    // The call is handed over after the worker's first write and runs in
    // the event loop; the worker's second write comes after the hand-over,
    // so nothing orders it against the call's write.
    std::thread worker([&app] {
        shared = 1;
        postCall(&app, [] {
            shared = 2;
            QCoreApplication::quit();
        });
        shared = 3;
    });
    app.exec();
    worker.join();
    return shared;
}

int raceAfterAChildsStart()
{
    // Another thread alive at the child's start, as the program's and the
    // database watch's threads are in a test: with the starting thread
    // alone, even a start by QProcess leaves the watch intact.
    std::promise<void> release;
    std::thread waiting([over = release.get_future()] { over.wait(); });
    const ToolResult child = runTool(QStringLiteral("true"), {});
    const int last = child.ok() ? raceQThreadWithMainThread() : -1;
    release.set_value();
    waiting.join();
    if (!child.ok()) std::fprintf(stderr, "%s\n", child.describe().c_str());
    return last;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const char *race = argc > 1 ? argv[1] : "";
    int last;
    if (std::strcmp(race, "qthread") == 0) {
        last = raceQThreadWithMainThread();
    } else if (std::strcmp(race, "queued-call") == 0) {
        last = raceQueuedCallWithWorker(app);
    } else if (std::strcmp(race, "exit-at-once") == 0) {
        std::printf("last write: %d\n", raceQThreadWithMainThread());
        exitAtOnce(0);
    } else if (std::strcmp(race, "after-child") == 0) {
        last = raceAfterAChildsStart();
        if (last < 0) return 2;
    } else {
        std::fprintf(stderr, "usage: thread_canary qthread|queued-call|exit-at-once|after-child\n");
        return 2;
    }
    std::printf("last write: %d\n", last);
    return 0;
}
