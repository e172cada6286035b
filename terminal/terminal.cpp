#include "terminal/terminal.h"

#include "core/card.h"
#include "core/localize.h"
#include "platform/base/datetime.h"
#include "platform/base/exception.h"
#include "platform/xml/xmltree.h"
#include "terminal/channel.h"
#include "terminal/exchangestore.h"
#include "terminal/terminalmsg.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

std::atomic<int64_t> ModemResetTick{0};

int64_t TickCount()
{
    using namespace std::chrono;
    // Offset by one so that no tick is ever 0, which means "never reset".
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

namespace {

QString TankStateText(const char *format, const TTankState &S)
{
    return QString::asprintf(format, int(S.TankNo), int(S.Status), S.Level, S.Volume, S.Temperature, S.Density,
                             S.WaterLevel);
}

// Calls one event of every listener of a copy of the list, in registration
// order, outside the terminal's lock: a listener may add or remove
// listeners from inside its event.
template <typename Event, typename... Args>
void Notify(const QList<TTerminalEvents *> &listeners, Event TTerminalEvents::*event, const Args &...args)
{
    for (TTerminalEvents *e : listeners)
        if (e->*event) (e->*event)(args...);
}

// A reading outside its range, or not a number at all, is stored as 0.
double InRange(double value, double low, double high)
{
    return std::isnan(value) || value < low || value > high ? 0.0 : value;
}

}  // namespace

TTerminal::TTerminal(int TerminalId, const TTerminalConfig *Config, TComPortChannel *Channel,
                     TTerminalDatabase *Database)
    : TerminalId(TerminalId),
      Channel(Channel),
      Database(Database),
      Store(std::make_unique<ExchangeStore>(*Database, TerminalId))
{
    Handle = std::make_unique<TTerminalWindow>(static_cast<TTerminalMsgHandler &>(*this));
    ReadConfig(Config);
    Store->loadTerminal(*this);
    // A list cut in an earlier session is the terminal's error until a
    // whole list is written: the indicator shows it from the start.
    RefreshCutLists();
}

TTerminal::~TTerminal()
{
    // Reports still queued for the window are dropped with it.
    Handle.reset();
    const QList<TTerminalEvents *> listeners = ListenersCopy();
    for (auto it = listeners.crbegin(); it != listeners.crend(); ++it)
        if ((*it)->OnDestroy) (*it)->OnDestroy(this);
    ClearTransactions();
}

void TTerminal::ReadConfig(const TTerminalConfig *Config)
{
    if (dynamic_cast<TModemChannel *>(Channel)) {
        const XmlElement *modem = Config ? Config->child(QStringLiteral("modem")) : nullptr;
        Tel = modem ? modem->attribute(QStringLiteral("tel"), QStringLiteral("???")) : QStringLiteral("???");
    } else {
        PortSettings = ReadComSettings(Config ? Config->child(QStringLiteral("com")) : nullptr);
    }
}

// ---------------------------------------------------------------- state

uint8_t TTerminal::GetState()
{
    QMutexLocker lock(&FLock);
    return State.load();
}

bool TTerminal::HasError()
{
    QMutexLocker lock(&FLock);
    return FHasError;
}

QString TTerminal::ErrorText()
{
    QMutexLocker lock(&FLock);
    return FErrorText;
}

void TTerminal::AddEvents(TTerminalEvents *Events)
{
    QMutexLocker lock(&FLock);
    if (!Listeners.contains(Events)) Listeners.append(Events);
}

void TTerminal::RemoveEvents(TTerminalEvents *Events)
{
    QMutexLocker lock(&FLock);
    Listeners.removeAll(Events);
}

void TTerminal::ClearTransactions()
{
    QMutexLocker lock(&FLock);
    Transactions.clear();
}

int TTerminal::FuelNoById(int FuelId) const
{
    for (const TFuelRec &f : Fuels)
        if (f.FuelId == FuelId) return f.FuelNo;
    return 0;
}

void TTerminal::Cancel()
{
    QMutexLocker lock(&FLock);
    if (GetState() != StateRunning) return;
    if (WritingList) {
        // A list cut short leaves the terminal refusing cards it should
        // take: the write goes on to its end, and the run stops after it.
        if (CancelHeld) return;
        CancelHeld = true;
        SayStop(QStringLiteral("Прервано пользователем"));
        Info(QStringLiteral("Запись списка в терминал будет завершена"));
        return;
    }
    Stop(QStringLiteral("Прервано пользователем"));
}

void TTerminal::Abort()
{
    QMutexLocker lock(&FLock);
    CancelHeld = false;
    if (GetState() != StateIdle) Ended = true;
    // Stopping before the line is stopped: a request the abort wakes must
    // find the run stopping, or the silence it reads would be taken for
    // the device's (a time-out, a failed run).
    if (GetState() == StateRunning) Stop(QStringLiteral("Прервано"));
    if (Channel) Channel->Abort();
}

void TTerminal::Stop(const QString &Text)
{
    SayStop(Text);
    SetState(StateStopping);
    // Under the lock: the run lifts an earlier interrupt only under it,
    // as it starts, so this one is never lost.
    if (Channel) Channel->Interrupt();
}

void TTerminal::SayStop(const QString &Text)
{
    // A cancel held for a list and the program's end after it are one stop.
    if (std::exchange(StopSaid, true)) return;
    Warning(Text);
}

int TTerminal::CutLists()
{
    QMutexLocker lock(&FLock);
    return FCutLists;
}

QStringList TTerminal::CutListTexts() { return CutListTexts(CutLists()); }

QStringList TTerminal::CutListTexts(int Cut)
{
    const auto advice = [this](int flag) {
        // A list this terminal no longer writes is mended only once it does.
        return (Flags & flag) ? QStringLiteral(" записан не полностью: выполните синхронизацию с записью справочников")
                              : QStringLiteral(
                                    " записан не полностью: включите запись списка в настройках терминала "
                                    "и выполните синхронизацию с записью справочников");
    };
    QStringList texts;
    if (Cut & ListCards) texts << QStringLiteral("Список карт терминала «%1»").arg(Name) + advice(FlagWriteCards);
    if (Cut & ListAutos)
        texts << QStringLiteral("Справочник автомобилей терминала «%1»").arg(Name) + advice(FlagWriteAutos);
    return texts;
}

QStringList TTerminal::AnyCutListTexts() { return CutListTexts(ListCards | ListAutos); }

bool TTerminal::FailedForCutLists()
{
    QMutexLocker lock(&FLock);
    return FHasError && CutListTexts().contains(FErrorText);
}

void TTerminal::LoadCutLists()
{
    const std::optional<int> stored = Store->cutLists();
    QMutexLocker lock(&FLock);
    if (stored) FCutLists = *stored;
}

void TTerminal::RefreshCutLists()
{
    if (GetState() != StateIdle) return;
    LoadCutLists();
    QMutexLocker lock(&FLock);
    // Another error of the last run stays what the terminal shows.
    if (FHasError && !AnyCutListTexts().contains(FErrorText)) return;
    const QStringList cut = CutListTexts();
    FHasError = !cut.isEmpty();
    FErrorText = cut.value(0);
}

bool TTerminal::Cancelled()
{
    QMutexLocker lock(&FLock);
    return State.load() == StateStopping && !FHasError;
}

// ---------------------------------------------------------------- reports

void TTerminal::Trace(const QString &Text, uint8_t Level)
{
    if (Channel) Channel->Log(Text, Level, QString(), true);
}

void TTerminal::Error(const QString &Text)
{
    {
        QMutexLocker lock(&FLock);
        State = StateStopping;
        FHasError = true;
        FErrorText = Text;
    }
    PostMsg(new TTerminalErrorMsg(Text));
    Trace(Text, 2);
}

void TTerminal::Warning(const QString &Text)
{
    Trace(Text, 1);
    PostMsg(new TTerminalWarningMsg(Text));
}

void TTerminal::Info(const QString &Text)
{
    Trace(Text, 1);
    PostMsg(new TTerminalInfoMsg(Text));
}

void TTerminal::BeginAction(const QString &Name)
{
    InAction = true;
    Trace(QStringLiteral("**********  ") + Name + QStringLiteral("  **********"), 0);
    PostMsg(new TTerminalBeginAction(Name));
}

void TTerminal::ProgressAction(int Percent) { PostMsg(new TTerminalProgressAction(Percent)); }

void TTerminal::EndAction(bool Whole)
{
    InAction = false;
    PostMsg(new TTerminalEndAction(Whole));
}

void TTerminal::Changed() { PostMsg(new TTerminalChangeMsg); }

void TTerminal::SetState(uint8_t S)
{
    State = S;
    Changed();
}

void TTerminal::PostMsg(TTerminalCustomMsg *Msg) { Handle->Post(Msg); }

void TTerminal::SendMsg(TTerminalCustomMsg *Msg) { Handle->Send(Msg); }

// ---------------------------------------------------------------- operations a family overrides

void TTerminal::Connect() {}

void TTerminal::ReadTransactions(uint32_t) { throw Exception(QStringLiteral("Функция не поддерживается")); }

void TTerminal::WriteCards(const TCardList &) { throw Exception(QStringLiteral("Функция не поддерживается")); }

void TTerminal::WriteAutos(const QList<TAutoRec> &) { throw Exception(QStringLiteral("Функция не поддерживается")); }

void TTerminal::ReadTankStates() { throw Exception(QStringLiteral("Функция не поддерживается")); }

void TTerminal::Finish() {}

// ---------------------------------------------------------------- data a family hands over

void TTerminal::ValidateTankState(TTankState &S)
{
    S.Level = InRange(S.Level, 0, 10000);
    S.Volume = InRange(S.Volume, 0, 100000);
    S.Temperature = InRange(S.Temperature, -50, 50);
    S.Density = InRange(S.Density, 0, 1);
    S.WaterLevel = InRange(S.WaterLevel, 0, S.Level);
}

void TTerminal::AddTransaction(TTrans &T)
{
    const uint64_t expected = uint64_t(LastTransNo) + 1;
    if (T.TransNo <= LastTransNo) return;  // stored by an earlier exchange
    if (T.TransNo != expected)
        throw Exception(QStringLiteral("Неверный номер транзакции %1 (ожидается %2)").arg(T.TransNo).arg(expected));
    ValidateTankState(T.TankBegin);
    ValidateTankState(T.TankEnd);
    TraceTransaction(T);
    ++LastTransNo;
    qsizetype pending;
    {
        QMutexLocker lock(&FLock);
        Transactions.append(T);
        pending = Transactions.size();
    }
    // Batches keep memory bounded and lose at most one batch on a failure.
    if (pending > 50) SaveTransactions();
}

void TTerminal::TraceTransaction(const TTrans &T)
{
    const QString pattern = QStringLiteral("dd.mm.yyyy hh:nn");
    Trace(QStringLiteral(" "), 0);
    Trace(QStringLiteral(" ") + Translate(QStringLiteral("номер")) + QStringLiteral(":     ") +
              QString::number(T.TransNo),
          0);
    Trace(QStringLiteral(" ") + Translate(QStringLiteral("дата")) + QStringLiteral(":      ") +
              datetime::format(pattern, T.DateBegin) + QStringLiteral(" - ") + datetime::format(pattern, T.DateEnd),
          0);
    Trace(QStringLiteral(" ") + Translate(QStringLiteral("карта")) + QStringLiteral(":     ") + T.CardNo, 0);
    Trace(QStringLiteral(" ") + Translate(QStringLiteral("объем")) + QStringLiteral(":     ") +
              QString::number(T.Volume, 'f', 2),
          0);
    Trace(QStringLiteral(" ") + Translate(QStringLiteral("трк")) + QStringLiteral(":       ") +
              QString::asprintf("%d.%d, cnt: %2.2f - %2.2f", T.PumpNo, T.NozzleNo, T.CounterBegin, T.CounterEnd),
          0);
    const char *tankFormat = "#%d: st=%d, L=%4.2f, V=%5f, T=%3.1f, P=%0.4f, W=%3.1f";
    Trace(QStringLiteral(" ") + Translate(QStringLiteral("резервуар")) + QStringLiteral(": ") +
              TankStateText(tankFormat, T.TankBegin),
          0);
    Trace(QString(12, QLatin1Char(' ')) + TankStateText(tankFormat, T.TankEnd), 0);
    // The vehicle's code is its PIN (or a vehicle card's number): the trace
    // says that one came, not which.
    Trace(QStringLiteral("      авто: ") + (T.Auto.isEmpty() ? QString() : QStringLiteral("******")), 0);
}

void TTerminal::SaveTransactions()
{
    TTerminalSaveTransactionMsg msg;
    SendMsg(&msg);
    if (!msg.Ok) throw Exception(msg.ErrorText);
    ClearTransactions();
}

void TTerminal::SaveTankState(TTankState &S)
{
    ValidateTankState(S);
    Trace(QStringLiteral(" резервуар : ") + TankStateText("n=%d, st=%d, L=%4.2f, V=%5f, T=%3.1f, P=%0.4f, W=%3.1f", S),
          0);
    TTerminalSaveTankStateMsg msg;
    msg.TankState = S;
    SendMsg(&msg);
    if (!msg.Ok) throw Exception(msg.ErrorText);
}

// ---------------------------------------------------------------- the exchange run

void TTerminal::Sync(bool WriteLists)
{
    {
        QMutexLocker lock(&FLock);
        if (State != StateIdle) throw Exception(QStringLiteral("Терминал занят"));
        State = StateRunning;
        StopSaid = false;
        Ended = false;
        MarkWarned = false;
        // A cancel of an earlier run on this line is over.
        if (Channel) Channel->ClearInterrupt();
    }
    Changed();
    // Another desk may have written the lists whole, or cut them, since
    // this one last looked: the run tells the mark as it stands now.
    {
        TTerminalLoadListMarksMsg msg;
        SendMsg(&msg);
    }
    // Said once: the operator learns why there is no trace to look at.
    if (Channel) {
        if (const QString why = Channel->TakeLogOpenError(); !why.isEmpty()) Warning(why);
    }

    try {
        RunSteps(WriteLists);
    } catch (...) {
        const QString text = CurrentExceptionText();
        // A cancel stops the line under a request: what fails then is the
        // cancel's doing, not the terminal's, and the run is no failure.
        if (Cancelled())
            Trace(text, 1);
        else
            Error(text);
        if (InAction) EndAction(false);
    }
    ReportCutLists();
    try {
        FinishExchange();
    } catch (...) {
        // Its steps report their own failures; should anything else escape,
        // the terminal must still come back to idle.
    }

    {
        QMutexLocker lock(&FLock);
        State = StateIdle;
    }
    Changed();
}

void TTerminal::RunSteps(bool WriteLists)
{
    BeginAction(QStringLiteral("Инициализация"));
    {
        QMutexLocker lock(&FLock);
        FHasError = false;
        FErrorText.clear();
    }
    // A modem that was reset needs this long before any line is used again.
    if (const int64_t reset = ModemResetTick.load(); reset != 0) {
        const int64_t wait = reset + ModemTimings().ResetSettle - TickCount();
        if (wait > 0) Channel->Pause(int(std::min<int64_t>(wait, ModemTimings().ResetSettle)));
    }
    // Stopped while it waited: the line is not opened at all.
    if (!IsRunning()) {
        EndAction(false);
        return;
    }
    OpenLink();

    if (IsRunning()) {
        TTerminalBeforeSyncMsg msg;
        SendMsg(&msg);
    }
    if (IsRunning()) Connect();
    // A family's step stopped by a cancel returns as if it were done: only
    // a run still going tells that it was.
    EndAction(IsRunning());

    if (IsRunning()) {
        std::exception_ptr readFailure;
        try {
            BeginAction(QStringLiteral("Чтение транзакций"));
            ReadTransactions(LastTransNo + 1);
            EndAction(IsRunning());
        } catch (...) {
            readFailure = std::current_exception();
        }
        bool pending;
        {
            QMutexLocker lock(&FLock);
            pending = !Transactions.isEmpty();
        }
        // What was read before a failure is stored all the same; a failed
        // save outweighs the read's own failure.
        if (pending) SaveTransactions();
        if (readFailure) std::rethrow_exception(readFailure);
    }

    int gauged = 0;
    for (const TTankRec &t : Tanks) gauged += t.Gauged ? 1 : 0;
    if (IsRunning() && (Flags & FlagReadGauges) && gauged >= 1) {
        BeginAction(QStringLiteral("Чтение показаний уровнемеров"));
        ReadTankStates();
        EndAction(IsRunning());
    }

    if (!WriteLists) return;
    if ((Flags & FlagWriteCards) && (Flags & FlagWriteAutos) && ListsShareOneTable())
        WriteListsTogether();
    else
        WriteListsApart();
}

void TTerminal::WriteListsApart()
{
    if (IsRunning() && (Flags & FlagWriteCards)) {
        BeginAction(QStringLiteral("Запись карт"));
        TTerminalLoadCardsMsg msg;
        LoadList(msg);
        // The card list's clear empties the vehicles of a device that keeps
        // both in one table: with the vehicle list not written, a whole card
        // write leaves the device as the settings ask, vehicles' mark or not.
        const int lifts = ListsShareOneTable() && !(Flags & FlagWriteAutos) ? ListCards | ListAutos : ListCards;
        // A failed load stops the run; the list must not be written empty,
        // nor in part after a cancel during the load.
        EndAction(IsRunning() && WriteList(ListCards, lifts, [this] { WriteCards(Cards); }));
    }
    if (IsRunning() && (Flags & FlagWriteAutos)) {
        BeginAction(QStringLiteral("Запись справочника автомобилей"));
        TTerminalLoadAutoMsg msg;
        LoadList(msg);
        EndAction(IsRunning() && WriteList(ListAutos, ListAutos, [this] { WriteAutos(Autos); }));
    }
}

void TTerminal::WriteListsTogether()
{
    if (!IsRunning()) return;
    BeginAction(QStringLiteral("Запись карт"));
    // Both lists are loaded and the vehicles checked before the card list
    // clears the table: a vehicle list that cannot be loaded or written
    // then changes nothing on the device.
    TTerminalLoadCardsMsg cards;
    LoadList(cards);
    if (IsRunning()) {
        TTerminalLoadAutoMsg autos;
        LoadList(autos);
    }
    if (!IsRunning()) {
        EndAction(false);
        return;
    }
    CheckAutos(Autos);
    const bool whole = WriteList(ListCards | ListAutos, ListCards | ListAutos, [this] {
        WriteCards(Cards);
        if (!IsRunning()) return;
        EndAction(true);
        BeginAction(QStringLiteral("Запись справочника автомобилей"));
        WriteAutos(Autos);
    });
    EndAction(whole);
}

void TTerminal::LoadList(TTerminalLoadListMsg &Msg)
{
    do SendMsg(&Msg);
    while (!Msg.Done && IsRunning());
}

bool TTerminal::WriteList(int List, int Lifts, const std::function<void()> &Write)
{
    {
        QMutexLocker lock(&FLock);
        if (State != StateRunning) return false;
        WritingList = List;
        ListMarked = false;
        CancelHeld = false;
    }
    bool whole;
    try {
        Write();
        // Stopped by the program's end or an error, the list is not whole;
        // the operator's cancel is held until it is.
        whole = IsRunning();
        if (ListMarked && whole) MarkList(List | Lifts, false);
    } catch (...) {
        // The write failed by itself: a cancel held meanwhile changes
        // nothing of that failure.
        QMutexLocker lock(&FLock);
        WritingList = 0;
        CancelHeld = false;
        throw;
    }
    ApplyHeldCancel();
    return whole;
}

void TTerminal::ListChangeBegins()
{
    if (WritingList == 0 || ListMarked) return;
    // Marked before the device's list changes: whatever cuts the write from
    // here on (the program's end, the line, a crash), the mark outlives it.
    ListMarked = true;
    MarkList(WritingList, true);
}

void TTerminal::MarkList(int List, bool Cut)
{
    TTerminalListMarkMsg msg(List, Cut);
    SendMsg(&msg);
    if (msg.Ok) return;
    // The list is written all the same: a station waiting for its cards
    // must not wait for the mark too. This run still knows what it wrote;
    // the operator learns once what the next ones will not, and the
    // engine's own words go to the trace.
    Trace(msg.ErrorText, 1);
    if (std::exchange(MarkWarned, true)) return;
    Warning(Cut ? QStringLiteral("Отметка о начале записи списка в терминал не сохранена в базе данных: "
                                 "если запись прервётся, следующие синхронизации об этом не сообщат")
                : QStringLiteral("Отметка о начале записи списка в терминал не снята в базе данных: "
                                 "список записан целиком, но следующие синхронизации сообщат о нём как о "
                                 "записанном не полностью, пока он не будет записан снова"));
}

void TTerminal::ApplyHeldCancel()
{
    QMutexLocker lock(&FLock);
    WritingList = 0;
    if (!std::exchange(CancelHeld, false) || State != StateRunning) return;
    SetState(StateStopping);
    if (Channel) Channel->Interrupt();
}

void TTerminal::CheckAutos(const QList<TAutoRec> &) {}

void TTerminal::ReportCutLists()
{
    for (const QString &text : CutListTexts()) {
        if (!HasError()) {
            Error(text);
        } else {
            // An earlier error stays the run's result; this one is told too.
            PostMsg(new TTerminalErrorMsg(text));
            Trace(text, 2);
        }
    }
}

void TTerminal::OpenLink()
{
    auto *modem = dynamic_cast<TModemChannel *>(Channel);
    if (!modem) {
        Channel->Settings = PortSettings;
        Channel->Open();
        return;
    }

    modem->Open();
    modem->SetUp();
    QStringList answer;
    if (!modem->Cusd.isEmpty()) {
        Info(QStringLiteral("-запрос баланса"));
        QString text;
        // An answer of one line (an error, a time-out) is shown as it came.
        if (!modem->QueryBalance(answer, text)) text = answer.value(0);
        Warning(text);
    }
    if (IsRunning()) {
        Info(QStringLiteral("-дозвон на номер ") + Tel);
        answer.clear();
        Warning(modem->Dial(Tel, answer));
    }
}

void TTerminal::FinishExchange()
{
    auto linkUp = [this] {
        TOperationStatus status;
        Channel->GetStatus(status);
        return status.Ok;
    };
    // After a failure of the link itself the port is already closed and
    // the stored result stays as it was.
    if (!linkUp()) {
        if (InAction) EndAction(false);
        return;
    }
    // After a cancel the finishing step talks to the terminal again; only
    // the program's end (an abort) keeps the line stopped.
    Channel->ClearInterrupt();

    // A run stopped earlier finishes whole; a stop that comes during this
    // step, and the program's end, may leave the device unfinished.
    const bool runningBefore = IsRunning();
    bool whole = false;
    try {
        BeginAction(QStringLiteral("Завершение"));
        Finish();
        TTerminalCompleteMsg msg;
        SendMsg(&msg);
        QMutexLocker lock(&FLock);
        whole = !Ended && (!runningBefore || IsRunning());
    } catch (...) {
        Error(CurrentExceptionText());
    }

    // Hang up whatever happened above: a modem left in a data call would
    // pass the next terminal's commands to this one.
    auto *modem = dynamic_cast<TModemChannel *>(Channel);
    if (modem && linkUp()) {
        try {
            modem->HangUp();
            if (HasError()) {
                ModemResetTick = TickCount();
                modem->Reset();
            }
        } catch (...) {
            // The hang-up's results are ignored; a failed write already
            // closed the port.
        }
    }

    // The next terminal on this line must not find the port open with
    // these settings, whatever failed before. Only the program's end keeps
    // a modem's line open while a call may be up: its own hang-up follows
    // once every exchange has stopped (TModemChannel::EndCall).
    if (linkUp() && !(modem && modem->CallLeftForEnd())) {
        try {
            Channel->Close();
        } catch (...) {}
    }
    if (InAction) EndAction(whole);
}

// ---------------------------------------------------------------- the message window's handling (main thread)

void TTerminal::DoBeforeSync()
{
    try {
        LastTransNo = Store->lastTransNo();
        ClearTransactions();
        // Cards of an earlier exchange whose link failed before its end.
        Cards.clear();
    } catch (...) {
        Error(CurrentExceptionText());
    }
}

namespace {

// How long one slice of a list's load holds the main thread: short enough
// that the window keeps painting and a cancel is heard at once.
constexpr int kListSliceMs = 40;

}  // namespace

void TTerminal::DoLoadCards(TTerminalLoadCardsMsg *Msg)
{
    const bool begin = Msg->Slices++ == 0;
    if (begin) Cards.clear();
    try {
        Msg->Done = Store->loadCards(begin, Cards, QDeadlineTimer(kListSliceMs));
    } catch (...) {
        // Half a list must never reach the terminal.
        Cards.clear();
        Msg->Done = true;
        Error(CurrentExceptionText());
    }
}

void TTerminal::DoLoadAuto(TTerminalLoadAutoMsg *Msg)
{
    const bool begin = Msg->Slices++ == 0;
    if (begin) Autos.clear();
    try {
        Msg->Done = Store->loadAutos(begin, Autos, QDeadlineTimer(kListSliceMs));
    } catch (...) {
        Autos.clear();
        Msg->Done = true;
        Error(CurrentExceptionText());
    }
}

void TTerminal::DoSaveTransactions(TTerminalSaveTransactionMsg *Msg)
{
    QList<TTrans> batch;
    {
        QMutexLocker lock(&FLock);
        batch = Transactions;
    }
    try {
        Store->saveTransactions(batch, *this);
        Msg->Ok = true;
    } catch (...) {
        Msg->Ok = false;
        Msg->ErrorText = CurrentExceptionText();
    }
    ClearTransactions();
    if (Msg->Ok) Store->mergeTransactionDays();
}

void TTerminal::DoSaveTankState(TTerminalSaveTankStateMsg *Msg)
{
    try {
        Store->saveTankState(Msg->TankState);
        Msg->Ok = true;
    } catch (...) {
        Msg->Ok = false;
        Msg->ErrorText = CurrentExceptionText();
    }
}

void TTerminal::DoLoadListMarks() { LoadCutLists(); }

void TTerminal::DoComplete()
{
    try {
        bool failed;
        QString text;
        {
            QMutexLocker lock(&FLock);
            failed = FHasError;
            text = FErrorText;
            // Stopped by the program's end: not done, and not the
            // terminal's failure either.
            if (!failed && Ended) {
                failed = true;
                text = QStringLiteral("Прервано");
            }
        }
        Store->complete(failed, text);
        Cards.clear();
        if (Database->RefreshPages) Database->RefreshPages();
    } catch (...) {
        Error(CurrentExceptionText());
    }
}

void TTerminal::DoMarkList(TTerminalListMarkMsg *Msg)
{
    // This session knows what it writes whether or not the database keeps
    // the mark: a list about to be written counts as cut, should the write
    // be cut, and a list written whole is whole.
    {
        QMutexLocker lock(&FLock);
        if (Msg->Cut)
            FCutLists |= Msg->List;
        else
            FCutLists &= ~Msg->List;
    }
    try {
        Store->markList(Msg->List, Msg->Cut);
        Msg->Ok = true;
    } catch (...) {
        Msg->Ok = false;
        Msg->ErrorText = CurrentExceptionText();
    }
}

// ---------------------------------------------------------------- listener calls (main thread)

QList<TTerminalEvents *> TTerminal::ListenersCopy()
{
    QMutexLocker lock(&FLock);
    return Listeners;
}

void TTerminal::DoChange() { Notify(ListenersCopy(), &TTerminalEvents::OnChange, this); }

void TTerminal::DoError(const QString &Text) { Notify(ListenersCopy(), &TTerminalEvents::OnError, this, Text); }

void TTerminal::DoWarning(const QString &Text) { Notify(ListenersCopy(), &TTerminalEvents::OnWarning, this, Text); }

void TTerminal::DoInfo(const QString &Text) { Notify(ListenersCopy(), &TTerminalEvents::OnInfo, this, Text); }

void TTerminal::DoBeginAction(const QString &Name)
{
    Notify(ListenersCopy(), &TTerminalEvents::OnBeginAction, this, Name);
}

void TTerminal::DoProgressAction(int Percent)
{
    Notify(ListenersCopy(), &TTerminalEvents::OnProgressAction, this, Percent);
}

void TTerminal::DoEndAction(bool Whole) { Notify(ListenersCopy(), &TTerminalEvents::OnEndAction, this, Whole); }
