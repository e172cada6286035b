#include "tests/support/exchangerun.h"

#include "platform/base/exception.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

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
    // Bounds only a hung run.
    QTimer::singleShot(120000, &loop, [&] {
        ADD_FAILURE() << "exchange still running after 120 s";
        loop.quit();
    });
    std::thread worker([&] {
        try {
            terminal.Sync(writeLists);
        } catch (const Exception &e) {
            escaped = e.message();
        }
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    // The reports the worker posted last.
    QCoreApplication::sendPostedEvents();
    return escaped;
}

namespace testsupport {

EventLog::EventLog()
{
    Events.OnEndAction = [this](TTerminal *) { Lines << QStringLiteral("end"); };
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
        if (l.startsWith(prefix))
            out << l.mid(prefix.size());
    return out;
}

}  // namespace testsupport
