/*
 * Runs a terminal over a Modbus RTU link through two shared buffers: each operation fills Request,
 * and Transact sends it and leaves the decoded reply in Response. Connect reads the info
 * registers, checks the serial number and sets the device clock. It also stores ProtocolVersion,
 * TransCount and ReadTimeout, which the later operations rely on. ReadTransactions fetches records
 * in batches through the user function. WriteCards clears the device's list and then sends card
 * records in blocks, while WriteAutos sends vehicle records in blocks without a clear of its own.
 * ReadTankStates reads each gauged tank's registers. Secrets and ReplySecrets mark request and
 * reply bytes to hide from the trace and are emptied once their exchange ends.
 */
#include "terminal/sulmar/sulmarterminal.h"

#include "core/card.h"
#include "platform/base/datetime.h"
#include "platform/base/exception.h"
#include "terminal/channel.h"
#include "terminal/sulmar/sulmarrecords.h"

#include <algorithm>
#include <vector>

namespace {

// The number of registers Connect reads from address 0; InfoRegs has room for 32.
constexpr int kInfoCount = 29;

// A whole of 0 counts as finished, giving 100. For example, 1 of 3 gives 33.
int Percent(int64_t part, int64_t whole) { return whole > 0 ? qRound(double(part) * 100 / double(whole)) : 100; }

QString CardLabel(const TCard &card) { return QStringLiteral("Карта \"%1\" [\"%2\"]").arg(card.CardNo, card.Owner); }

sulmar::TCardImage CardImage(const TCard &card)
{
    sulmar::TCardImage image;
    image.CardNo = CardNoToInt64(card.CardNo);
    image.CardType = card.CardType;
    image.Expire = card.Expire;
    image.Pin = card.Pin;
    image.Owner = card.Owner;
    // Narrowed to one byte; WriteCards has already refused cards with more than kMaxLimitsPerCard
    // limits.
    image.LimitCount = uint8_t(card.LimitCount());
    return image;
}

}  // namespace

TSulmarTerminal::TSulmarTerminal(int TerminalId, const TTerminalConfig *Config, TComPortChannel *Channel,
                                 TTerminalDatabase *Database)
    : TTerminal(TerminalId, Config, Channel, Database),
      Response(std::make_unique<TModbusPdu>()),
      Request(std::make_unique<TModbusPdu>())
{}

TSulmarTerminal::~TSulmarTerminal() = default;

void TSulmarTerminal::RaiseError(int Code)
{
    // Code 0 is success. Any other code, whether a device exception, kTimeout or kBadFormat, is
    // thrown with its operator text.
    if (Code != 0) throw Exception(modbus::ErrorText(Code));
}

void TSulmarTerminal::SendRequest()
{
    // Address, PDU and check value in one write: the line carries the same
    // bytes, and the trace joins them into one line either way.
    const QByteArray frame = modbus::BuildFrame(uint8_t(NetAdr), *Request);
    // Card PINs go on the wire but not into the trace, nor does the check
    // value computed over them.
    TSecretRanges secrets = Secrets;
    // Secrets hold offsets into the PDU, and the frame puts the address byte in front of it.
    for (TSecretRange &r : secrets) r.Offset += 1;
    MaskCheckValue(secrets, int(frame.size()) - 2, 2);
    Channel->Write(frame.constData(), int(frame.size()), true, secrets);
}

