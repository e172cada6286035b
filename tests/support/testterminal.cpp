/*
 * Both ends of the tests' line protocol. TestDevice answers each request line on the line's thread
 * under its own mutex. TTestTerminal writes requests through the base class's Channel and passes
 * the answers on to the base's callbacks (AddTransaction, SaveTankState, Info, ProgressAction).
 * Transactions and tank readings travel as ';'-separated fields, written by EncodeTrans and
 * EncodeTank and read back by DecodeTrans and DecodeTank. Tests steer the device from their own
 * thread: HoldOn parks a chosen answer until Release, and BeforeRecord runs just before a journal
 * entry goes out.
 */
#include "tests/support/testterminal.h"

#include "core/card.h"
#include "platform/base/exception.h"
#include "terminal/channel.h"

#include <QDateTime>

namespace testterm {

namespace {

// Seventeen significant digits carry a double through text exactly, so decoded volumes and
// counters compare equal to the ones sent.
QByteArray Num(double v) { return QByteArray::number(v, 'g', 17); }

QByteArray EncodeTank(const TTankState &S)
{
    return QByteArray::number(S.TankNo) + ';' + QByteArray::number(S.Status) + ';' + Num(S.Level) + ';' +
           Num(S.Volume) + ';' + Num(S.Temperature) + ';' + Num(S.Density) + ';' + Num(S.WaterLevel);
}

// QList::value gives an empty array past the end, which converts to zero, so a short answer yields
// zeros rather than an out-of-range access.
TTankState DecodeTank(const QList<QByteArray> &f, int i)
{
    TTankState S;
    S.TankNo = uint8_t(f.value(i).toInt());
    S.Status = uint8_t(f.value(i + 1).toInt());
    S.Level = f.value(i + 2).toDouble();
    S.Volume = f.value(i + 3).toDouble();
    S.Temperature = f.value(i + 4).toDouble();
    S.Density = f.value(i + 5).toDouble();
    S.WaterLevel = f.value(i + 6).toDouble();
    return S;
}

}  // namespace

// Fourteen scalar fields come first, then the starting and ending tank states of seven fields
// each; times go as milliseconds since the epoch.
QByteArray EncodeTrans(const TTrans &T)
{
    return QByteArray::number(T.TransNo) + ';' + T.CardNo.toLatin1() + ';' + Num(T.Volume) + ';' +
           QByteArray::number(T.Operation) + ';' + QByteArray::number(T.PumpNo) + ';' + QByteArray::number(T.NozzleNo) +
           ';' + QByteArray::number(T.TankNo) + ';' + QByteArray::number(T.FuelNo) + ';' +
           QByteArray::number(T.DateBegin.toMSecsSinceEpoch()) + ';' +
           QByteArray::number(T.DateEnd.toMSecsSinceEpoch()) + ';' + Num(T.CounterBegin) + ';' + Num(T.CounterEnd) +
           ';' + QByteArray::number(T.AutoType) + ';' + T.Auto.toUtf8() + ';' + EncodeTank(T.TankBegin) + ';' +
           EncodeTank(T.TankEnd);
}

TTrans DecodeTrans(const QList<QByteArray> &f, int i)
{
    TTrans T;
    T.TransNo = f.value(i).toUInt();
    T.CardNo = QString::fromLatin1(f.value(i + 1));
    T.Volume = f.value(i + 2).toDouble();
    T.Operation = uint8_t(f.value(i + 3).toInt());
    T.PumpNo = f.value(i + 4).toInt();
    T.NozzleNo = f.value(i + 5).toInt();
    T.TankNo = f.value(i + 6).toInt();
    T.FuelNo = f.value(i + 7).toInt();
    T.DateBegin = QDateTime::fromMSecsSinceEpoch(f.value(i + 8).toLongLong());
    T.DateEnd = QDateTime::fromMSecsSinceEpoch(f.value(i + 9).toLongLong());
    T.CounterBegin = f.value(i + 10).toDouble();
    T.CounterEnd = f.value(i + 11).toDouble();
    T.AutoType = uint8_t(f.value(i + 12).toInt());
    T.Auto = QString::fromUtf8(f.value(i + 13));
    T.TankBegin = DecodeTank(f, i + 14);
    // The scalars end at i + 13 and the starting tank takes i + 14 to i + 20, so the ending tank
    // starts at i + 21.
    T.TankEnd = DecodeTank(f, i + 21);
    return T;
}

TTrans Trans(uint32_t no, double volume)
{
    TTrans T;
    T.TransNo = no;
    T.CardNo = QStringLiteral("0A0B0C0D");
    T.Volume = volume;
    T.Operation = 0;
    T.PumpNo = 1;
    T.NozzleNo = 1;
    T.TankNo = 1;
    T.FuelNo = 1;
    T.DateBegin = QDateTime(QDate(2026, 3, 10), QTime(8, 0)).addSecs(60 * no);
    T.DateEnd = T.DateBegin.addSecs(45);
    // Successive numbers give adjoining counter ranges. With volume 10, number 3 runs from 1030 to
    // 1040 and number 4 from 1040 to 1050.
    T.CounterBegin = 1000 + no * volume;
    T.CounterEnd = T.CounterBegin + volume;
    T.TankBegin = {1, 0, 1500, 20000, 12.5, 0.745, 10};
    T.TankEnd = {1, 0, 1490, 19990, 12.5, 0.745, 10};
    return T;
}

// ---------------------------------------------------------------- the device

void TestDevice::SetJournal(const QList<int> &numbers)
{
    std::lock_guard lock(mutex_);
    Journal.clear();
    for (int no : numbers) Journal << Trans(uint32_t(no), 12.5);
}

// This is the exact line the terminal sends for the index, because answer compares whole lines.
void TestDevice::HoldAt(int index) { HoldOn("TR;" + QByteArray::number(index)); }

void TestDevice::HoldOn(const QByteArray &request)
{
    std::lock_guard lock(mutex_);
    holdOn_ = request;
}

bool TestDevice::Holding() const
{
    std::lock_guard lock(mutex_);
    return holding_;
}

// Clearing holdOn_ makes the wait predicate true for any parked line. The destructor calls this
// too, so no line thread is left waiting.
void TestDevice::Release()
{
    std::lock_guard lock(mutex_);
    holdOn_.clear();
    released_.notify_all();
}

// Every line is recorded first. A line equal to holdOn_ sleeps on released_, which drops the mutex
// so Holding and Release still work, until holdOn_ changes. An unknown command gets "?".
QByteArray TestDevice::answer(const QByteArray &line)
{
    const QList<QByteArray> f = line.split(';');
    {
        std::unique_lock lock(mutex_);
        requests_ << QString::fromLatin1(line);
        if (line == holdOn_) {
            holding_ = true;
            released_.wait(lock, [&] { return holdOn_ != line; });
            holding_ = false;
        }
    }
    const QByteArray cmd = f.value(0);
    if (cmd == "ID") {
        const int open = ++Open;
        // This raises MaxOpen to open unless it is already higher. A failed compare_exchange_weak
        // reloads max, so the loop ends once MaxOpen >= open, even while other devices race.
        for (int max = MaxOpen; open > max && !MaxOpen.compare_exchange_weak(max, open);) {}
        // A foreign serial still counts as an open exchange; only "FIN" lowers Open, and it does
        // so even when refused.
        if (WrongIds > 0) {
            --WrongIds;
            return "ID;99999";
        }
        return "ID;" + Serial.toLatin1();
    }
    if (cmd == "TR") {
        const int index = f.value(1).toInt();
        {
            std::lock_guard lock(mutex_);
            if (index >= Journal.size()) return "E";
        }
        // The callback runs with the mutex released, so it may change the journal or set a hold
        // without deadlocking. The entry is looked up only after it returns.
        if (BeforeRecord) BeforeRecord(index);
        std::lock_guard lock(mutex_);
        return "R;" + EncodeTrans(Journal.at(index));
    }
    if (cmd == "TK") {
        const int tank = f.value(1).toInt();
        return Gauges.contains(tank) ? "K;" + EncodeTank(Gauges.value(tank)) : QByteArray("E");
    }
    if (cmd == "C" || cmd == "A") {
        std::lock_guard lock(mutex_);
        (cmd == "C" ? cards_ : autos_) << QString::fromUtf8(line.mid(2));
        return "OK";
    }
    if (cmd == "CL") {
        std::lock_guard lock(mutex_);
        // Only the cards are dropped; autos keep accumulating across writes.
        cards_.clear();
        return "OK";
    }
    if (cmd == "FIN") {
        --Open;
        return RefuseFinish ? "ERR" : "OK";
    }
    return "?";
}

QStringList TestDevice::Cards() const
{
    std::lock_guard lock(mutex_);
    return cards_;
}

QStringList TestDevice::Autos() const
{
    std::lock_guard lock(mutex_);
    return autos_;
}

QStringList TestDevice::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

// ---------------------------------------------------------------- the family

QList<QByteArray> TTestTerminal::Request(const QByteArray &line)
{
    const QByteArray out = line + '\n';
    // Bytes left over from an earlier answer are purged first, so the reply read below belongs to
    // this request.
    Channel->PurgeInput();
    if (!Channel->Write(out.constData(), int(out.size()), false)) throw Exception(QStringLiteral("Ошибка записи"));
    QByteArray reply;
    for (;;) {
        char c = 0;
        int done = 0;
        // AnswerTimeout bounds the wait for each byte, not for the whole reply.
        if (!Channel->Read(&c, 1, done, AnswerTimeout, false)) throw Exception(QStringLiteral("Нет ответа терминала"));
        // What is left of a modem's line ends before the answer.
        if (c == '\r' || (c == '\n' && reply.isEmpty())) continue;
        if (c == '\n') break;
        reply += c;
    }
    return reply.split(';');
}

void TTestTerminal::Connect()
{
    const QList<QByteArray> f = Request("ID");
    const QString serial = QString::fromLatin1(f.value(1));
    // The setting "00000" accepts any device; any other setting must match exactly. An "ID;99999"
    // answer from WrongIds fails here.
    if (SerialNo != QLatin1String("00000") && serial != SerialNo)
        throw Exception(QStringLiteral("Неверный серийный номер %1").arg(serial));
    Info(QStringLiteral("Терминал %1").arg(serial));
}

void TTestTerminal::ReadTransactions(uint32_t)
{
    // The device answers its journal in its own order; the numbering rules
    // are the base's to apply.
    for (int index = 0; IsRunning(); ++index) {
        // FromNo is ignored. The journal is read from index 0 each time until an answer other than
        // "R" or a stop. Progress reports the fixed ReadingPercent for every entry.
        const QList<QByteArray> f = Request("TR;" + QByteArray::number(index));
        if (f.value(0) != "R") break;
        TTrans T = DecodeTrans(f, 1);
        AddTransaction(T);
        ProgressAction(ReadingPercent);
    }
}

void TTestTerminal::ReadTankStates()
{
    for (const TTankRec &t : Tanks) {
        if (!IsRunning()) break;
        // A gauged tank the device has no reading for throws, which ends the whole tank pass.
        if (!t.Gauged) continue;
        const QList<QByteArray> f = Request("TK;" + QByteArray::number(t.TankNo));
        if (f.value(0) != "K") throw Exception(QStringLiteral("Нет показаний резервуара %1").arg(t.TankNo));
        TTankState S = DecodeTank(f, 1);
        SaveTankState(S);
    }
}

void TTestTerminal::WriteCards(const TCardList &Cards)
{
    // The device drops its list at "CL" and takes the new one card by card.
    int allowed = 0;
    // The cards are counted first because "CL" carries the number of cards that follow.
    for (const auto &card : Cards) allowed += card->AllowsTerminal(TerminalId) ? 1 : 0;
    ListChangeBegins();
    Request("CL;" + QByteArray::number(allowed));
    // Each card's rest is that of the first configured fuel, or of fuel 0 when none is configured.
    const int fuelId = Fuels.isEmpty() ? 0 : Fuels.first().FuelId;
    for (const auto &card : Cards)
        if (card->AllowsTerminal(TerminalId))
            Request("C;" + card->CardNo.toLatin1() + ';' + Num(card->GetRest(fuelId)));
}

void TTestTerminal::WriteAutos(const QList<TAutoRec> &Autos)
{
    ListChangeBegins();
    for (const TAutoRec &a : Autos)
        Request("A;" + QByteArray::number(a.AutoId) + ';' + a.Pin.toUtf8() + ';' + a.Number.toUtf8());
}

void TTestTerminal::Finish()
{
    // Best effort, as a device that never answered (a failed dial) has
    // nothing to finish; only a refusal is an error.
    const QByteArray out = "FIN\n";
    if (!Channel->Write(out.constData(), int(out.size()), false)) throw Exception(QStringLiteral("Ошибка записи"));
    char reply[4] = {};
    int done = 0;
    // One read of at most three bytes, with its result ignored, so silence or a timeout passes.
    // Only exactly "ERR" throws; "OK\n" passes as well.
    Channel->Read(reply, 3, done, AnswerTimeout, false);
    if (QByteArray(reply, done) == "ERR") throw Exception(QStringLiteral("Терминал отказал в завершении"));
}

}  // namespace testterm
