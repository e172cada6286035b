#pragma once

// The crossing between an exchange's worker thread and the main thread:
// message objects handed to the terminal's message window, which lives in
// the main thread and there has each message call its own step of the
// handler (the terminal), which calls the listeners or does the database
// work (exchangestore.h). Only plain values cross here: this header does
// not see the terminal.

#include "terminal/exchangedata.h"

#include <QObject>
#include <QString>

// The message of the exception being handled, for the run's error reports.
QString CurrentExceptionText();

class TTerminalCustomMsg;
class TTerminalSaveTankStateMsg;
class TTerminalSaveTransactionMsg;
class TTerminalListMarkMsg;
class TTerminalLoadCardsMsg;
class TTerminalLoadAutoMsg;

// The main thread's side of an exchange: one step per message, called by
// the message window in the main thread.
class TTerminalMsgHandler {
public:
    // Database work; the blocking ones answer in their message.
    virtual void DoBeforeSync() = 0;
    virtual void DoLoadListMarks() = 0;
    virtual void DoLoadCards(TTerminalLoadCardsMsg *Msg) = 0;
    virtual void DoLoadAuto(TTerminalLoadAutoMsg *Msg) = 0;
    virtual void DoSaveTransactions(TTerminalSaveTransactionMsg *Msg) = 0;
    virtual void DoSaveTankState(TTerminalSaveTankStateMsg *Msg) = 0;
    virtual void DoComplete() = 0;
    virtual void DoMarkList(TTerminalListMarkMsg *Msg) = 0;
    // Reports to the listeners.
    virtual void DoChange() = 0;
    virtual void DoError(const QString &Text) = 0;
    virtual void DoWarning(const QString &Text) = 0;
    virtual void DoInfo(const QString &Text) = 0;
    virtual void DoBeginAction(const QString &Name) = 0;
    virtual void DoProgressAction(int Percent) = 0;
    virtual void DoEndAction(bool Whole) = 0;

protected:
    ~TTerminalMsgHandler() = default;
};

class TTerminalCustomMsg {
public:
    virtual ~TTerminalCustomMsg() = default;
    // Calls the handler's step for this message. A message class without
    // a step of its own is a programming error: it is logged, not lost
    // without a trace.
    virtual void Handle(TTerminalMsgHandler &Handler);
};

class TTerminalBeforeSyncMsg : public TTerminalCustomMsg {
public:
    void Handle(TTerminalMsgHandler &Handler) override { Handler.DoBeforeSync(); }
};

// Reads the terminal's list marks as the database holds them now.
class TTerminalLoadListMarksMsg : public TTerminalCustomMsg {
public:
    void Handle(TTerminalMsgHandler &Handler) override { Handler.DoLoadListMarks(); }
};

// Loads a list for writing a slice at a time: each handling loads what a
// short time allows and says whether the list is in, so that the window
// keeps answering (and a cancel is heard) between slices. The sender sends
// the same message again until Done, or until the run stops.
class TTerminalLoadListMsg : public TTerminalCustomMsg {
public:
    bool Done = false;
    int Slices = 0;  // handled so far: the first begins the load
};

class TTerminalLoadCardsMsg : public TTerminalLoadListMsg {
public:
    void Handle(TTerminalMsgHandler &Handler) override { Handler.DoLoadCards(this); }
};

class TTerminalLoadAutoMsg : public TTerminalLoadListMsg {
public:
    void Handle(TTerminalMsgHandler &Handler) override { Handler.DoLoadAuto(this); }
};

class TTerminalErrorMsg : public TTerminalCustomMsg {
public:
    explicit TTerminalErrorMsg(QString Text) : Text(std::move(Text)) {}
    void Handle(TTerminalMsgHandler &Handler) override { Handler.DoError(Text); }
    QString Text;
};

class TTerminalWarningMsg : public TTerminalCustomMsg {
public:
    explicit TTerminalWarningMsg(QString Text) : Text(std::move(Text)) {}
    void Handle(TTerminalMsgHandler &Handler) override { Handler.DoWarning(Text); }
    QString Text;
};

class TTerminalInfoMsg : public TTerminalCustomMsg {
public:
    explicit TTerminalInfoMsg(QString Text) : Text(std::move(Text)) {}
    void Handle(TTerminalMsgHandler &Handler) override { Handler.DoInfo(Text); }
    QString Text;
};

class TTerminalChangeMsg : public TTerminalCustomMsg {
public:
    void Handle(TTerminalMsgHandler &Handler) override { Handler.DoChange(); }
};

class TTerminalBeginAction : public TTerminalCustomMsg {
public:
    explicit TTerminalBeginAction(QString Name) : Name(std::move(Name)) {}
    void Handle(TTerminalMsgHandler &Handler) override { Handler.DoBeginAction(Name); }
    QString Name;
};

class TTerminalProgressAction : public TTerminalCustomMsg {
public:
    explicit TTerminalProgressAction(int Percent) : Percent(Percent) {}
    void Handle(TTerminalMsgHandler &Handler) override { Handler.DoProgressAction(Percent); }
    int Percent;
};

// The end of a step: Whole when its work was done to its end, not stopped
// before it (by a cancel, the program's end or a failure).
class TTerminalEndAction : public TTerminalCustomMsg {
public:
    explicit TTerminalEndAction(bool Whole) : Whole(Whole) {}
    void Handle(TTerminalMsgHandler &Handler) override { Handler.DoEndAction(Whole); }
    const bool Whole;
};

class TTerminalSaveTransactionMsg : public TTerminalCustomMsg {
public:
    void Handle(TTerminalMsgHandler &Handler) override { Handler.DoSaveTransactions(this); }
    bool Ok = false;
    QString ErrorText;
};

class TTerminalSaveTankStateMsg : public TTerminalCustomMsg {
public:
    void Handle(TTerminalMsgHandler &Handler) override { Handler.DoSaveTankState(this); }
    bool Ok = false;
    QString ErrorText;
    TTankState TankState;
};

class TTerminalCompleteMsg : public TTerminalCustomMsg {
public:
    void Handle(TTerminalMsgHandler &Handler) override { Handler.DoComplete(); }
};

// Sets or lifts the terminal's stored mark that one of its lists (a
// TTerminal::ListCards or ListAutos bit) was cut while it was written.
class TTerminalListMarkMsg : public TTerminalCustomMsg {
public:
    TTerminalListMarkMsg(int List, bool Cut) : List(List), Cut(Cut) {}
    void Handle(TTerminalMsgHandler &Handler) override { Handler.DoMarkList(this); }
    const int List;
    const bool Cut;
    bool Ok = false;
    QString ErrorText;
};

// The terminal's hidden message window: a QObject of the main thread.
// Posted messages are queued calls; sent ones are blocking queued calls
// (direct calls when the sender is already in the main thread). Messages
// still queued when the window is released are dropped with it. The
// handler must outlive the window.
class TTerminalWindow : public QObject {
public:
    explicit TTerminalWindow(TTerminalMsgHandler &Handler) : Handler(Handler) {}

    void Post(TTerminalCustomMsg *Msg);  // takes ownership
    void Send(TTerminalCustomMsg *Msg);  // the sender keeps ownership

private:
    void Deliver(TTerminalCustomMsg *Msg);
    TTerminalMsgHandler &Handler;
};
