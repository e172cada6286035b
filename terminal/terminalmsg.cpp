#include "terminal/terminalmsg.h"

#include "platform/base/exception.h"

#include <QThread>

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
    QMetaObject::invokeMethod(this, [this, owned] { Deliver(owned.get()); }, Qt::QueuedConnection);
}

void TTerminalWindow::Send(TTerminalCustomMsg *Msg)
{
    if (QThread::currentThread() == thread())
        Deliver(Msg);
    else
        QMetaObject::invokeMethod(this, [this, Msg] { Deliver(Msg); }, Qt::BlockingQueuedConnection);
}

void TTerminalWindow::Deliver(TTerminalCustomMsg *Msg)
{
    // Nothing may escape into the event loop: the handlers report their
    // own failures, a listener's failure is its own.
    try {
        Handler(Msg);
    } catch (...) {
    }
}
