#include "terminal/terminalmsg.h"

#include "platform/base/exception.h"

#include <QThread>

#include <atomic>
#include <exception>
#include <memory>

QString CurrentExceptionText()
{
    try {
        throw;
    } catch (const Exception &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка");
    }
}

// ---------------------------------------------------------------- the message window

void TTerminalWindow::Post(TTerminalCustomMsg *Msg)
{
    std::shared_ptr<TTerminalCustomMsg> owned(Msg);
    QMetaObject::invokeMethod(
        this, [this, owned] { Deliver(owned.get()); }, Qt::QueuedConnection);
}

void TTerminalWindow::Send(TTerminalCustomMsg *Msg)
{
    if (QThread::currentThread() == thread()) {
        Deliver(Msg);
        return;
    }
    // The blocking call already orders the handler's answer before our
    // return, but through Qt's own wait, which the thread checker cannot
    // see; the release and acquire here state that order in our own code,
    // so a reply read by the sender is never reported as a race.
    std::atomic<bool> delivered{false};
    QMetaObject::invokeMethod(
        this,
        [this, Msg, &delivered] {
            Deliver(Msg);
            delivered.store(true, std::memory_order_release);
        },
        Qt::BlockingQueuedConnection);
    (void)delivered.load(std::memory_order_acquire);
}

void TTerminalWindow::Deliver(TTerminalCustomMsg *Msg)
{
    // Nothing may escape into the event loop: the handlers report their
    // own failures, a listener's failure is its own.
    try {
        Handler(Msg);
    } catch (...) {}
}