int TSulmarTerminal::Attempt(int ExpectedLen)
{
    // Without the purge, bytes left from an earlier exchange would be taken as the start of this
    // reply.
    Channel->PurgeInput();
    SendRequest();
    const uint8_t address = uint8_t(NetAdr);
    uint8_t first = 0;
    int done = 0;
    // The address byte is read alone, and nothing is kept in Response unless it matches.
    Channel->Read(&first, 1, done, ReadTimeout, true);
    if (done < 1) return modbus::kTimeout;
    // A foreign address counts as kBadFormat, which Transact retries.
    if (first != address) return modbus::kBadFormat;
    Response->Clear();
    // The function code and the two bytes after it are enough for ReplyFrameLength to size the
    // frame.
    if (!Channel->Read(Response->Data, 3, done, ReadTimeout, true)) return modbus::kTimeout;
    const int frameLength = modbus::ReplyFrameLength(Response->Data, ExpectedLen);
    if (frameLength < 0) return modbus::kBadFormat;
    // The rest starts at the data's fourth byte; a vehicle's bytes, and the
    // check value that would narrow them down, stay out of the trace.
    TSecretRanges secrets;
    // ReplySecrets count from the function byte, and this read starts three bytes later.
    for (const TSecretRange &r : ReplySecrets) secrets.push_back({r.Offset - 3, r.Count});
    // The check value is the frame's last two bytes. Without the address and the three bytes
    // already read, it starts at frameLength - 6; for example, in a 10-byte frame it starts at
    // offset 4 of this read.
    MaskCheckValue(secrets, frameLength - 6, 2);
    // A short read is judged by the check value below.
    Channel->Read(Response->Data + 3, frameLength - 4, done, ReadTimeout, true, secrets);
    // held counts the three header bytes plus what actually arrived.
    return modbus::DecodeReply(address, *Response, 3 + done);
}

bool TSulmarTerminal::Transact(int ExpectedLen)
{
    int code = modbus::kTimeout;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        // A stop before an attempt ends the exchange with nothing sent.
        if (!IsRunning()) {
            Response->Clear();
            return false;
        }
        if (attempt > 1) {
            // Each retry waits RetryPause and logs its number, starting from 2.
            Channel->Pause(int(Timings.RetryPause));
            Channel->Log(QStringLiteral("Дубль %1").arg(attempt), 1, QString(), true);
        }
        code = Attempt(ExpectedLen);
        // Success, or the device refused: neither is worth another attempt.
        if (code >= 0) break;
        // Nor is a link that failed under the read: its own error ends it.
        const TOperationStatus link = Channel->GetStatus();
        if (!link.Ok) throw Exception(link.Text);
    }
    // A stop that came during the last attempt woke its read: the silence
    // was the stop's, not the device's.
    if (code < 0 && !IsRunning()) {
        Response->Clear();
        return false;
    }
    // Anything on the line past the reply's frame is dropped before the next request.
    Channel->PurgeInput();
    // Response is emptied before the throw so that no caller decodes a failed reply. After five
    // negative results, the last one (timeout or bad format) is thrown.
    if (code != 0) {
        Response->Clear();
        RaiseError(code);
    }
    return true;
}

bool TSulmarTerminal::ReadRegisters(int Addr, int Count, uint16_t *Values)
{
    Request->Clear();
    Request->PutValue(modbus::kReadRegisters, 1);
    Request->PutValue(Addr, 2);
    Request->PutValue(Count, 2);
    // The reply is a byte count followed by two bytes per register, so 16 registers expect 33
    // bytes.
    if (!Transact(Count * 2 + 1)) return false;
    // Skips the byte count; DecodeReply left Pos just after the function code.
    Response->GetValue(1);
    for (int i = 0; i < Count; ++i) Values[i] = uint16_t(Response->GetValue(2));
    return true;
}

bool TSulmarTerminal::WriteRegisters(int Addr, int Count, const uint16_t *Values)
{
    Request->Clear();
    Request->PutValue(modbus::kWriteRegisters, 1);
    Request->PutValue(Addr, 2);
    Request->PutValue(Count, 2);
    for (int i = 0; i < Count; ++i) Request->PutValue(Values[i], 2);
    // The reply is checked for errors only; with ExpectedLen 0, ReplyFrameLength decides its
    // length.
    return Transact(0);
}

void TSulmarTerminal::ParseTransactionV1(TTrans &T) { sulmar::ParseTransactionV1(*Response, T); }
void TSulmarTerminal::ParseTransactionV2(TTrans &T) { sulmar::ParseTransactionV2(*Response, T); }

