/*
 * Turns reply data into transaction and tank records, and turns cards, limits and vehicle codes
 * into the byte images the terminal accepts. Parsers read fixed, version-dependent offsets of a
 * 256-byte data array whose byte 0 is the sub-command. For writing, LimitRecords expands one limit
 * into zero to two records and FuelCode names the fuel. EncodeLimitRecord, EncodeCardImage and
 * EncodeVehicleBlock then fill zeroed or 0xFF-filled buffers big-endian, throwing Exception where
 * a value does not fit the record.
 */
#include "terminal/kivar/kivarrecord.h"

#include "core/card.h"
#include "platform/base/datetime.h"
#include "platform/base/exception.h"
#include "terminal/kivar/kivarframe.h"
#include "platform/text/plural.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kivar {

namespace {

// Bytes that make no valid date and time give day count 0.
QDateTime recordDate(const uint8_t *p) { return datetime::fromDayCount(BcdDateToDays(p)); }

// A tank block of a transaction record: status, water, temperature, density,
// level, volume (12 bytes); temperatures here are two's complement.
void parseTankBlock(const uint8_t *p, uint8_t tankNo, TTankState &s)
{
    // Both blocks of a record share one tank number, which ParseTransaction212 reads from byte 46.
    s.TankNo = tankNo;
    s.Status = p[0];
    s.WaterLevel = p[1];
    s.Temperature = GetS16(p + 2) / 10.0;
    // Density is in ten-thousandths and temperature and level in tenths, e.g. a density field of
    // 8350 gives 0.835.
    s.Density = GetS16(p + 4) / 10000.0;
    s.Level = GetS16(p + 6) / 10.0;
    s.Volume = GetS32(p + 8);
}

// Hundredths as the wire carries them, halves to even.
int32_t hundredths(double value, const QString &what)
{
    // The range check also catches NaN and infinity; 12.5 gives 1250, and 0.125 gives 12 because
    // the halfway 12.5 goes to even.
    const double scaled = std::nearbyint(value * 100.0);
    if (!std::isfinite(scaled) || scaled < double(INT32_MIN) || scaled > double(INT32_MAX))
        throw Exception(QStringLiteral("Лимит не может быть записан в терминал: %1 %2 вне допустимого диапазона")
                            .arg(what)
                            .arg(value, 0, 'f', 2));
    return int32_t(scaled);
}

uint16_t packedDay(const QDate &date)
{
    // The date must be valid and fall in 2000-2127, the years seven bits can hold; a null date is
    // named "(пусто)" in the message.
    if (!PackableDate(date))
        throw Exception(
            QStringLiteral("Лимит не может быть записан в терминал: дата %1 вне диапазона 2000-2127")
                .arg(date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("(пусто)")));
    return PackDate16(date);
}

}  // namespace

void ParseTransaction105(const uint8_t *rx, TTrans &t)
{
    t.TransNo = GetU16(rx + 1);
    t.DateBegin = recordDate(rx + 3);
    t.DateEnd = t.DateBegin;
    // The card number comes from bytes 9-14; these records carry no end date, counters or tank
    // data, so those fields get fixed values.
    t.CardNo = BytesToCardNo(rx + 9, 6, false);
    const int32_t volume = GetS32(rx + 16);
    // The volume is in hundredths, e.g. 1250 gives 12.5; zero or a negative value becomes 0.
    t.Volume = volume > 0 ? volume / 100.0 : 0;
    t.PumpNo = 1;
    // Nozzle bytes 0 and 255 are read as nozzle 1.
    t.NozzleNo = (rx[20] == 0 || rx[20] == 255) ? 1 : rx[20];
    t.CounterBegin = 0;
    t.CounterEnd = 0;
    t.TankBegin = TTankState();
    t.TankBegin.Status = 1;
    t.TankEnd = t.TankBegin;
    t.Operation = 0;
    t.AutoType = 0;
    t.Auto.clear();
}

void ParseTransaction212(const uint8_t *rx, int version, TTrans &t)
{
    t.TransNo = GetU16(rx + 1);
    t.DateBegin = recordDate(rx + 3);
    t.DateEnd = recordDate(rx + 8);
    t.CardNo = BytesToCardNo(rx + 14, 6, false);
    // Counters and volume are signed hundredths in bytes 21-32.
    t.CounterBegin = GetS32(rx + 21) / 100.0;
    t.CounterEnd = GetS32(rx + 25) / 100.0;
    t.Volume = GetS32(rx + 29) / 100.0;
    // The pump is in the high nibble and the nozzle in the low: 0x23 gives pump 2 nozzle 3, and
    // 0x03 gives pump 1 nozzle 3 because pump 0 is read as 1.
    t.PumpNo = rx[33] >> 4 ? rx[33] >> 4 : 1;
    t.NozzleNo = rx[33] & 0x0F;
    parseTankBlock(rx + 34, rx[46], t.TankBegin);
    parseTankBlock(rx + 47, rx[46], t.TankEnd);
    t.Operation = 0;
    t.AutoType = 0;
    t.Auto.clear();
    // From version 213, a high nibble of 2 in byte 60 marks a vehicle card, whose six-byte number
    // follows in bytes 61-66.
    if (version >= kVersionWithCardPin && rx[60] >> 4 == 2) {
        t.Auto = BytesToCardNo(rx + 61, 6, false);
        t.AutoType = 2;
        return;
    }
    // Otherwise the code is up to six nibbles of bytes 60-62, each giving the character 48 +
    // nibble, up to the first 0xF: bytes 0x12 0x3F give "123".
    for (int i = 0; i < 6; ++i) {
        const int nibble = i % 2 == 0 ? rx[60 + i / 2] >> 4 : rx[60 + i / 2] & 0x0F;
        if (nibble == 0x0F) break;
        t.Auto += QChar(48 + nibble);
    }
    t.AutoType = t.Auto.isEmpty() ? 0 : 1;
}

