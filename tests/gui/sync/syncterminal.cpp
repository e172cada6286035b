/*
 * Plays both ends of the tests' line exchange: SyncDevice answers each request line from its
 * journal and counters, and SyncTerminal, a TTerminal family, sends one line per request and
 * splits the reply on ';'. The terminal's Connect, ReadTransactions, WriteCards, WriteAutos and
 * Finish each go through Request, and the device records every line it gets. All devices share the
 * static Open and MaxOpen counts of exchanges between "ID" and "FIN". The device's setters and
 * readers take the same mutex as answer, so a test can hold, inspect and release an answer while
 * answer waits.
 */
#include "tests/gui/sync/syncterminal.h"

#include "core/card.h"
#include "platform/base/exception.h"
#include "terminal/channel.h"

#include <QDateTime>

namespace synctest {

void SyncDevice::SetJournal(const QList<int> &numbers)
{
    std::lock_guard lock(mutex_);
    journal_ = numbers;
}

void SyncDevice::HoldAt(int index)
{
    std::lock_guard lock(mutex_);
    holdAt_ = index;
}

bool SyncDevice::Holding() const
{
    std::lock_guard lock(mutex_);
    return holding_;
}

void SyncDevice::Release()
{
    std::lock_guard lock(mutex_);
    // Any index differs from -1, so clearing holdAt_ makes the waiting predicate in answer true
    // for whatever index is held; the destructor relies on this to wake a parked answer.
    holdAt_ = -1;
    released_.notify_all();
}

QStringList SyncDevice::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

QByteArray SyncDevice::answer(const QByteArray &line)
{
    const QList<QByteArray> f = line.split(';');
    const QByteArray cmd = f.value(0);
    std::unique_lock lock(mutex_);
    requests_ << QString::fromLatin1(line);
    if (cmd == "ID") {
        // Raises MaxOpen to the new count: on failure compare_exchange_weak reloads max, and the
        // loop ends once max is at least open. With Open going from 1 to 2 while MaxOpen is 1,
        // MaxOpen becomes 2.
        const int open = ++Open;
        for (int max = MaxOpen; open > max && !MaxOpen.compare_exchange_weak(max, open);) {
        }
        // The exchange is counted as open even when the serial is foreign, and "FIN" later lowers
        // the count.
        if (WrongIds > 0) {
            --WrongIds;
            return "ID;99999";
        }
        return "ID;" + Serial.toLatin1();
    }
    if (cmd == "TR") {
        const int index = f.value(1).toInt();
        if (index == holdAt_) {
            holding_ = true;
            // The wait gives the mutex back while parked, so Holding, Requests and Release can
            // run; holding_ is true only during the wait.
            released_.wait(lock, [&] { return holdAt_ != index; });
            holding_ = false;
        }
        // "E" past the end is what ReadTransactions takes as the end of the journal.
        if (index >= journal_.size())
            return "E";
        return "R;" + QByteArray::number(journal_[index]) + ";12.5";
    }
    if (cmd == "C" || cmd == "A")
        return "OK";
    if (cmd == "FIN") {
        --Open;
        return "OK";
    }
    return "?";
}

QList<QByteArray> SyncTerminal::Request(const QByteArray &line)
{
    const QByteArray out = line + '\n';
    // Stale input is dropped first so the reply read next belongs to this request.
    Channel->PurgeInput();
    if (!Channel->Write(out.constData(), int(out.size()), false))
        throw Exception(QStringLiteral("Ошибка записи"));
    QByteArray reply;
    for (;;) {
        char c = 0;
        int done = 0;
        // AnswerTimeout applies to each byte, not to the whole answer; a timeout or a write
        // failure throws.
        if (!Channel->Read(&c, 1, done, AnswerTimeout, false))
            throw Exception(QStringLiteral("Нет ответа терминала"));
        if (c == '\n')
            break;
        reply += c;
    }
    return reply.split(';');
}

void SyncTerminal::Connect()
{
    // A reply without a second field gives an empty serial, which fails the comparison and throws.
    const QString serial = QString::fromLatin1(Request("ID").value(1));
    if (serial != SerialNo)
        throw Exception(QStringLiteral("Неверный серийный номер %1").arg(serial));
    Info(QStringLiteral("Терминал %1").arg(serial));
}

void SyncTerminal::ReadTransactions(uint32_t)
{
    // Stops on a cancel (IsRunning false) or on any reply other than "R".
    for (int index = 0; IsRunning(); ++index) {
        const QList<QByteArray> f = Request("TR;" + QByteArray::number(index));
        if (f.value(0) != "R")
            break;
        // Every fill of the fixture: the seeded card at nozzle 1.1 of tank 1.
        TTrans T;
        T.TransNo = f.value(1).toUInt();
        T.Volume = f.value(2).toDouble();
        T.CardNo = QStringLiteral("0A0B0C0D");
        T.PumpNo = 1;
        T.NozzleNo = 1;
        T.TankNo = 1;
        T.FuelNo = 1;
        T.DateBegin = QDateTime(QDate(2026, 3, 10), QTime(8, 0)).addSecs(60 * T.TransNo);
        T.DateEnd = T.DateBegin.addSecs(45);
        // For TransNo 2 and volume 12.5: start two minutes after the base time, CounterBegin 1000
        // + 25 = 1025, CounterEnd 1037.5.
        T.CounterBegin = 1000 + T.TransNo * T.Volume;
        T.CounterEnd = T.CounterBegin + T.Volume;
        AddTransaction(T);
        ProgressAction(50);
    }
}

void SyncTerminal::WriteCards(const TCardList &Cards)
{
    // Only cards that allow this terminal's id are sent, one "C" request each.
    for (const auto &card : Cards)
        if (card->AllowsTerminal(TerminalId))
            Request("C;" + card->CardNo.toLatin1());
}

void SyncTerminal::WriteAutos(const QList<TAutoRec> &Autos)
{
    for (const TAutoRec &a : Autos)
        Request("A;" + QByteArray::number(a.AutoId));
}

void SyncTerminal::Finish() { Request("FIN"); }

}  // namespace synctest
