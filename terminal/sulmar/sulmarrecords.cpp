/*
 * Converts between the device's record bytes and the program's transaction, tank, card, limit and
 * vehicle values. Each parser reads at the TModbusPdu cursor and moves it past exactly one record,
 * so a caller can parse records back to back from one reply. The writers append at the cursor in
 * the same most-significant-first order. Times cross the wire as local Unix seconds, and
 * transaction volumes and meters as hundredths.
 */
#include "terminal/sulmar/sulmarrecords.h"

#include "platform/base/datetime.h"
#include "platform/base/exception.h"
#include "platform/text/cp1251.h"

#include <algorithm>
#include <cmath>

namespace sulmar {

namespace {

QDateTime FromUnix(uint32_t seconds) { return datetime::fromLocalUnixSeconds(seconds); }

// An invalid date goes out as 0 instead of failing.
uint32_t ToUnix(const QDateTime &moment)
{
    return moment.isValid() ? uint32_t(datetime::toLocalUnixSeconds(moment)) : 0;
}

// Taken as six raw bytes rather than through GetValue, so BytesToCardNo gets them in wire order.
TCardNo CardNoAt(TModbusPdu &pdu)
{
    uint8_t bytes[6];
    pdu.GetRaw(bytes, 6);
    return BytesToCardNo(bytes, 6, false);
}

// Reads the 7-byte vehicle identifier (one kind byte, then six bytes); this is the range
// ReadTransactions keeps out of the trace.
void ParseVehicleAt(TModbusPdu &pdu, TTrans &T)
{
    const uint8_t kind = uint8_t(pdu.GetValue(1));
    uint8_t bytes[6];
    pdu.GetRaw(bytes, 6);
    ParseVehicleId(kind, bytes, T);
}

uint8_t OperationOf(int kind) { return kind == 9 ? 4 : 0; }

}  // namespace

// 7 records of 35 bytes make 245, and 3 of 81 make 243. Any version other than 1 gets the second
// layout, here and in the functions below.
int TransBatchSize(int protocolVersion) { return protocolVersion == 1 ? 7 : 3; }
int TransRecordSize(int protocolVersion) { return protocolVersion == 1 ? kTransV1Size : kTransV2Size; }
// First layout: number 4, operation 1, date 4, card 6, fuel 2, volume 4, pump, nozzle and tank 1
// each, meter 4, giving 28. Second: number, operation, two dates and card, giving 19.
int TransVehicleOffset(int protocolVersion) { return protocolVersion == 1 ? 28 : 19; }
uint8_t TransSubFunction(int protocolVersion)
{
    return protocolVersion == 1 ? modbus::kReadTransV1 : modbus::kReadTransV2;
}

void ParseVehicleId(uint8_t kind, const uint8_t bytes[6], TTrans &T)
{
    if (kind == 1) {
        T.AutoType = 2;
        T.Auto = BytesToCardNo(bytes, 6, false);
    } else if (kind == 2) {
        T.AutoType = 1;
        // Only the last four bytes form the code. VehicleCode sends PIN 1234 as FF FF FF FF 12 34,
        // which is read back here as FFFF1234 and trimmed to 1234 by the loop below.
        const uint32_t code = uint32_t(bytes[2]) << 24 | uint32_t(bytes[3]) << 16 | uint32_t(bytes[4]) << 8 | bytes[5];
        QString digits = QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0')).toUpper();
        qsizetype lead = 0;
        while (lead < digits.size() && digits[lead] == QLatin1Char('F')) ++lead;
        T.Auto = digits.mid(lead);
    } else {
        T.AutoType = 0;
        T.Auto.clear();
    }
}

// 19 bytes: status 1, level 2, volume 4, temperature 2, density 2, six bytes no field takes, then
// water level 2. The temperature is read as signed 16 bits, so 0xFFF6 gives -1.0.
void ParseTankBlock(TModbusPdu &pdu, TTankState &S)
{
    S.Status = uint8_t(pdu.GetValue(1));
    S.Level = pdu.GetValue(2) / 10.0;
    S.Volume = pdu.GetValue(4);
    S.Temperature = int16_t(pdu.GetValue(2)) / 10.0;
    S.Density = pdu.GetValue(2) / 10000.0;
    // These bytes are still read so that the cursor lands on the water level.
    pdu.GetValue(4);
    pdu.GetValue(2);
    S.WaterLevel = pdu.GetValue(2);
}

void ParseTransactionV1(TModbusPdu &pdu, TTrans &T)
{
    // The size check comes first so that a short reply fails before T is partly filled.
    if (pdu.Remaining() < kTransV1Size) throw Exception(modbus::ErrorText(modbus::kBadFormat));
    T.TransNo = pdu.GetUnsigned(4);
    T.Operation = OperationOf(pdu.GetValue(1));
    T.DateBegin = FromUnix(pdu.GetUnsigned(4));
    // This layout has one time stamp, which is used as both start and end.
    T.DateEnd = T.DateBegin;
    T.CardNo = CardNoAt(pdu);
    T.FuelNo = pdu.GetValue(2);
    T.Volume = pdu.GetValue(4) / 100.0;
    T.PumpNo = pdu.GetValue(1);
    T.NozzleNo = pdu.GetValue(1);
    T.TankNo = pdu.GetValue(1);
    // The meter is the end counter, and the start is derived from it. For example, meter 150000
    // and volume 2000 give end 1500.00 and begin 1480.00. A meter of zero or below leaves both
    // counters at 0.
    const int32_t meter = pdu.GetValue(4);
    if (meter > 0) {
        T.CounterEnd = meter / 100.0;
        T.CounterBegin = T.CounterEnd - T.Volume;
    } else {
        T.CounterBegin = T.CounterEnd = 0;
    }
    ParseVehicleAt(pdu, T);
    // This layout carries no tank blocks, so both tank states are set to the same fixed values.
    for (TTankState *tank : {&T.TankBegin, &T.TankEnd}) *tank = TTankState{0, 1, 0, 0, 0, 0, 0};
}

void ParseTransactionV2(TModbusPdu &pdu, TTrans &T)
{
    if (pdu.Remaining() < kTransV2Size) throw Exception(modbus::ErrorText(modbus::kBadFormat));
    T.TransNo = pdu.GetUnsigned(4);
    T.Operation = OperationOf(pdu.GetValue(1));
    T.DateBegin = FromUnix(pdu.GetUnsigned(4));
    T.DateEnd = FromUnix(pdu.GetUnsigned(4));
    T.CardNo = CardNoAt(pdu);
    ParseVehicleAt(pdu, T);
    T.FuelNo = pdu.GetValue(2);
    T.Volume = pdu.GetValue(4) / 100.0;
    T.PumpNo = pdu.GetValue(1);
    T.NozzleNo = pdu.GetValue(1);
    T.TankNo = pdu.GetValue(1);
    T.CounterBegin = pdu.GetValue(4) / 100.0;
    T.CounterEnd = pdu.GetValue(4) / 100.0;
    ParseTankBlock(pdu, T.TankBegin);
    ParseTankBlock(pdu, T.TankEnd);
    // The tank blocks carry no tank number, so both take the transaction's.
    T.TankBegin.TankNo = T.TankEnd.TankNo = uint8_t(T.TankNo);
}

void ParseTransaction(int protocolVersion, TModbusPdu &pdu, TTrans &T)
{
    if (protocolVersion == 1)
        ParseTransactionV1(pdu, T);
    else
        ParseTransactionV2(pdu, T);
}

// Uses registers 4, 5, 6–7, 8, 9 and 12. The volume spans two registers, high word first, so
// 0x0001 and 0x86A0 give 100000.
TTankState GaugeState(const uint16_t regs[kGaugeRegisters], int tankNo)
{
    TTankState S;
    S.TankNo = uint8_t(tankNo);
    S.Status = uint8_t(regs[4]);
    S.Level = regs[5] / 10.0;
    S.Volume = double(uint32_t(regs[6]) << 16 | regs[7]);
    S.Temperature = int16_t(regs[8]) / 10.0;
    S.Density = regs[9] / 10000.0;
    S.WaterLevel = regs[12] / 10.0;
    return S;
}

int LimitTypeCode(int limitTypeId)
{
    switch (limitTypeId) {
    case 0: return 2;
    case 1: return 1;
    case 2: return 3;
    case 6: return 4;
    case 7: return 2;
    default: return -1;
    }
}

// std::nearbyint follows the current rounding mode. Under the default mode, 0.125 litres gives
// 12.5, which rounds to 12.
int32_t Hundredths(double litres) { return int32_t(std::nearbyint(litres * 100)); }

// The cut is made by characters before encoding. For example, "AB" with width 4 becomes A B 0 0
// after padding and 0 0 B A after reversal.
QByteArray ReversedText(const QString &text, int width, bool latinHa)
{
    QString cut = text.left(width);
    if (latinHa) cut.replace(QChar(0x0445), QLatin1Char('x'));
    QByteArray bytes = cp1251::fromUnicode(cut);
    bytes.resize(width, '\0');
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

uint64_t VehicleCode(const QString &pin)
{
    // Pads on the left with F digits and keeps the last 12. PIN 1234 becomes FFFFFFFF1234, and a
    // longer PIN keeps only its last 12 digits.
    const QString digits = (QStringLiteral("FFFFFFFFFFFFFFFF") + pin).right(12);
    uint64_t code = 0;
    for (QChar c : digits) {
        const int d = QStringLiteral("0123456789ABCDEF").indexOf(c.toUpper());
        if (d < 0 || c.unicode() > 0x7F)
            throw Exception(QStringLiteral("'$%1' is not a valid integer value").arg(digits));
        code = code << 4 | uint64_t(d);
    }
    return code;
}

// Midnight local time on the date built from the year alone.
QDateTime VehicleExpiry(const QDateTime &now) { return QDateTime(QDate(now.date().year() + 1, 12, 31), QTime(0, 0)); }

// Writes 37 bytes: number 6, zero 4, zero 1, type 1, expiry 4, PIN 4 at offset 16, owner 16 and
// limit count 1. The caller appends that many limit records after it.
void PutCardRecord(TModbusPdu &pdu, const TCardImage &card)
{
    pdu.PutValue(card.CardNo, 6);  // the 6 low-order bytes
    pdu.PutValue(0, 4);
    pdu.PutValue(0, 1);
    // Any type other than 1 or 2 goes out as 0.
    pdu.PutValue(card.CardType == 1 || card.CardType == 2 ? card.CardType : 0, 1);
    pdu.PutValue(ToUnix(card.Expire), 4);
    const QByteArray pin = ReversedText(card.Pin.trimmed(), kCardPinSize, false);
    pdu.PutRaw(reinterpret_cast<const uint8_t *>(pin.constData()), kCardPinSize);
    const QByteArray owner = ReversedText(card.Owner.trimmed(), 16, true);
    pdu.PutRaw(reinterpret_cast<const uint8_t *>(owner.constData()), 16);
    pdu.PutValue(card.LimitCount, 1);
}

// Writes 23 bytes: type 1, from 4, to 4, fuel 2, ordered 4, used 4 and the send time 4. Kind 0
// sends the fixed 9999999 in place of its ordered volume.
void PutLimitRecord(TModbusPdu &pdu, const TLimitImage &limit, const QDateTime &now)
{
    pdu.PutValue(LimitTypeCode(limit.LimitTypeId), 1);
    pdu.PutValue(ToUnix(limit.FromDate), 4);
    pdu.PutValue(ToUnix(limit.ToDate), 4);
    pdu.PutValue(limit.FuelNo, 2);
    pdu.PutValue(limit.LimitTypeId == 0 ? 9999999 : Hundredths(limit.OrderVolume), 4);
    pdu.PutValue(Hundredths(limit.UsedVolume), 4);
    pdu.PutValue(ToUnix(now), 4);
}

// Writes 37 bytes laid out like a card record. The 6-byte vehicle code stands where a card number
// does, followed by type 2 and the computed expiry. Four zero bytes stand where a card's PIN would
// be, and the vehicle number fills the owner's 16 bytes.
void PutAutoRecord(TModbusPdu &pdu, const TAutoRec &autoRec, const QDateTime &now)
{
    const uint64_t code = VehicleCode(autoRec.Pin);
    pdu.PutValue(int64_t(code), 6);
    pdu.PutValue(0, 4);
    pdu.PutValue(0, 1);
    pdu.PutValue(2, 1);
    pdu.PutValue(ToUnix(VehicleExpiry(now)), 4);
    pdu.PutValue(0, 4);
    const QByteArray number = ReversedText(autoRec.Number.trimmed(), 16, true);
    pdu.PutRaw(reinterpret_cast<const uint8_t *>(number.constData()), 16);
    pdu.PutValue(0, 1);
}

}  // namespace sulmar