TTankState ParseTankReading(const uint8_t *rx, int tankNo)
{
    TTankState s;
    s.TankNo = uint8_t(tankNo);
    // Fields start at byte 1, after the sub-command byte, so each sits one byte later than in
    // parseTankBlock's block.
    s.Status = rx[1];
    s.WaterLevel = rx[2];
    const uint16_t t = GetU16(rx + 3);  // sign and magnitude
    // The top bit is the sign and the rest the magnitude in tenths: 0x80FA gives -25.0 and 0x00FA
    // gives 25.0.
    s.Temperature = (t & 0x8000 ? -(t & 0x7FFF) : (t & 0x7FFF)) / 10.0;
    s.Density = GetS16(rx + 5) / 10000.0;
    s.Level = GetS16(rx + 7) / 10.0;
    s.Volume = GetS32(rx + 9);
    return s;
}

QString LimitTypeName(int type)
{
    switch (type) {
    case LimitTotal: return QStringLiteral("суммарный");
    case LimitDaily: return QStringLiteral("дневной");
    default: return QStringLiteral("???");
    }
}

QList<TLimitRecord> LimitRecords(const TLimitSpec &limit, uint8_t fuel, const QDate &today)
{
    auto rec = [&](uint8_t type, QDate first, QDate last, double used) {
        return TLimitRecord{type, fuel, first, last, limit.OrderVolume, used};
    };
    switch (limit.Kind) {
    // Kinds 0 and 7 give a daily record with nothing used, kind 1 a total record and kind 2 a
    // daily record carrying the used volume; each covers the limit's own dates.
    case 0: return {rec(LimitDaily, limit.FromDate, limit.ToDate, 0)};
    case 1: return {rec(LimitTotal, limit.FromDate, limit.ToDate, limit.UsedVolume)};
    case 2: return {rec(LimitDaily, limit.FromDate, limit.ToDate, limit.UsedVolume)};
    case 7: return {rec(LimitDaily, limit.FromDate, limit.ToDate, 0)};
    case 6: {
        // Without a valid start or today, the single record has null dates, which
        // EncodeLimitRecord then refuses.
        if (!limit.FromDate.isValid() || !today.isValid()) return {rec(LimitTotal, QDate(), QDate(), limit.UsedVolume)};
        // The day is held to 28 so that the start exists in every month; a limit from the 31st
        // starts its windows on the 28th of today's month.
        const QDate s(today.year(), today.month(), std::min(limit.FromDate.day(), 28));
        // The first window, from that start to the day before the next start, carries the used
        // volume; the following window starts empty.
        return {rec(LimitTotal, s, AddMonths(1, s).addDays(-1), limit.UsedVolume),
                rec(LimitTotal, AddMonths(1, s), AddMonths(2, s).addDays(-1), 0)};
    }
    // Unlisted kinds give no record, so the card gets no limit from them.
    default: return {};
    }
}

uint8_t FuelCode(const QList<TPumpRec> &pumps, const QList<TTankRec> &tanks, int fuelId, int version)
{
    uint8_t code = 0;
    // The break leaves only the tank loop, so a later pump with a matching tank overwrites `code`
    // and the last one wins.
    for (const TPumpRec &pump : pumps) {
        for (const TTankRec &tank : tanks) {
            if (tank.TankId != pump.TankId || tank.FuelId != fuelId) continue;
            // Pump 2 nozzle 1 gives 0x21, or 1 for version 105; with no match the result stays 0,
            // which the terminal code takes as no fuel.
            code = version == 105 ? uint8_t(pump.NozzleNo) : uint8_t(pump.PumpNo << 4 | pump.NozzleNo);
            break;
        }
    }
    return code;
}

void EncodeLimitRecord(int cardIndex, int recIndex, const TLimitRecord &rec, uint8_t out[kLimitRecordSize])
{
    // Indices are checked before anything is written: the card index must fit two bytes and the
    // record index must stay below 21.
    if (cardIndex < 0 || cardIndex > 0xFFFF || recIndex < 0 || recIndex >= kMaxLimitRecords)
        throw Exception(
            QStringLiteral("Лимит не может быть записан в терминал: запись %1 карты %2 вне допустимого числа")
                .arg(recIndex + 1)
                .arg(cardIndex));
    // Layout: bytes 0-1 card index, 2 record index, 3-6 first and last day packed, 7-14 volume and
    // used volume in hundredths, 15 fuel code, 16 type; 17 and 18 stay zero.
    std::memset(out, 0, kLimitRecordSize);
    PutU16(out, uint16_t(cardIndex));
    out[2] = uint8_t(recIndex);
    PutU16(out + 3, packedDay(rec.First));
    PutU16(out + 5, packedDay(rec.Last));
    PutS32(out + 7, hundredths(rec.Volume, QStringLiteral("объем")));
    PutS32(out + 11, hundredths(rec.Used, QStringLiteral("выбранный объем")));
    out[15] = rec.Fuel;
    out[16] = rec.Type;
}

