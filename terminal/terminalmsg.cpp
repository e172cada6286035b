#include "terminal/terminalmsg.h"

#include "platform/base/exception.h"
#include "platform/base/handover.h"

#include <QThread>

#include <QDebug>

#include <exception>
#include <memory>
#include <typeinfo>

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

// ---------------------------------------------------------------- the messages

void TTerminalCustomMsg::Handle(TTerminalMsgHandler &)
{
    qCritical("Terminal message window: no handler for the message %s", typeid(*this).name());
}

// ---------------------------------------------------------------- the message window

void TTerminalWindow::Post(TTerminalCustomMsg *Msg)
{
    std::shared_ptr<TTerminalCustomMsg> owned(Msg);
    postCall(this, [this, owned] { Deliver(owned.get()); });
}

void TTerminalWindow::Send(TTerminalCustomMsg *Msg)
{
    if (QThread::currentThread() == thread()) {
        Deliver(Msg);
        return;
    }
    sendCall(this, [this, Msg] { Deliver(Msg); });
}

void TTerminalWindow::Deliver(TTerminalCustomMsg *Msg)
{
    // Nothing may escape into the event loop: the handlers report their
    // own failures, a listener's failure is its own. What escapes all the
    // same is left in the log, so that a failing listener can be found.
    try {
        Msg->Handle(Handler);
    } catch (...) {
        qWarning().noquote() << "Terminal message window: the handler of" << typeid(*Msg).name()
                             << "failed:" << CurrentExceptionText();
    }
}