void TSulmarTerminal::Connect()
{
    TTerminal::Connect();
    // Must be set before the first read: a modem link gets ModemTimeout, and any other channel
    // gets SerialTimeout.
    ReadTimeout = dynamic_cast<TModemChannel *>(Channel) ? Timings.ModemTimeout : Timings.SerialTimeout;
    // A stop during the read leaves InfoRegs, ProtocolVersion and TransCount as they were.
    if (!ReadRegisters(0, kInfoCount, InfoRegs)) return;
    // Registers 2–3 hold the device clock and 25–26 the transaction count, high word first.
    const uint32_t deviceSeconds = uint32_t(InfoRegs[2]) << 16 | InfoRegs[3];
    ProtocolVersion = InfoRegs[1];
    TransCount = uint32_t(InfoRegs[25]) << 16 | InfoRegs[26];
    const QDateTime deviceTime = datetime::fromLocalUnixSeconds(deviceSeconds);
    Channel->Log(QStringLiteral("  Серийный номер:    %1").arg(InfoRegs[0]), 0, QString(), true);
    Channel->Log(QStringLiteral("  Протокол:          %1").arg(ProtocolVersion), 0, QString(), true);
    Channel->Log(
        QStringLiteral("  Дата:              ") + datetime::format(QStringLiteral("dd.mm.yy hh:mm:ss"), deviceTime), 0,
        QString(), true);
    Channel->Log(QStringLiteral("  Кол-во транзакций: %1").arg(TransCount), 0, QString(), true);

    // A configured serial number of 00000 accepts any device.
    if (SerialNo != QLatin1String("00000") && SerialNo != QString::number(InfoRegs[0]))
        throw Exception(QStringLiteral("Неверный серийный номер (%1), требуется %2").arg(InfoRegs[0]).arg(SerialNo));

    const int64_t now = datetime::toLocalUnixSeconds(QDateTime::currentDateTime());
    // A clock more than 10 seconds off is set. The time written is taken afresh, with its high
    // word going into register 2.
    if (std::abs(int64_t(deviceSeconds) - now) > 10) {
        Channel->Log(QStringLiteral("Установка даты..."), 0, QString(), true);
        const uint32_t t = uint32_t(datetime::toLocalUnixSeconds(QDateTime::currentDateTime()));
        const uint16_t clock[2] = {uint16_t(t >> 16), uint16_t(t & 0xFFFF)};
        // A clock that cannot be set gives a warning, not a failed connection.
        try {
            WriteRegisters(2, 2, clock);
        } catch (const Exception &e) {
            Warning(QStringLiteral("Дата не установлена: ") + e.message());
        }
    }
}

void TSulmarTerminal::ReadTransactions(uint32_t FromNo)
{
    ProgressAction(0);
    // A FromNo past the count means there is nothing to read; with FromNo equal to TransCount, one
    // record is read.
    if (FromNo > TransCount) return;
    const int batch = sulmar::TransBatchSize(ProtocolVersion);
    const int recordSize = sulmar::TransRecordSize(ProtocolVersion);
    // For example, TransCount 10 and FromNo 1 give 10 records, read under the second layout in
    // batches of 3, 3, 3 and 1.
    const int64_t total = int64_t(TransCount) - FromNo + 1;
    int64_t remaining = total;
    int64_t count = 0;
    uint32_t number = FromNo;
    for (int n = int(std::min<int64_t>(batch, remaining)); n > 0; n = int(std::min<int64_t>(batch, remaining))) {
        if (!IsRunning()) return;
        // The request holds the sub-function, the first record number in 4 bytes and the record
        // count in 2.
        Request->BeginUser(sulmar::TransSubFunction(ProtocolVersion));
        Request->PutValue(number, 4);
        Request->PutValue(n, 2);
        Request->FixLength();
        ReplySecrets.clear();
        // Records start at data offset 3, after the function byte and two more bytes; within each
        // record, the kind byte and its six bytes are hidden.
        for (int i = 0; i < n; ++i)
            ReplySecrets.push_back({3 + i * recordSize + sulmar::TransVehicleOffset(ProtocolVersion), 7});
        // Clears ReplySecrets when the batch ends or throws, so no other reply is masked at these
        // offsets.
        struct ClearSecrets {
            TSecretRanges &ranges;
            ~ClearSecrets() { ranges.clear(); }
        } clearReplySecrets{ReplySecrets};
        if (!Transact(n * 30 + 2)) return;
        // Skips the byte after the function code; the byte after that gives the payload length.
        Response->GetValue(1);
        const int length = Response->GetValue(1);
        // Fewer records than asked for would otherwise be read from bytes
        // that are not this reply's.
        if (length < n * recordSize || Response->Remaining() < n * recordSize) RaiseError(modbus::kBadFormat);
        for (int i = 0; i < n; ++i) {
            TTrans T;
            if (ProtocolVersion == 1)
                ParseTransactionV1(T);
            else
                ParseTransactionV2(T);
            ++count;
            ProgressAction(Percent(count, total));
            AddTransaction(T);
            // number and remaining advance with each parsed record, so the next request starts
            // right after this batch.
            ++number;
            --remaining;
        }
    }
}

