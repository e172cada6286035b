#include "terminal/kivar/kivarterminal.h"

#include "core/card.h"
#include "platform/base/exception.h"
#include "terminal/channel.h"
#include "platform/text/plural.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using namespace kivar;

TKivarTimings &KivarTimings()
{
    static TKivarTimings timings;
    return timings;
}

namespace {

QByteArray makeFiller()
{
    QByteArray filler;
    for (int i = 0; i < 41; ++i) filler += QByteArray(9, char(0xFF)) + '@';
    return filler;
}

uint16_t cmd(uint8_t sub) { return uint16_t(sub << 8 | kCommand); }

int percent(int part, int whole) { return whole > 0 ? int(std::lround(part * 100.0 / whole)) : 100; }

// The vehicle of a transaction record among a reply's data, by where the
// data is.
bool CarriesVehicle(const uint8_t *data, int len) { return len > kRecordVehicleFrom && data[0] == SubTransRecord; }

// The characters of a received frame the trace must not show: a transaction
// record's vehicle, and the check value computed over it.
TSecretRanges FrameSecrets(const char *chars, int n)
{
    TSecretRanges secret;
    if (n < 9 || HexPairToByte(chars[7], chars[8]) != SubTransRecord) return secret;
    secret.push_back({7 + 2 * kRecordVehicleFrom, 2 * kRecordVehicleCount});
    if (n >= 3) MaskCheckValue(secret, n - 3, 2);
    return secret;
}

QDate dayOf(const QDateTime &moment) { return moment.isValid() ? moment.date() : QDate(1899, 12, 30); }

TCardSpec cardSpec(const TCard &card) { return {card.CardNo, card.CardType, card.Pin}; }

TLimitSpec limitSpec(const TLimit &limit)
{
    return {limit.LimitTypeId, dayOf(limit.FromDate), dayOf(limit.ToDate), limit.OrderVolume, limit.UsedVolume};
}

}  // namespace

TKivarTerminal::TKivarTerminal(int TerminalId, const TTerminalConfig *Config, TComPortChannel *Channel,
                               TTerminalDatabase *Database)
    : TTerminal(TerminalId, Config, Channel, Database), Filler(makeFiller())
{}

TKivarTerminal::~TKivarTerminal() = default;

void TKivarTerminal::Trace(const QString &Text, uint8_t Level) { Channel->Log(Text, Level, {}, true); }

// The data of a request or reply as the trace shows it, secrets masked.
void TKivarTerminal::LogData(const uint8_t *Data, int Len, int SecretFrom, int SecretCount)
{
    QString hex = BytesToHex(Data, Len);
    QString ascii = BytesToAscii(Data, Len);
    if (SecretCount > 0) {
        QByteArray shown(reinterpret_cast<const char *>(Data), Len);
        for (int i = SecretFrom; i < SecretFrom + SecretCount && i < Len; ++i) {
            hex.replace(3 * i, 2, QStringLiteral("**"));
            shown[i] = '*';
        }
        ascii = BytesToAscii(reinterpret_cast<const uint8_t *>(shown.constData()), Len);
    }
    Trace(QStringLiteral("   data(hex)   : ") + hex);
    Trace(QStringLiteral("   data(ascii) : '") + ascii + QLatin1Char('\''));
}

