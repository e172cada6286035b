#pragma once

// The crossing between an exchange's worker thread and the main thread:
// message objects handed to the terminal's message window, which lives in
// the main thread and there hands them to the terminal, which calls the
// listeners or does the database work (exchangestore.h).

#include "terminal/terminal.h"

#include <QObject>
#include <QString>

#include <functional>

// The message of the exception being handled, for the run's error reports.
QString CurrentExceptionText();

class TTerminalCustomMsg {
public:
    virtual ~TTerminalCustomMsg() = default;
};

class TTerminalBeforeSyncMsg : public TTerminalCustomMsg {};
class TTerminalLoadCardsMsg : public TTerminalCustomMsg {};
class TTerminalLoadAutoMsg : public TTerminalCustomMsg {};

class TTerminalErrorMsg : public TTerminalCustomMsg {
public:
    explicit TTerminalErrorMsg(QString Text) : Text(std::move(Text)) {}
    QString Text;
};

class TTerminalWarningMsg : public TTerminalCustomMsg {
public:
    explicit TTerminalWarningMsg(QString Text) : Text(std::move(Text)) {}
    QString Text;
};

class TTerminalInfoMsg : public TTerminalCustomMsg {
public:
    explicit TTerminalInfoMsg(QString Text) : Text(std::move(Text)) {}
    QString Text;
};

class TTerminalChangeMsg : public TTerminalCustomMsg {};

class TTerminalBeginAction : public TTerminalCustomMsg {
public:
    explicit TTerminalBeginAction(QString Name) : Name(std::move(Name)) {}
    QString Name;
};

class TTerminalProgressAction : public TTerminalCustomMsg {
public:
    explicit TTerminalProgressAction(int Percent) : Percent(Percent) {}
    int Percent;
};

class TTerminalEndAction : public TTerminalCustomMsg {};

class TTerminalSaveTransactionMsg : public TTerminalCustomMsg {
public:
    bool Ok = false;
    QString ErrorText;
};

class TTerminalSaveTankStateMsg : public TTerminalCustomMsg {
public:
    bool Ok = false;
    QString ErrorText;
    TTankState TankState;
};

class TTerminalCompleteMsg : public TTerminalCustomMsg {};

// The terminal's hidden message window: a QObject of the main thread.
// Posted messages are queued calls; sent ones are blocking queued calls
// (direct calls when the sender is already in the main thread). Messages
// still queued when the window is released are dropped with it.
class TTerminalWindow : public QObject {
public:
    using THandler = std::function<void(TTerminalCustomMsg *Msg)>;
    explicit TTerminalWindow(THandler Handler) : Handler(std::move(Handler)) {}

    void Post(TTerminalCustomMsg *Msg);  // takes ownership
    void Send(TTerminalCustomMsg *Msg);  // the sender keeps ownership

private:
    void Deliver(TTerminalCustomMsg *Msg);
    const THandler Handler;
};