QString LimitLogLine(int recIndex, const TLimitRecord &rec)
{
    const auto day = [](const QDate &d) { return d.toString(QStringLiteral("dd.MM.yy")); };
    // Gives lines such as "#1 дневной 100.00/ 20.00 01.03.24-31.03.24", numbered from 1.
    return QString::asprintf("#%d ", recIndex + 1) + LimitTypeName(rec.Type) +
           QString::asprintf(" %5.2f/%5.2f ", rec.Volume, rec.Used) + day(rec.First) + QLatin1Char('-') + day(rec.Last);
}

int EncodeCardImage(int cardIndex, const TCardSpec &card, int limitCount, int version, uint8_t out[kMaxCardImage])
{
    // The number must be positive and fit the six bytes the image gives it.
    const int64_t number = CardNoToInt64(card.CardNo);
    if (number <= 0 || number > 0xFFFFFFFFFFFFLL)
        throw Exception(QStringLiteral("Карта %1 не может быть записана в терминал: номер не передается в 6 байтах")
                            .arg(card.CardNo));
    if (cardIndex < 0 || cardIndex > 0xFFFF || limitCount < 1 || limitCount > kMaxLimitRecords)
        throw Exception(QStringLiteral("Карта %1 не может быть записана в терминал: %2 лимитов (допустимо от 1 до %3)")
                            .arg(card.CardNo, plural::russianCount(limitCount, QStringLiteral("запись"),
                                                                   QStringLiteral("записи"), QStringLiteral("записей")))
                            .arg(kMaxLimitRecords));
    std::memset(out, 0, kMaxCardImage);
    PutU16(out, uint16_t(cardIndex));
    // Flag 8 marks an eight-character card number and 4 any other length.
    uint8_t flags = card.CardNo.size() == 8 ? 8 : 4;
    // Written big-endian over bytes 3-8; bytes 0-1 hold the card index and byte 9 the limit count.
    for (int i = 0; i < 6; ++i) out[3 + i] = uint8_t(number >> (8 * (5 - i)));
    out[9] = uint8_t(limitCount);
    if (version < kVersionWithCardPin) {
        out[2] = flags;
        return 10;
    }
    // 0xFFFF stands for no PIN: an empty or non-numeric PIN keeps it, and so does a PIN of 65535,
    // which then sets no flag.
    uint16_t pin = 0xFFFF;
    bool ok = false;
    const qulonglong value = card.Pin.toULongLong(&ok);
    if (ok && value > 0xFFFF)
        throw Exception(
            QStringLiteral("Карта %1 не может быть записана в терминал: ПИН длиннее 16 бит").arg(card.CardNo));
    if (ok) pin = uint16_t(value);
    // Flag 0x20 marks a vehicle card and 0x40 a PIN; PIN "1234" writes 0x04D2 to bytes 10-11 and
    // sets 0x40.
    if (card.CardType == 2) flags |= 0x20;
    if (pin != 0xFFFF) flags |= 0x40;
    out[2] = flags;
    PutU16(out + 10, pin);
    return 12;
}

// "12" gives "12FFFF", and a longer PIN is cut to its first six characters.
QString VehicleCode(const QString &pin) { return (pin + QStringLiteral("FFFFFF")).left(6); }

QString EncodeVehicleBlock(const QStringList &codes, int first, uint8_t out[kVehicleBlockSize])
{
    // Unused slots of a short last block stay 0xFF.
    std::memset(out, 0xFF, kVehicleBlockSize);
    PutU16(out, uint16_t(first));
    QString line;
    // Slot k takes codes[first + k] into bytes 2 + 3k to 4 + 3k, two hex characters per byte, in
    // either case.
    for (int slot = 0; slot < kVehiclesPerBlock && first + slot < codes.size(); ++slot) {
        const QString &code = codes[first + slot];
        for (int j = 0; j < 3; ++j) {
            const QString pair = code.mid(2 * j, 2);
            const bool hex = pair.size() == 2 && std::all_of(pair.begin(), pair.end(), [](QChar c) {
                                 return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                                        (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'));
                             });
            // A pair shorter than two characters fails as well, so the first six characters of
            // every code must be hex.
            if (!hex) throw Exception(QStringLiteral("'$%1' is not a valid integer value").arg(pair));
            out[2 + 3 * slot + j] = uint8_t(pair.toUInt(nullptr, 16));
        }
        // The returned line lists each code after one space.
        line += QLatin1Char(' ') + code;
    }
    return line;
}

}  // namespace kivar