bool TKivarTerminal::Exchange(uint16_t Cmd, const uint8_t *Data, int DataLen, int ExpectedLen, uint8_t Flags,
                              int SecretFrom, int SecretCount)
{
    const uint8_t command = uint8_t(Cmd);
    const uint8_t sub = uint8_t(Cmd >> 8);
    const QByteArray request = BuildRequest(NetAdr, Cmd, Data, DataLen);
    // A secret's hex characters, and the check value that would give them
    // away, are masked in the link's trace of the request.
    TSecretRanges secret;
    if (SecretCount > 0) secret.push_back({7 + 2 * ((sub ? 1 : 0) + SecretFrom), 2 * SecretCount});
    MaskCheckValue(secret, int(request.size()) - 3, 2);
    const uint32_t firstWait = (Flags & efLongWait) ? uint32_t(KivarTimings().LongWait) : FirstCharTimeout;
    const bool logging = Channel->LogEnabled();
    if (!(Flags & efReceiveOnly)) {
        Channel->PurgeInput();
        Channel->Pause(KivarTimings().PurgePause);
    }
    int code = 0;
    for (int attempt = 1;; ++attempt) {
        if (attempt > 1) Trace(QStringLiteral("дубль ") + QString::number(attempt), 1);
        if (!(Flags & efReceiveOnly)) {
            code = Channel->Write(request.constData(), int(request.size()), false, secret) ? 0 : int(ERR_CH_PORT);
            if (logging) {
                Trace(QStringLiteral("   command     : 0x") + BytesToHex(&command, 1));
                if (sub) Trace(QStringLiteral("   subcommand  : 0x") + BytesToHex(&sub, 1));
                LogData(Data, DataLen, SecretFrom, SecretCount);
            }
        }
        if (code == 0 && !(Flags & efSendOnly)) code = Receive(command, sub, ExpectedLen, firstWait);
        if (logging) {
            if (code == 0 && !(Flags & efSendOnly)) {
                Trace(QStringLiteral("   OK"), 1);
                const bool vehicle = CarriesVehicle(RxData, RxLen);
                LogData(RxData, RxLen, vehicle ? kRecordVehicleFrom : 0, vehicle ? kRecordVehicleCount : 0);
            } else if (code != 0) {
                const uint8_t c = uint8_t(code);
                Trace(QStringLiteral("   ERROR 0x") + BytesToHex(&c, 1), 2);
            }
        }
        if (code == 0 || code == ERR_CH_FIELD_ADR || (Flags & (efSendOnly | efReceiveOnly)) || attempt >= 2) break;
    }
    if (Flags & efFiller) Channel->Write(Filler.constData(), int(Filler.size()));
    LastError = code;
    return code == 0;
}

void TKivarTerminal::Execute(uint16_t Cmd, const uint8_t *Data, int DataLen, int ExpectedLen, uint8_t Flags,
                             int SecretFrom, int SecretCount)
{
    if (!Exchange(Cmd, Data, DataLen, ExpectedLen, Flags, SecretFrom, SecretCount))
        throw Exception(ErrorCodeText(LastError));
}

int TKivarTerminal::Receive(uint8_t Command, uint8_t Sub, int ExpectedLen, uint32_t FirstWait)
{
    // The terminal polls every answer window for as long as it waits for the
    // host, and answers every request it got, also one whose attempt the host
    // gave up on: such a frame may come after the purge and before the
    // answer, above all on a busy host. It answers nothing asked now, so it
    // is passed over and the answer behind it taken; judged a format error
    // it would cost a second attempt, whose own answer would then come after
    // the next purge in turn. A terminal that sends nothing else is not
    // listened to for longer than the first-character wait.
    QElapsedTimer listening;
    listening.start();
    TFrame frame;
    int code = ReceiveFrame(FirstWait, frame);
    while (code == 0 && AnswersOtherRequest(frame, Command, Sub) && listening.elapsed() < qint64(FirstWait))
        code = ReceiveFrame(FirstWait, frame);
    RxLen = frame.len;
    std::memcpy(RxData, frame.data, sizeof RxData);
    if (code == 0) code = ReplyCode(frame, Command, Sub, ExpectedLen);
    return code;
}

bool TKivarTerminal::AnswersOtherRequest(const TFrame &Frame, uint8_t Command, uint8_t Sub)
{
    const bool errorFrame = Frame.command != Command && Frame.command == kErrorCommand;
    return !errorFrame && Frame.data[0] != Sub;
}

int TKivarTerminal::ReceiveFrame(uint32_t FirstWait, TFrame &Frame)
{
    Frame = TFrame();
    char buf[kRxBufferSize];
    int n = 0;
    int done = 0;
    // Noise before the "@" is dropped; each character gets a fresh wait.
    while (Channel->ReadUntraced(buf, 1, done, FirstWait)) {
        if (buf[0] == '@') {
            n = 1;
            break;
        }
        Channel->TraceData(3, buf, 1, false);
    }
    // The frame is traced once it is whole: only then is it known which of
    // its characters are secret.
    while (n > 0 && buf[n - 1] != '#') {
        if (n == kRxBufferSize) {
            Channel->TraceData(3, buf, n, false);
            return ERR_CH_BUFFER_OVERFLOW;
        }
        if (!Channel->ReadUntraced(buf + n, 1, done, CharTimeout)) break;
        ++n;
    }
    if (n > 0) Channel->TraceData(3, buf, n, false, FrameSecrets(buf, n));
    return CheckFrame(buf, n, AddressChar(NetAdr), '0', Frame);
}