// Once Transact returns, answered or stopped, the block's secrets and bytes are dropped; a throw
// leaves them to the callers' ClearSecrets guards.
bool TSulmarTerminal::SendBlock()
{
    Request->FixLength();
    const bool answered = Transact(3);
    Secrets.clear();
    Request->Clear();
    return answered;
}

void TSulmarTerminal::WriteCards(const TCardList &Cards)
{
    ProgressAction(0);
    // Whatever ends the list, no later request inherits its secret ranges.
    struct ClearSecrets {
        TSecretRanges &ranges;
        ~ClearSecrets() { ranges.clear(); }
    } clearSecrets{Secrets};
    // The list starts empty even if an earlier call left ranges behind.
    Secrets.clear();
    // Why the device cannot take a card; empty when it can.
    const auto refusal = [](const TCard &card) -> QString {
        // An unknown limit kind is reported ahead of a limit count that is too high.
        for (int l = 0; l < card.LimitCount(); ++l) {
            const int type = card.Limit(l)->LimitTypeId;
            if (sulmar::LimitTypeCode(type) < 0) return QStringLiteral("тип лимита <%1> не поддерживается").arg(type);
        }
        if (card.LimitCount() > sulmar::kMaxLimitsPerCard)
            return QStringLiteral("лимитов %1, терминал принимает не более %2")
                .arg(card.LimitCount())
                .arg(sulmar::kMaxLimitsPerCard);
        return {};
    };
    // Every card is checked before the device's list is cleared. A card
    // the device cannot take is left out with a warning naming it: one bad
    // card must not keep the others off the terminal.
    std::vector<bool> send(Cards.size(), false);
    for (size_t i = 0; i < Cards.size(); ++i) {
        const TCard &card = *Cards[i];
        // Cards with no usable number, or not allowed on this terminal, are skipped without a
        // warning.
        if (CardNoToInt64(card.CardNo) <= 0 || !card.AllowsTerminal(TerminalId)) continue;
        if (const QString why = refusal(card); !why.isEmpty()) {
            Warning(CardLabel(card) + QStringLiteral(" не записана в терминал: ") + why);
            continue;
        }
        send[i] = true;
    }

    ListChangeBegins();
    // The clear goes out as a request of its own. Request is then emptied so that AppendRecord
    // opens the first append block.
    Request->BeginUser(modbus::kClearCards);
    Request->FixLength();
    // A stop here leaves the device's list cleared with nothing appended.
    if (!Transact(2)) return;
    Request->Clear();

    // Every limit record of the list carries the same send time.
    const QDateTime now = QDateTime::currentDateTime();
    for (size_t i = 0; i < Cards.size(); ++i) {
        const TCard &card = *Cards[i];
        if (!send[i]) continue;
        const bool sent = AppendRecord(
            sulmar::kCardRecordSize + card.LimitCount() * sulmar::kLimitRecordSize,
            [&] {
                // Pos is where this card's record begins, so the PIN's range is taken before its
                // bytes are written.
                Secrets.push_back({Request->Pos + sulmar::kCardPinOffset, sulmar::kCardPinSize});
                sulmar::PutCardRecord(*Request, CardImage(card));
                for (int l = 0; l < card.LimitCount(); ++l) {
                    const TLimit &limit = *card.Limit(l);
                    sulmar::PutLimitRecord(*Request,
                                           {limit.LimitTypeId, limit.FromDate, limit.ToDate, FuelNoById(limit.FuelId),
                                            limit.OrderVolume, limit.UsedVolume},
                                           now);
                }
            },
            int64_t(i), int64_t(Cards.size()));
        // A stop ends the list without sending the block gathered so far.
        if (!sent) return;
    }
    // The last block holds whatever records did not fill a full one.
    if (Request->Len > 0 && !SendBlock()) return;
    ProgressAction(100);
}

