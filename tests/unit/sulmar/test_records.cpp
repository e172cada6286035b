// Record layouts: transactions read from the device, card, limit and vehicle
// records written to it. The simulator's encoders are written separately
// from the program's decoders, so a layout slip on either side shows.
#include "platform/base/datetime.h"
#include "platform/base/exception.h"
#include "platform/text/cp1251.h"
#include "terminal/sulmar/sulmarrecords.h"
#include "tests/sim/sulmar/sulmarsim.h"

#include <gtest/gtest.h>

namespace {

using namespace sulmar;

// Writes the bytes with PutRaw and then rewinds Pos to 0, so a parse starts at the first byte. Len
// stays at the byte count, which is the limit every read is checked against.
TModbusPdu PduOf(const QByteArray &bytes)
{
    TModbusPdu pdu;
    pdu.PutRaw(reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
    pdu.Pos = 0;
    return pdu;
}

// Copies from Data[from] up to Len only. Bytes left in Data past Len are not included.
QByteArray Bytes(const TModbusPdu &pdu, int from = 0)
{
    return QByteArray(reinterpret_cast<const char *>(pdu.Data + from), pdu.Len - from);
}

QDateTime Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Truncates to 32 bits, the width the records use for times.
uint32_t Unix(const QDateTime &t) { return uint32_t(datetime::toLocalUnixSeconds(t)); }

// The values are chosen so each field's width and scale shows. The number needs all 32 bits
// unsigned. The vehicle bytes start with FF so that kind 2 reduces them to "1A2B". meterBegin
// 100000 and meterEnd 104567 come back as 1000.00 and 1045.67.
sim::SulmarTrans SampleTrans()
{
    sim::SulmarTrans t;
    t.number = 0xFFFFFFF0u;  // well above 16 and 31 bits
    t.kind = 9;
    t.timeBegin = Unix(Local(2024, 3, 5, 10, 20, 30));
    t.timeEnd = Unix(Local(2024, 3, 5, 10, 22, 0));
    const uint8_t card[6] = {0x00, 0x00, 0x12, 0xAB, 0x0C, 0x7F};
    std::copy(card, card + 6, t.card);
    t.vehicleKind = 2;
    const uint8_t vehicle[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0x1A, 0x2B};
    std::copy(vehicle, vehicle + 6, t.vehicle);
    t.fuel = 3;
    t.volume = 4567;  // 45.67
    t.pump = 2;
    t.nozzle = 1;
    t.tank = 4;
    t.meterBegin = 100000;
    t.meterEnd = 104567;
    t.tankBegin = {1, 12345, 20000, -125, 8350, 15};
    t.tankEnd = {2, 12000, 19955, 35, 8400, 7};
    return t;
}

TEST(SulmarRecords, VersionOneLayoutByteForByte)
{
    // Built by hand rather than by the simulator, so the decoder is held to fixed bytes. Meter
    // 0x00019877 is 104567, giving CounterEnd 1045.67. CounterBegin is derived as 1045.67 - 45.67.
    // The record has one time, so DateEnd equals DateBegin. It has no tank data, so both tank
    // states come back as Status 1, TankNo 0, Level 0. Kind 9 is expected as Operation 4.
    const QByteArray record = QByteArray::fromHex(
        "0001117109"    // number 70001, kind 9
        "65E6F2A0"      // time
        "000012AB0C7F"  // card
        "0003"
        "000011D7"  // fuel 3, 45.67
        "020104"    // pump, nozzle, tank
        "00019877"  // meter 1045.67
        "01"
        "A1A2A3A4A5A6");  // vehicle card
    ASSERT_EQ(record.size(), kTransV1Size);
    TModbusPdu pdu = PduOf(record);
    TTrans T;
    ParseTransactionV1(pdu, T);
    EXPECT_EQ(T.TransNo, 70001u);
    EXPECT_EQ(T.Operation, 4);
    EXPECT_EQ(T.DateBegin, datetime::fromLocalUnixSeconds(0x65E6F2A0));
    EXPECT_EQ(T.DateEnd, T.DateBegin);
    EXPECT_EQ(T.CardNo, QStringLiteral("000012AB0C7F"));
    EXPECT_EQ(T.FuelNo, 3);
    EXPECT_DOUBLE_EQ(T.Volume, 45.67);
    EXPECT_EQ(T.PumpNo, 2);
    EXPECT_EQ(T.NozzleNo, 1);
    EXPECT_EQ(T.TankNo, 4);
    EXPECT_DOUBLE_EQ(T.CounterEnd, 1045.67);
    EXPECT_DOUBLE_EQ(T.CounterBegin, 1045.67 - 45.67);
    EXPECT_EQ(T.AutoType, 2);
    EXPECT_EQ(T.Auto, QStringLiteral("A1A2A3A4A5A6"));
    for (const TTankState &tank : {T.TankBegin, T.TankEnd}) {
        EXPECT_EQ(tank.Status, 1);
        EXPECT_EQ(tank.TankNo, 0);
        EXPECT_EQ(tank.Level, 0);
    }
    EXPECT_EQ(pdu.Pos, kTransV1Size);
}

// With a meter of 0 or below, both counters come back as 0. The begin value is not derived from
// the volume, which would give a negative reading.
TEST(SulmarRecords, VersionOneMeterZeroOrBelowGivesNoCounters)
{
    for (int32_t meter : {0, -5}) {
        sim::SulmarTrans t = SampleTrans();
        t.meterEnd = meter;
        TModbusPdu pdu = PduOf(sim::SulmarBus::encodeV1(t));
        TTrans T;
        ParseTransactionV1(pdu, T);
        EXPECT_EQ(T.CounterBegin, 0) << meter;
        EXPECT_EQ(T.CounterEnd, 0) << meter;
    }
}

// TankNo is expected as the transaction's tank, 4, in both states. The block values come back
// scaled from the sample: 12345 to 1234.5, -125 to -12.5, 35 to 3.5 and 8350 to 0.835. Volume and
// water level are not scaled.
TEST(SulmarRecords, VersionTwoWithTankBlocks)
{
    const sim::SulmarTrans t = SampleTrans();
    TModbusPdu pdu = PduOf(sim::SulmarBus::encodeV2(t));
    ASSERT_EQ(pdu.Len, kTransV2Size);
    TTrans T;
    ParseTransactionV2(pdu, T);
    EXPECT_EQ(T.TransNo, 0xFFFFFFF0u);
    EXPECT_EQ(T.DateBegin, Local(2024, 3, 5, 10, 20, 30));
    EXPECT_EQ(T.DateEnd, Local(2024, 3, 5, 10, 22, 0));
    EXPECT_EQ(T.AutoType, 1);
    EXPECT_EQ(T.Auto, QStringLiteral("1A2B"));
    EXPECT_DOUBLE_EQ(T.CounterBegin, 1000.00);
    EXPECT_DOUBLE_EQ(T.CounterEnd, 1045.67);
    EXPECT_EQ(T.TankBegin.TankNo, 4);
    EXPECT_EQ(T.TankEnd.TankNo, 4);
    EXPECT_EQ(T.TankBegin.Status, 1);
    EXPECT_DOUBLE_EQ(T.TankBegin.Level, 1234.5);
    EXPECT_DOUBLE_EQ(T.TankBegin.Volume, 20000);
    EXPECT_DOUBLE_EQ(T.TankBegin.Temperature, -12.5);
    EXPECT_DOUBLE_EQ(T.TankBegin.Density, 0.835);
    EXPECT_DOUBLE_EQ(T.TankBegin.WaterLevel, 15);
    EXPECT_DOUBLE_EQ(T.TankEnd.Temperature, 3.5);
    EXPECT_EQ(pdu.Pos, kTransV2Size);
}

TEST(SulmarRecords, RecordCutShortIsBadFormat)
{
    for (int version : {1, 2}) {
        const QByteArray full =
            version == 1 ? sim::SulmarBus::encodeV1(SampleTrans()) : sim::SulmarBus::encodeV2(SampleTrans());
        TModbusPdu pdu = PduOf(full);
        // The dropped byte is still in Data but lies past Len. Reading it must raise the format
        // error, not decode the stale byte.
        pdu.Len -= 1;  // the last byte is an earlier reply's
        TTrans T;
        try {
            ParseTransaction(version, pdu, T);
            ADD_FAILURE() << "version " << version << " decoded a short record";
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Неверный формат"));
        }
    }
}

// Kind 1 gives AutoType 2 and all six bytes as hex. Kind 2 gives AutoType 1 and the last four
// bytes as hex with leading F digits removed: F00FF0F0 becomes 00FF0F0. Any other kind gives type
// 0 and empty text.
TEST(SulmarRecords, VehicleIdentifiers)
{
    struct Case {
        uint8_t kind;
        const char *bytes;
        uint8_t type;
        const char *text;
    };
    const Case cases[] = {
        {1, "0102030405A6", 2, "0102030405A6"},
        {2, "FFFFFFFF1A2B", 1, "1A2B"},
        {2, "0000F00FF0F0", 1, "00FF0F0"},  // only leading F digits go
        {2, "FFFFFFFFFFFF", 1, ""},
        {2, "1234FF00ABCD", 1, "00ABCD"},  // the first two bytes are not used
        {0, "0102030405A6", 0, ""},
        {7, "0102030405A6", 0, ""},
    };
    for (const Case &c : cases) {
        TTrans T;
        // Preset so each case must overwrite Auto, even with an empty text.
        T.Auto = QStringLiteral("stale");
        const QByteArray bytes = QByteArray::fromHex(c.bytes);
        ParseVehicleId(c.kind, reinterpret_cast<const uint8_t *>(bytes.constData()), T);
        EXPECT_EQ(T.AutoType, c.type) << c.bytes;
        EXPECT_EQ(T.Auto, QString::fromLatin1(c.text)) << c.bytes;
    }
}

// regs[6] and regs[7] form one 32-bit value, high word first: 0x000186A0 is 100000. The tank
// number is the low byte of 0x105, which is 5. Status 3 matches the low byte of regs[4]. Expected
// scaling: 23456 gives 2345.6, a signed -35 gives -3.5, 8123 gives 0.8123 and 57 gives 5.7.
TEST(SulmarRecords, GaugeRegisters)
{
    uint16_t regs[kGaugeRegisters] = {};
    regs[4] = 0x0203;
    regs[5] = 23456;
    regs[6] = 0x0001;
    regs[7] = 0x86A0;  // 100000
    regs[8] = uint16_t(-35);
    regs[9] = 8123;
    regs[12] = 57;
    const TTankState S = GaugeState(regs, 0x105);
    EXPECT_EQ(S.TankNo, 5);  // the low byte
    EXPECT_EQ(S.Status, 3);
    EXPECT_DOUBLE_EQ(S.Level, 2345.6);
    EXPECT_DOUBLE_EQ(S.Volume, 100000);
    EXPECT_DOUBLE_EQ(S.Temperature, -3.5);
    EXPECT_DOUBLE_EQ(S.Density, 0.8123);
    EXPECT_DOUBLE_EQ(S.WaterLevel, 5.7);
}

// Expected layout: 6 card bytes, 5 zero bytes, the type at 11, expiry seconds at 12, PIN at 16,
// owner at 20 and the limit count at 36. PIN and owner are trimmed, written in reverse and
// zero-padded on the left. In the owner, Cyrillic lower-case х becomes Latin x before cp1251
// encoding.
TEST(SulmarRecords, CardRecordTextsAndNumber)
{
    TModbusPdu pdu;
    TCardImage card;
    card.CardNo = CardNoToInt64(QStringLiteral("00-00-12-AB-0C-7F"));
    card.CardType = 2;
    card.Expire = Local(2030, 1, 31);
    card.Pin = QStringLiteral(" 12 ");
    card.Owner = QStringLiteral("  Техника ");
    card.LimitCount = 9;
    PutCardRecord(pdu, card);
    ASSERT_EQ(pdu.Len, kCardRecordSize);
    const QByteArray r = Bytes(pdu);
    EXPECT_EQ(r.left(6), QByteArray::fromHex("000012AB0C7F"));
    EXPECT_EQ(r.mid(6, 5), QByteArray(5, '\0'));
    EXPECT_EQ(uint8_t(r[11]), 2);
    // The Unix seconds as eight hex digits, that is four bytes, most significant first.
    EXPECT_EQ(r.mid(12, 4), QByteArray::fromHex(QByteArray::number(Unix(card.Expire), 16).rightJustified(8, '0')));
    // The literal is split so that the digit 2 is not read as part of an octal escape after \0.
    EXPECT_EQ(r.mid(16, 4), QByteArray("\0\0"
                                       "21",
                                       4));
    QByteArray holder = cp1251::fromUnicode(QStringLiteral("Теxника"));  // Latin x
    std::reverse(holder.begin(), holder.end());
    EXPECT_EQ(r.mid(20, 16), QByteArray(9, '\0') + holder);
    EXPECT_EQ(uint8_t(r[36]), 9);

    // The upper-case Cyrillic Ha stays; types other than 1 and 2 go as 0.
    TModbusPdu upper;
    card.Owner = QStringLiteral("ХОР");
    card.CardType = 5;
    PutCardRecord(upper, card);
    EXPECT_EQ(Bytes(upper).mid(20, 16), QByteArray(13, '\0') + cp1251::fromUnicode(QStringLiteral("РОХ")));
    EXPECT_EQ(uint8_t(upper.Data[11]), 0);
}

// The volume field is the order times 100, rounded half to even. For example 100.125 becomes
// 10012.5, kept at 10012, and 0.375 becomes 37.5, rounded to 38. Type 0 always writes 9999999
// whatever the order. Type ids map to codes 0→2, 1→1, 2→3, 6→4 and 7→2.
TEST(SulmarRecords, LimitRecord)
{
    struct Case {
        int typeId;
        int code;
        double order;
        int32_t volume;
    };
    const Case cases[] = {
        {0, 2, 55.5, 9999999}, {1, 1, 100.125, 10012}, {2, 3, 0.125, 12}, {6, 4, 0.375, 38}, {7, 2, 40, 4000},
    };
    const QDateTime now = Local(2025, 6, 1, 12);
    for (const Case &c : cases) {
        TModbusPdu pdu;
        TLimitImage limit{c.typeId, Local(2025, 1, 1), Local(2025, 12, 31), 7, c.order, 12.125};
        PutLimitRecord(pdu, limit, now);
        ASSERT_EQ(pdu.Len, kLimitRecordSize);
        // Writing left Pos at Len, so it is rewound before reading the record back.
        pdu.Pos = 0;
        EXPECT_EQ(pdu.GetValue(1), c.code) << c.typeId;
        EXPECT_EQ(pdu.GetUnsigned(4), Unix(Local(2025, 1, 1)));
        EXPECT_EQ(pdu.GetUnsigned(4), Unix(Local(2025, 12, 31)));
        EXPECT_EQ(pdu.GetValue(2), 7);
        EXPECT_EQ(pdu.GetValue(4), c.volume) << c.typeId;
        EXPECT_EQ(pdu.GetValue(4), 1212);  // 1212.5: halves go to even
        EXPECT_EQ(pdu.GetUnsigned(4), Unix(now));
    }
    for (int unsupported : {3, 4, 5, 8, -1}) EXPECT_EQ(LimitTypeCode(unsupported), -1) << unsupported;
}

// A vehicle uses the card record size. The code is upper-cased and padded on the left with FF
// bytes to six bytes. Expiry is expected at 2026-12-31 for the given date 2025-06-01. The PIN and
// limit count are zero, and the number is reversed after х becomes Latin x.
TEST(SulmarRecords, VehicleRecordAndItsCodeReadBack)
{
    TModbusPdu pdu;
    TAutoRec a{1, QStringLiteral("1a2b"), QStringLiteral("х123ух")};
    PutAutoRecord(pdu, a, Local(2025, 6, 1));
    ASSERT_EQ(pdu.Len, kCardRecordSize);
    const QByteArray r = Bytes(pdu);
    EXPECT_EQ(r.left(6), QByteArray::fromHex("FFFFFFFF1A2B"));
    EXPECT_EQ(uint8_t(r[11]), 2);
    EXPECT_EQ(r.mid(12, 4),
              QByteArray::fromHex(QByteArray::number(Unix(Local(2026, 12, 31)), 16).rightJustified(8, '0')));
    EXPECT_EQ(r.mid(16, 4), QByteArray(4, '\0'));
    QByteArray number = cp1251::fromUnicode(QStringLiteral("x123уx"));
    std::reverse(number.begin(), number.end());
    EXPECT_EQ(r.mid(20, 16), QByteArray(10, '\0') + number);
    EXPECT_EQ(uint8_t(r[36]), 0);

    // Read back as a transaction's vehicle code: the same four digits.
    TTrans T;
    ParseVehicleId(2, reinterpret_cast<const uint8_t *>(r.constData()), T);
    EXPECT_EQ(T.Auto, QStringLiteral("1A2B"));
    EXPECT_EQ(T.AutoType, 1);

    // An empty code gives all 48 bits set. A longer string keeps only its last twelve hex digits.
    // A non-hex character, a prefix, a space or a sign throws.
    EXPECT_EQ(VehicleCode(QStringLiteral("")), 0xFFFFFFFFFFFFull);
    EXPECT_EQ(VehicleCode(QStringLiteral("00112233445566778899")), 0x445566778899ull);
    for (const char *bad : {"12G4", "0x12", "1 2", "-1"})
        EXPECT_THROW(VehicleCode(QString::fromLatin1(bad)), Exception) << bad;
}

}  // namespace