void TKivarTerminal::WaitForReady()
{
    const int64_t deadline = TickCount() + KivarTimings().ReadyDeadline;
    const QByteArray poll = QByteArray("@") + AddressChar(NetAdr) + "05A00";
    while (!Ready) {
        Channel->PurgeInput();
        if (!IsRunning()) return;
        if (TickCount() > deadline) throw Exception(QStringLiteral("Таймаут"));
        char c = 0;
        int done = 0;
        bool start = false;
        while (!start && TickCount() <= deadline && Channel->Read(&c, 1, done, FirstCharTimeout)) start = c == '@';
        if (!start) continue;
        char rest[9];
        if (!Channel->Read(rest, 9, done, FirstCharTimeout)) continue;
        // Only the head of the poll counts; its check value and end are not looked at.
        if (QByteArray(1, '@') + QByteArray(rest, 6) != poll) continue;
        Execute(cmd(SubReady), nullptr, 0, -1, 0);
        Ready = true;
    }
}

void TKivarTerminal::Connect()
{
    TTerminal::Connect();
    const bool modem = dynamic_cast<TModemChannel *>(Channel) != nullptr;
    FirstCharTimeout = uint32_t(modem ? KivarTimings().ModemFirstChar : KivarTimings().SerialFirstChar);
    CharTimeout = uint32_t(modem ? KivarTimings().ModemChar : KivarTimings().SerialChar);
    Info(QStringLiteral("-ожидание готовности"));
    Ready = false;
    WaitForReady();
    if (!Ready) return;  // cancelled
    Info(QStringLiteral("-чтение конфигурации"));

    Execute(cmd(SubSerialNo), nullptr, 0, 5, 0);
    QString serial;
    for (int i = 1; i <= 4; ++i) serial += QString::number(BcdToInt(RxData[i])).rightJustified(2, QLatin1Char('0'));
    Trace(QStringLiteral("  Серийный номер:   ") + serial);
    if (SerialNo != QStringLiteral("00000") && SerialNo != serial)
        throw Exception(QStringLiteral("Неверный серийный номер (%1), требуется %2").arg(serial, SerialNo));

    Execute(cmd(SubLastTransNo), nullptr, 0, 3, 0);
    DeviceTransNo = GetU16(RxData + 1);
    Trace(QStringLiteral("  Номер транзакции: ") + QString::number(DeviceTransNo));

    uint8_t clock[7];
    ClockBytes(QDateTime::currentDateTime(), clock);
    Execute(cmd(SubSetClock), clock, 7, -1, 0);

    if (Flags & (FlagDispenseAllowed | FlagDispenseForbidden)) {
        const uint8_t allowed = (Flags & FlagDispenseForbidden) ? 0 : 1;
        Execute(cmd(SubDispensing), &allowed, 1, -1, 0);
    }
}

void TKivarTerminal::ReadTransactions(uint32_t FromNo)
{
    ProgressAction(0);
    const int64_t last = int64_t(FromNo) - 1;
    // A terminal whose numbering started again (or ran past 65535) would
    // otherwise look as if it had nothing new, run after run.
    if (DeviceTransNo < last)
        throw Exception(QStringLiteral("Номер последней транзакции терминала (%1) меньше последнего сохраненного (%2): "
                                       "нумерация в терминале начата заново")
                            .arg(DeviceTransNo)
                            .arg(last));
    uint32_t next = FromNo;
    int remaining = int(DeviceTransNo - last);
    const int total = remaining;
    int asked = 0;
    int missingRounds = 0;
    int batch = std::min(20, remaining);
    while (batch > 0 && IsRunning()) {
        uint8_t range[4];
        PutU16(range, uint16_t(next));
        PutU16(range + 2, uint16_t(next + uint32_t(batch) - 1));
        Exchange(cmd(SubRecordRange), range, 4, -1, efSendOnly);
        const uint32_t first = next;
        bool gap = false;
        for (int i = 0; i < batch && IsRunning(); ++i) {
            ++asked;
            if (Exchange(cmd(SubTransRecord), nullptr, 0, -1, efReceiveOnly)) {
                // After a missing record the rest of the range is read off
                // the line and asked for again, so that none is skipped.
                if (gap) continue;
                TTrans t;
                ParseTransaction(t);
                ProgressAction(std::min(100, percent(asked, total)));
                AddTransaction(t);
                ++next;
                --remaining;
            } else if (LastError == ERR_TERM_TRANS_NOT_FOUND) {
                gap = true;
            } else {
                throw Exception(ErrorCodeText(LastError));
            }
        }
        // A record that stays missing round after round is reported, not
        // waited for without end nor passed over.
        missingRounds = (gap && next == first) ? missingRounds + 1 : 0;
        if (missingRounds >= KivarTimings().MissingRecordRounds)
            throw Exception(QStringLiteral("%1: транзакция %2 отсутствует в терминале")
                                .arg(ErrorCodeText(ERR_TERM_TRANS_NOT_FOUND))
                                .arg(next));
        batch = std::min(remaining, 20);
    }
}

