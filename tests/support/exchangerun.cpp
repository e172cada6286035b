#include "tests/support/exchangerun.h"

#include "platform/base/exception.h"
#include "platform/base/handover.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// How long an exchange may run before the test counts it as hung, and how
// long a hung one then gets to stop after its cancel.
constexpr int kRunLimitMs = 120000;
constexpr int kStopLimitMs = 30000;

}  // namespace

QString RunSyncInWorker(TTerminal &terminal, bool writeLists, const std::function<void()> &tick)
{
    QString escaped;
    // The main thread waits in its event loop (handling the terminal's
    // messages) rather than spinning, which would starve a loaded machine.
    QEventLoop loop;
    QTimer ticker;
    if (tick) {
        QObject::connect(&ticker, &QTimer::timeout, tick);
        ticker.start(2);
    }
    std::atomic<bool> finished{false};
    // Bounds only a hung run.
    bool hung = false;
    QTimer::singleShot(kRunLimitMs, &loop, [&] {
        hung = true;
        loop.quit();
    });
    std::thread worker([&] {
        try {
            terminal.Sync(writeLists);
        } catch (const Exception &e) {
            escaped = e.message();
        }
        finished = true;
        postCall(&loop, [&loop] { loop.quit(); });
    });
    loop.exec();
    if (hung) {
        ADD_FAILURE() << "exchange still running after " << kRunLimitMs / 1000 << " s";
        // A cancel ends a run that waits on its line; the main thread keeps
        // answering the worker's messages meanwhile.
        terminal.Cancel();
        const QDeadlineTimer stop(kStopLimitMs);
        while (!finished && !stop.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!finished) {
            // The worker uses this frame: the test cannot go on, and must
            // not wait for ever either.
            std::fprintf(stderr, "exchange did not stop within %d s of its cancel: the test ends here\n",
                         kStopLimitMs / 1000);
            std::fflush(stderr);
            std::_Exit(1);
        }
    }
    worker.join();
    // The reports the worker posted last.
    QCoreApplication::sendPostedEvents();
    return escaped;
}

namespace testsupport {

EventLog::EventLog()
{
    Events.OnEndAction = [this](TTerminal *, bool whole) {
        Lines << (whole ? QStringLiteral("end") : QStringLiteral("end:cut"));
    };
    Events.OnChange = [this](TTerminal *) { Lines << QStringLiteral("change"); };
    Events.OnError = [this](TTerminal *, const QString &m) { Lines << QStringLiteral("error:") + m; };
    Events.OnBeginAction = [this](TTerminal *, const QString &n) { Lines << QStringLiteral("begin:") + n; };
    Events.OnProgressAction = [this](TTerminal *, int) { Lines << QStringLiteral("progress"); };
    Events.OnWarning = [this](TTerminal *, const QString &m) { Lines << QStringLiteral("warning:") + m; };
    Events.OnInfo = [this](TTerminal *, const QString &m) { Lines << QStringLiteral("info:") + m; };
}

QStringList EventLog::With(const QString &prefix) const
{
    QStringList out;
    for (const QString &l : Lines)
        if (l.startsWith(prefix)) out << l.mid(prefix.size());
    return out;
}

}  // namespace testsupport
