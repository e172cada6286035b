#pragma once

// One fuel-dispensing terminal of a station and the base of the protocol
// families. The exchange run (Sync) executes in the synchronisation worker
// thread; everything that touches the database or a listener is handed to
// the terminal's message window in the main thread (terminalmsg.h).

#include "core/globals.h"
#include "platform/serial/serialport.h"
#include "terminal/exchangedata.h"
#include "terminal/terminalmsg.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ExchangeStore;
class TComPortChannel;
class TTerminal;
class TTerminalDatabase;
class XmlElement;

// The terminal's element of devices.xml.
using TTerminalConfig = XmlElement;

// A terminal's listener. The owner creates it, registers it with AddEvents
// and removes it before freeing it. Events are called in the main thread,
// outside every lock, with the terminal as Sender; any may be empty.
class TTerminalEvents {
public:
    // Whole: the step's work was done to its end; a step stopped before
    // that (cancelled, failed) is not.
    std::function<void(TTerminal *Sender, bool Whole)> OnEndAction;
    std::function<void(TTerminal *Sender)> OnChange;
    std::function<void(TTerminal *Sender)> OnDestroy;
    std::function<void(TTerminal *Sender, const QString &Msg)> OnError;
    std::function<void(TTerminal *Sender, const QString &Name)> OnBeginAction;
    std::function<void(TTerminal *Sender, int Percent)> OnProgressAction;
    std::function<void(TTerminal *Sender, const QString &Msg)> OnWarning;
    std::function<void(TTerminal *Sender, const QString &Msg)> OnInfo;
};

// Tick count (ms, monotonic) of the last modem reset; 0 until the first.
// Every exchange of any terminal starts ModemTimings().ResetSettle ms after
// it at the earliest.
extern std::atomic<int64_t> ModemResetTick;
// Monotonic milliseconds, never 0.
int64_t TickCount();

class TTerminal : private TTerminalMsgHandler {
public:
    enum : uint8_t { StateIdle = 0, StateRunning = 1, StateStopping = 2 };

    // Flags bits of the terminal row.
    enum : int {
        FlagActive = 1 << 0,
        FlagReadGauges = 1 << 1,
        FlagWriteCards = 1 << 2,
        FlagWriteAutos = 1 << 3,
        FlagDispenseAllowed = 1 << 4,
        FlagDispenseForbidden = 1 << 5,
    };

    // Reads the terminal's row, its station, every fuel, its tanks and
    // nozzles through Database (the exchange store), and its line settings or telephone number
    // from Config (may be null). Main thread. Database and Channel are not
    // owned and must outlive the terminal.
    TTerminal(int TerminalId, const TTerminalConfig *Config, TComPortChannel *Channel, TTerminalDatabase *Database);
    virtual ~TTerminal();

    TTerminal(const TTerminal &) = delete;
    TTerminal &operator=(const TTerminal &) = delete;

    // The exchange run, in the worker thread. Throws only "Терминал занят";
    // every other failure goes to the listeners and, while the link is up,
    // into the terminal's stored result.
    void Sync(bool WriteLists);
    // Asks a running exchange to stop at its next IsRunning check and wakes
    // a read or write of its link that waits on the line. A card or vehicle
    // list being written is not cut: the cancel takes effect when the write
    // is whole (for a device that keeps both lists in one table, when both
    // are). Main thread.
    void Cancel();
    // The program is ending: the run stops at once, a list write included,
    // and the link refuses every read and write from now on, so that the
    // finishing step cannot wait on a cut or silent line either. The run is
    // told and stored as ended ("Прервано"), whatever its wait on the line
    // was. Main thread.
    void Abort();

    void AddEvents(TTerminalEvents *Events);
    void RemoveEvents(TTerminalEvents *Events);

    uint8_t GetState();
    bool IsRunning() const { return State.load() == StateRunning; }
    bool HasError();
    QString ErrorText();

    // The lists whose last write to the terminal was cut (ListCards,
    // ListAutos bits): the terminal may hold part of a list and refuse what
    // the rest allows. Kept on the terminal's row until a whole write, and
    // read from there at the start of every run and by RefreshCutLists, so
    // that every desk on the database tells the same.
    enum : int { ListCards = 1 << 0, ListAutos = 1 << 1 };
    int CutLists();
    // What the operator is told for each cut list, in bit order: how to
    // mend it, which for a list this terminal no longer writes begins with
    // turning its writing on again.
    QStringList CutListTexts();
    // The last run failed only because a list stands cut: another attempt
    // without a list write cannot mend that.
    bool FailedForCutLists();
    // Reads the mark again while no run is going on, and makes it the
    // terminal's error, or lifts an error that was the mark's (the list was
    // written whole from another desk meanwhile). A mark that cannot be
    // read leaves what the terminal knew. Main thread; never throws.
    void RefreshCutLists();

    // Fixed once the terminal is created.
    int TerminalId = 0;
    int Version = 0;  // "Pid" mod 10000
    int Flags = 0;
    QString SerialNo;
    QString Name;
    int NetAdr = 0;
    QString AzsName;
    QString Tel;  // modem terminals: the number dialled
    // This terminal's line settings, copied into a serial link before each
    // exchange.
    TSerialSettings PortSettings;
    QList<TFuelRec> Fuels;
    QList<TTankRec> Tanks;
    QList<TPumpRec> Pumps;
    TComPortChannel *const Channel;

    int FuelNoById(int FuelId) const;