void TKivarTerminal::ReadTankStates()
{
    const int n = int(Tanks.size());
    for (int i = 0; i < n; ++i) {
        ProgressAction(percent(i + 1, n));
        if (!IsRunning()) break;
        const TTankRec &tank = Tanks[i];
        if (!tank.Gauged) continue;
        const uint8_t index = uint8_t(tank.TankNo - 1);
        Execute(cmd(SubTankReading), &index, 1, -1, 0);
        TTankState state = ParseTankReading(RxData, tank.TankNo);
        SaveTankState(state);
    }
}

void TKivarTerminal::EncodeCardWith(int FuelCodeVersion, int CardIndex, const TCard &Card, QStringList &Log,
                                    TKivarCardImage &Img)
{
    Img.CardLen = 0;
    Img.LimitCount = 0;
    // The monthly windows lie where the card's used volumes were counted.
    const QDate today = CardClockNow().date();
    try {
        for (int i = 0; i < Card.LimitCount(); ++i) {
            const TLimit &limit = *Card.Limit(i);
            const uint8_t fuel = FuelCode(Pumps, Tanks, limit.FuelId, FuelCodeVersion);
            if (fuel == 0) continue;
            for (const TLimitRecord &rec : LimitRecords(limitSpec(limit), fuel, today)) {
                // The record index and its count are single bytes with room for 21.
                if (Img.LimitCount >= kMaxLimitRecords)
                    throw Exception(
                        QStringLiteral("больше %1 лимитов")
                            .arg(plural::russianCount(kMaxLimitRecords, QStringLiteral("записи"),
                                                      QStringLiteral("записей"), QStringLiteral("записей"))));
                EncodeLimitRecord(CardIndex, Img.LimitCount, rec, Img.Limits[Img.LimitCount]);
                Log << LimitLogLine(Img.LimitCount, rec);
                ++Img.LimitCount;
            }
        }
        if (Img.LimitCount > 0)
            Img.CardLen = EncodeCardImage(CardIndex, cardSpec(Card), Img.LimitCount, Version, Img.Card);
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("Карта %1 не записана в терминал: %2").arg(Card.CardNo, e.message()));
    }
}

void TKivarTerminal::WriteCards(const TCardList &Cards)
{
    ProgressAction(0);
    // Every card is encoded before the terminal's list is touched, so
    // nothing is sent wrong. A card that the records cannot carry is left
    // out with a warning naming it: one bad card must not keep the others
    // off the terminal.
    struct Prepared {
        int position;
        QByteArray image;
        std::vector<QByteArray> limits;
        QStringList log;
    };
    std::vector<Prepared> prepared;
    int cardIndex = 0;
    for (int i = 0; i < int(Cards.size()); ++i) {
        const TCard &card = *Cards[i];
        if (!card.AllowsTerminal(TerminalId)) continue;
        TKivarCardImage img;
        QStringList log;
        try {
            EncodeCard(cardIndex, card, log, img);
        } catch (const Exception &e) {
            Warning(e.message());
            continue;
        }
        if (img.CardLen <= 0 || img.LimitCount <= 0) continue;
        Prepared p{i, QByteArray(reinterpret_cast<const char *>(img.Card), img.CardLen), {}, log};
        for (int j = 0; j < img.LimitCount; ++j)
            p.limits.emplace_back(reinterpret_cast<const char *>(img.Limits[j]), kLimitRecordSize);
        prepared.push_back(std::move(p));
        ++cardIndex;
    }

    ListChangeBegins();
    const uint8_t zero[2] = {0, 0};
    Execute(cmd(SubCardCount), zero, 2, -1, 0);
    Execute(cmd(SubTableStart), nullptr, 0, -1, 0);
    int sent = 0;
    auto next = prepared.begin();
    const int n = int(Cards.size());
    for (int i = 0; i < n; ++i) {
        ProgressAction(percent(i + 1, n));
        if (next == prepared.end() || next->position != i) continue;
        const TCard &card = *Cards[i];
        Info(QStringLiteral(" - %1,%2").arg(card.CardNo, card.Owner));
        const auto *image = reinterpret_cast<const uint8_t *>(next->image.constData());
        const int secretCount = next->image.size() > CardImagePinOffset() ? 2 : 0;
        Execute(cmd(SubCardImage), image, int(next->image.size()), -1, efSendOnly | efFiller, CardImagePinOffset(),
                secretCount);
        for (size_t j = 0; j < next->limits.size(); ++j) {
            Info(QStringLiteral("      ") + next->log.value(int(j)));
            Execute(cmd(SubLimitRecord), reinterpret_cast<const uint8_t *>(next->limits[j].constData()),
                    kLimitRecordSize, -1, efSendOnly | efFiller);
            ++sent;
        }
        ++next;
    }
    Execute(cmd(SubStatus), nullptr, 0, -1, efLongWait);
    Info(QStringLiteral("Записано лимитов: %1/%2").arg(sent).arg(GetU16(RxData + 1)));
    uint8_t count[2];
    PutU16(count, uint16_t(cardIndex));
    Execute(cmd(SubCardCount), count, 2, -1, 0);
}