void TSulmarTerminal::WriteAutos(const QList<TAutoRec> &Autos)
{
    ProgressAction(0);
    struct ClearSecrets {
        TSecretRanges &ranges;
        ~ClearSecrets() { ranges.clear(); }
    } clearSecrets{Secrets};
    Secrets.clear();
    Request->Clear();
    // Runs before ListChangeBegins and before any request, so a bad PIN fails the whole list with
    // nothing sent.
    CheckAutos(Autos);
    ListChangeBegins();
    const QDateTime now = QDateTime::currentDateTime();
    // No clear is sent for vehicles; the records are appended to whatever the device's table
    // holds.
    for (qsizetype i = 0; i < Autos.size(); ++i)
        if (!AppendRecord(
                sulmar::kCardRecordSize,
                [&] {
                    Secrets.push_back({Request->Pos + sulmar::kAutoPinOffset, sulmar::kAutoPinSize});
                    sulmar::PutAutoRecord(*Request, Autos[i], now);
                },
                i, Autos.size()))
            return;
    if (Request->Len > 0 && !SendBlock()) return;
    ProgressAction(100);
}

void TSulmarTerminal::CheckAutos(const QList<TAutoRec> &Autos)
{
    // A PIN that is no vehicle code stops the list before any of it is sent.
    for (const TAutoRec &a : Autos) sulmar::VehicleCode(a.Pin);
}

bool TSulmarTerminal::AppendRecord(int Size, const std::function<void()> &Put, int64_t Index, int64_t Count)
{
    if (Request->Len == 0) Request->BeginUser(modbus::kAppendCards);
    // For example, a 247-byte block plus a 37-byte card makes 284, which is above 250, so the
    // block is sent first. A card with the most limits, 37 + 9 × 23 = 244 bytes, still fits within
    // 250 after a new block's 3 header bytes.
    if (Request->Len + Size > sulmar::kBlockLimit) {
        // Blocks carry whole records only: send the block without this one,
        // which then opens the next block.
        if (!SendBlock()) return false;
        // Progress moves only when a block is sent, counting records up to this one.
        ProgressAction(Percent(Index + 1, Count));
        Request->BeginUser(modbus::kAppendCards);
    }
    Put();
    return true;
}

void TSulmarTerminal::ReadTankStates()
{
    for (qsizetype i = 0; i < Tanks.size(); ++i) {
        // Progress is reported before the gauge test, so ungauged tanks count toward it too.
        ProgressAction(Percent(i + 1, Tanks.size()));
        if (!IsRunning()) return;
        const TTankRec &tank = Tanks[i];
        if (!tank.Gauged) continue;
        uint16_t regs[sulmar::kGaugeRegisters];
        // Each tank has 16 registers, starting at 0x100, so tank 3 starts at 0x100 + 2 × 16 =
        // 0x120.
        if (!ReadRegisters(sulmar::kGaugeBase + (tank.TankNo - 1) * sulmar::kGaugeRegisters, sulmar::kGaugeRegisters,
                           regs))
            return;
        TTankState S = sulmar::GaugeState(regs, tank.TankNo);
        SaveTankState(S);
    }
}