    // The range check applied to every tank reading: values out of range
    // or not numbers become 0.
    static void ValidateTankState(TTankState &S);

protected:
    // What a family implements; each runs in the worker thread inside Sync,
    // and an exception from any of them ends the exchange with its message.
    virtual void Connect();
    virtual void ReadTransactions(uint32_t FromNo);
    virtual void WriteCards(const TCardList &Cards);
    virtual void WriteAutos(const QList<TAutoRec> &Autos);
    virtual void ReadTankStates();
    virtual void Finish();
    // A device that keeps cards and vehicles in one table, which the card
    // list's write clears: its two lists are one write, from the clear to
    // the last vehicle, and the vehicles are checked (CheckAutos) before it.
    virtual bool ListsShareOneTable() const { return false; }
    // Throws when the device cannot take a vehicle of the list, before any
    // of the list is sent.
    virtual void CheckAutos(const QList<TAutoRec> &Autos);

    // What a family calls from inside the exchange.
    // WriteCards and WriteAutos call it right before the first request that
    // changes the device's list (after every check that may refuse the
    // list): from there on the list counts as cut until the write ends.
    void ListChangeBegins();
    void AddTransaction(TTrans &T);
    void SaveTankState(TTankState &S);
    void ProgressAction(int Percent);
    void Info(const QString &Text);
    void Warning(const QString &Text);
    void Error(const QString &Text);
    void BeginAction(const QString &Name);
    // Whole: the step's work is done; a step that ends stopped before it
    // must not read as done.
    void EndAction(bool Whole);
    void Changed();
    void SetState(uint8_t S);
    void ClearTransactions();
    // Stopped by Cancel (not by an error).
    bool Cancelled();

    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }

    // Number of the last transaction stored for this terminal; loaded at
    // the start of each exchange, advanced by AddTransaction.
    uint32_t LastTransNo = 0;

private:
    // The message window's steps, one per message (main thread,
    // terminalmsg.h); the database work goes through the exchange store
    // (exchangestore.h), made once with the terminal.
    void DoBeforeSync() override;
    void DoLoadListMarks() override;
    void DoLoadCards(TTerminalLoadCardsMsg *Msg) override;
    void DoLoadAuto(TTerminalLoadAutoMsg *Msg) override;
    void DoSaveTransactions(TTerminalSaveTransactionMsg *Msg) override;
    void DoSaveTankState(TTerminalSaveTankStateMsg *Msg) override;
    void DoComplete() override;
    void DoMarkList(TTerminalListMarkMsg *Msg) override;
    void DoChange() override;
    void DoError(const QString &Text) override;
    void DoWarning(const QString &Text) override;
    void DoInfo(const QString &Text) override;
    void DoBeginAction(const QString &Name) override;
    void DoProgressAction(int Percent) override;
    void DoEndAction(bool Whole) override;
    QList<TTerminalEvents *> ListenersCopy();

    void ReadConfig(const TTerminalConfig *Config);
    void RunSteps(bool WriteLists);
    void WriteListsApart();
    void WriteListsTogether();
    // Sends Msg, a slice at a time, until the list is in or the run stops.
    void LoadList(TTerminalLoadListMsg &Msg);
    void OpenLink();
    void FinishExchange();
    // Writes one list, or both lists of a device that keeps them in one
    // table (List holds their bits), through Write: the terminal's row is
    // marked before the first change of the device's list and, for List and
    // the lists a whole write leaves as the settings ask (Lifts), cleared
    // when the write is whole; a cancel that comes meanwhile is held until
    // then. True when the write was whole.
    bool WriteList(int List, int Lifts, const std::function<void()> &Write);
    void MarkList(int List, bool Cut);
    void ApplyHeldCancel();
    // The stop told once per run (Text), state 2 and the link woken; under FLock.
    void Stop(const QString &Text);
    void SayStop(const QString &Text);
    // The mark as the database holds it now; a mark that cannot be read
    // leaves what the terminal knew. Main thread.
    void LoadCutLists();
    // The texts of every list this terminal might be told cut for.
    QStringList AnyCutListTexts();
    QStringList CutListTexts(int Cut);
    void ReportCutLists();
    void SaveTransactions();
    void TraceTransaction(const TTrans &T);
    void Trace(const QString &Text, uint8_t Level);

    // Posted: the worker goes on. Sent: the worker waits until the main
    // thread has handled it (called directly when already there).
    void PostMsg(TTerminalCustomMsg *Msg);
    void SendMsg(TTerminalCustomMsg *Msg);

    // A standard mutex, not Qt's recursive one, which locks inside Qt's
    // library where the thread checker does not see it.
    std::recursive_mutex FLock;
    QList<TTerminalEvents *> Listeners;
    std::unique_ptr<TTerminalWindow> Handle;
    TTerminalDatabase *const Database;
    const std::unique_ptr<ExchangeStore> Store;
    QList<TTrans> Transactions;
    TCardList Cards;
    QList<TAutoRec> Autos;
    bool FHasError = false;
    bool InAction = false;
    QString FErrorText;
    // Under FLock. FCutLists changes in the main thread only: the mark as
    // last read, and as this session's writes have changed it since,
    // whether or not the database could keep that.
    int FCutLists = 0;
    int WritingList = 0;  // the lists being written, 0 when none
    bool ListMarked = false;
    bool CancelHeld = false;
    bool StopSaid = false;    // this run's stop has been told
    bool Ended = false;       // the program's end stopped this run
    bool MarkWarned = false;  // this run has said that a mark was not stored (worker only)
    std::atomic<uint8_t> State{StateIdle};
};