void TKivarTerminal::WriteAutos(const QList<TAutoRec> &Autos)
{
    QStringList codes;
    for (const TAutoRec &a : Autos) codes << VehicleCode(a.Pin);
    std::sort(codes.begin(), codes.end());
    const int n = int(codes.size());
    // Every block is made before the terminal's list is touched: a PIN that
    // is no vehicle code stops the list before any of it is sent.
    std::vector<std::array<uint8_t, kVehicleBlockSize>> encoded;
    for (int i = 0; i < n; i += kVehiclesPerBlock) EncodeVehicleBlock(codes, i, encoded.emplace_back().data());
    Trace(QStringLiteral("*** Запись кол-ва авто ***"));
    uint8_t count[2];
    PutU16(count, uint16_t(n));
    ListChangeBegins();
    Execute(cmd(SubVehicleCount), count, 2, -1, 0);
    Trace(QStringLiteral("******"));
    Trace(QStringLiteral(" Кол-во авто: ") + QString::number(n));
    Execute(cmd(SubTableStart), nullptr, 0, -1, 0);
    Trace(QStringLiteral("*** Запись авто ***"));
    int blocks = 0;
    for (int i = 0; i < n; i += kVehiclesPerBlock) {
        // The codes are the vehicles' PINs: the trace shows how many, not which.
        const int inBlock = std::min(kVehiclesPerBlock, n - i);
        Execute(cmd(SubVehicleBlock), encoded[size_t(blocks)].data(), kVehicleBlockSize, -1, efSendOnly | efFiller, 2,
                3 * inBlock);
        ++blocks;
        Trace(QStringLiteral(" Авто: ") + QStringLiteral(" ******").repeated(inBlock));
    }
    Execute(cmd(SubStatus), nullptr, 0, -1, efLongWait);
    if (RxData[4] != blocks)
        throw Exception(plural::russian(blocks - RxData[4], QStringLiteral("Не выполнена %1 команда"),
                                        QStringLiteral("Не выполнено %1 команды"),
                                        QStringLiteral("Не выполнено %1 команд"))
                            .arg(blocks - RxData[4]));
}

void TKivarTerminal::Finish()
{
    if (!Ready) return;
    Trace(QStringLiteral("*** Установка общего лимита на выдачу топлива ***"));
    for (const TTankRec &tank : Tanks) {
        Trace(QStringLiteral(" резервуар : ") + QString::number(tank.TankNo));
        Trace(QStringLiteral(" лимит     : ") + QStringLiteral("1000000"));
        uint8_t data[5];
        PutS32(data, 1000000);
        data[4] = uint8_t(tank.TankNo);
        Exchange(cmd(SubTotalLimit), data, 5, -1, 0);
    }
    Exchange(cmd(SubEndOfExchange), nullptr, 0, -1, 0);
}

void TKivarTerminal_v105::ParseTransaction(TTrans &Trans) { ParseTransaction105(RxData, Trans); }

void TKivarTerminal_v105::EncodeCard(int CardIndex, const TCard &Card, QStringList &Log, TKivarCardImage &Img)
{
    EncodeCardWith(105, CardIndex, Card, Log, Img);
}

void TKivarTerminal_v212::ParseTransaction(TTrans &Trans) { ParseTransaction212(RxData, Version, Trans); }

void TKivarTerminal_v212::EncodeCard(int CardIndex, const TCard &Card, QStringList &Log, TKivarCardImage &Img)
{
    EncodeCardWith(212, CardIndex, Card, Log, Img);
}
