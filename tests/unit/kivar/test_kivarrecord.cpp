/*
 * Checks the decoding of transaction records in the version 105 layout and the 212/213 layout, and
 * of tank gauge replies. It also checks the encoding of the limit records, card images, fuel codes
 * and vehicle blocks sent to the terminal. Parsing tests lay bytes at fixed offsets in a 256-byte
 * reply whose byte 0 is the sub-command, then compare the fields read back. Encoding tests compare
 * output with literal bytes and expect Exception for values a record cannot carry.
 */
#include "terminal/kivar/kivarrecord.h"

#include "platform/base/exception.h"
#include "terminal/kivar/kivarframe.h"

#include <gtest/gtest.h>

#include <array>

using namespace kivar;

namespace {

using Rx = std::array<uint8_t, 256>;

// Returns a zero-filled reply with SubTransRecord in byte 0 and each part copied at its offset in
// order, so a later part overwrites an earlier one wherever they overlap.
Rx rxOf(std::initializer_list<std::pair<int, std::vector<uint8_t>>> parts)
{
    Rx rx{};
    rx[0] = SubTransRecord;
    for (const auto &[at, bytes] : parts) std::copy(bytes.begin(), bytes.end(), rx.begin() + at);
    return rx;
}

QByteArray bytes(const uint8_t *p, int n) { return QByteArray(reinterpret_cast<const char *>(p), n); }

}  // namespace

TEST(KivarRecord, Version105Record)
{
    // Version 105 offsets: 1 holds the transaction number big-endian (0x012C = 300), 3 the BCD
    // date and time, 9 the six-byte card number shown as twelve hex digits, 16 the volume in
    // hundredths (0x1388 = 5000, so 50.0) and 20 the nozzle.
    const Rx rx = rxOf({{1, {0x01, 0x2C}},
                        {3, {0x15, 0x03, 0x24, 0x08, 0x30}},
                        {9, {0x00, 0x00, 0x12, 0x34, 0xAB, 0xCD}},
                        {16, {0x00, 0x00, 0x13, 0x88}},
                        {20, {3}}});
    TTrans t;
    ParseTransaction105(rx.data(), t);
    EXPECT_EQ(t.TransNo, 300u);
    EXPECT_EQ(t.DateBegin, QDateTime(QDate(2024, 3, 15), QTime(8, 30)));
    EXPECT_EQ(t.DateEnd, t.DateBegin);
    EXPECT_EQ(t.CardNo, QStringLiteral("00001234ABCD"));
    EXPECT_DOUBLE_EQ(t.Volume, 50.0);
    EXPECT_EQ(t.PumpNo, 1);
    EXPECT_EQ(t.NozzleNo, 3);
    EXPECT_EQ(t.TankBegin.Status, 1);
    EXPECT_EQ(t.TankEnd.Status, 1);
    EXPECT_EQ(t.AutoType, 0);
}

TEST(KivarRecord, Version105Edges)
{
    struct Case {
        std::vector<uint8_t> volume;
        uint8_t nozzle;
        double wantVolume;
        int wantNozzle;
    } const cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0, 0.0, 1},
        {{0xFF, 0xFF, 0xFF, 0x9C}, 255, 0.0, 1},  // -100 hundredths
        {{0x00, 0x00, 0x00, 0x01}, 2, 0.01, 2},
    };
    // Nozzles 0 and 255 both become nozzle 1, and a negative volume (-100 hundredths) reads as 0.
    for (const Case &c : cases) {
        const Rx rx = rxOf({{16, c.volume}, {20, {c.nozzle}}});
        TTrans t;
        ParseTransaction105(rx.data(), t);
        EXPECT_DOUBLE_EQ(t.Volume, c.wantVolume);
        EXPECT_EQ(t.NozzleNo, c.wantNozzle);
        EXPECT_EQ(t.DateBegin, QDateTime(QDate(1899, 12, 30), QTime(0, 0)));  // zeros are no date
    }
}

TEST(KivarRecord, Version212Record)
{
    // Version 212 offsets: 3 and 8 hold the begin and end dates, 14 the card, 21, 25 and 29 the
    // begin counter, end counter and volume as signed hundredths, 33 the pump and nozzle nibbles,
    // 34 and 47 twelve-byte tank blocks around the tank number at 46, and 60 the vehicle field. In
    // a tank block, 0xFF38 is -200 tenths of a degree, 0x1F40 = 8000 gives density 0.8 and 0x07D0
    // = 2000 tenths gives level 200.0.
    const Rx rx = rxOf({{1, {0xFF, 0xFE}},
                        {3, {0x01, 0x01, 0x25, 0x00, 0x00}},
                        {8, {0x01, 0x01, 0x25, 0x00, 0x05}},
                        {14, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
                        {21, {0x00, 0x01, 0x86, 0xA0}},  // 1000.00
                        {25, {0x00, 0x01, 0x8A, 0x88}},  // 1010.00
                        {29, {0xFF, 0xFF, 0xFC, 0x18}},  // -10.00
                        {33, {0x02}},                    // pump nibble 0 -> 1, nozzle 2
                        {34, {5, 12, 0xFF, 0x38, 0x1F, 0x40, 0x07, 0xD0, 0x00, 0x00, 0x27, 0x10}},
                        {46, {4}},
                        {47, {6, 0, 0x00, 0x64, 0x1F, 0x40, 0x07, 0xC6, 0x00, 0x00, 0x27, 0x06}},
                        {60, {0x12, 0x3F, 0xFF}}});
    TTrans t;
    ParseTransaction212(rx.data(), 212, t);
    EXPECT_EQ(t.TransNo, 65534u);
    EXPECT_EQ(t.DateEnd, QDateTime(QDate(2025, 1, 1), QTime(0, 5)));
    EXPECT_EQ(t.CardNo, QStringLiteral("112233445566"));
    EXPECT_DOUBLE_EQ(t.CounterBegin, 1000.0);
    EXPECT_DOUBLE_EQ(t.CounterEnd, 1010.0);
    EXPECT_DOUBLE_EQ(t.Volume, -10.0);
    EXPECT_EQ(t.PumpNo, 1);
    EXPECT_EQ(t.NozzleNo, 2);
    EXPECT_EQ(t.TankBegin.TankNo, 4);
    EXPECT_EQ(t.TankEnd.TankNo, 4);
    EXPECT_EQ(t.TankBegin.Status, 5);
    EXPECT_DOUBLE_EQ(t.TankBegin.WaterLevel, 12);
    EXPECT_DOUBLE_EQ(t.TankBegin.Temperature, -20.0);  // two's complement here
    EXPECT_DOUBLE_EQ(t.TankBegin.Density, 0.8);
    EXPECT_DOUBLE_EQ(t.TankBegin.Level, 200.0);
    EXPECT_DOUBLE_EQ(t.TankBegin.Volume, 10000);
    EXPECT_DOUBLE_EQ(t.TankEnd.Temperature, 10.0);
    EXPECT_DOUBLE_EQ(t.TankEnd.Level, 199.0);
    EXPECT_DOUBLE_EQ(t.TankEnd.Volume, 9990);
    // The vehicle field 0x12 0x3F 0xFF yields "123", as its F nibbles add nothing.
    EXPECT_EQ(t.Auto, QStringLiteral("123"));
    EXPECT_EQ(t.AutoType, 1);
}

TEST(KivarRecord, VehicleFieldByVersion)
{
    struct Case {
        int version;
        std::vector<uint8_t> field;
        const char *autoText;
        int autoType;
    } const cases[] = {
        {212, {0xFF, 0xFF, 0xFF}, "", 0},
        {212, {0x21, 0x34, 0x56}, "213456", 1},  // a leading 2 is a digit before 213
        {213, {0x21, 0x34, 0x56}, "", 2},        // from 213 on it announces a card
        {213, {0x12, 0xAB, 0xFF}, "12:;", 1},    // nibbles above 9 follow "9" in ASCII
    };
    for (const Case &c : cases) {
        // The field's second and third bytes are laid again at 61. Bytes 60-62 therefore stay the
        // field, while 61-66 form the six-byte card number that version 213 reads when the field
        // announces a card.
        Rx rx = rxOf({{60, c.field}, {61, {c.field[1], c.field[2], 0x00, 0x00, 0x77, 0x88}}});
        TTrans t;
        ParseTransaction212(rx.data(), c.version, t);
        EXPECT_EQ(t.AutoType, c.autoType) << c.version;
        const QString want =
            c.autoType == 2 ? BytesToCardNo(rx.data() + 61, 6, false) : QString::fromLatin1(c.autoText);
        EXPECT_EQ(t.Auto, want);
    }
}

TEST(KivarRecord, GaugeReading)
{
    Rx rx{};
    // Sub-command, status 3 and water level 7 come first. Temperature 0x802D has the sign in its
    // top bit and 45 tenths below it (-4.5). Density 0x20D0 = 8400 gives 0.84, and level 0x0BB8 =
    // 3000 tenths gives 300.0.
    const uint8_t reply[] = {SubTankReading, 3, 7, 0x80, 0x2D, 0x20, 0xD0, 0x0B, 0xB8, 0x00, 0x00, 0x4E, 0x20};
    std::copy(std::begin(reply), std::end(reply), rx.begin());
    const TTankState s = ParseTankReading(rx.data(), 0x102);
    EXPECT_EQ(s.TankNo, 2);
    EXPECT_EQ(s.Status, 3);
    EXPECT_DOUBLE_EQ(s.WaterLevel, 7);
    EXPECT_DOUBLE_EQ(s.Temperature, -4.5);  // sign and magnitude
    EXPECT_DOUBLE_EQ(s.Density, 0.84);
    EXPECT_DOUBLE_EQ(s.Level, 300.0);
    EXPECT_DOUBLE_EQ(s.Volume, 20000);
}

TEST(KivarRecord, LimitKindsGiveTheirRecords)
{
    const QDate from(2026, 1, 15), to(2026, 12, 31), today(2026, 3, 10);
    struct Case {
        int kind;
        int count;
        uint8_t type;
        double used;
    } const cases[] = {{0, 1, LimitDaily, 0}, {1, 1, LimitTotal, 5}, {2, 1, LimitDaily, 5}, {7, 1, LimitDaily, 0},
                       {3, 0, 0, 0},          {4, 0, 0, 0},          {5, 0, 0, 0},          {8, 0, 0, 0}};
    // Kinds 0, 2 and 7 give one daily record and kind 1 gives one total record, each over the
    // whole period. Only kinds 1 and 2 carry the used amount 5 over. Kinds 3, 4, 5 and 8 give
    // none.
    for (const Case &c : cases) {
        const auto recs = LimitRecords({c.kind, from, to, 100, 5}, 0x21, today);
        ASSERT_EQ(recs.size(), c.count) << c.kind;
        if (c.count) {
            EXPECT_EQ(recs[0].Type, c.type);
            EXPECT_DOUBLE_EQ(recs[0].Used, c.used);
            EXPECT_EQ(recs[0].First, from);
            EXPECT_EQ(recs[0].Last, to);
        }
    }
    // Monthly: this window from the start day of this month, the next one after it.
    auto monthly = LimitRecords({6, from, to, 300, 40}, 1, today);
    ASSERT_EQ(monthly.size(), 2);
    EXPECT_EQ(monthly[0].First, QDate(2026, 3, 15));
    EXPECT_EQ(monthly[0].Last, QDate(2026, 4, 14));
    EXPECT_DOUBLE_EQ(monthly[0].Used, 40);
    EXPECT_EQ(monthly[1].First, QDate(2026, 4, 15));
    EXPECT_EQ(monthly[1].Last, QDate(2026, 5, 14));
    EXPECT_DOUBLE_EQ(monthly[1].Used, 0);
    monthly = LimitRecords({6, QDate(2026, 1, 31), to, 300, 0}, 1, QDate(2026, 12, 5));
    EXPECT_EQ(monthly[0].First, QDate(2026, 12, 28));
    EXPECT_EQ(monthly[1].First, QDate(2027, 1, 28));
    EXPECT_EQ(monthly[1].Last, QDate(2027, 2, 27));
}

TEST(KivarRecord, LimitRecordBytes)
{
    uint8_t out[kLimitRecordSize];
    // The test expects card index 0x0102 big-endian and record number 3, then the packed dates
    // 0x306F and 0x308E. Next come amount 0x2710 = 10000 and used 0x04D2 = 1234 as 32-bit
    // hundredths, the second field 0x21, and then zeros.
    EncodeLimitRecord(0x0102, 3, {LimitTotal, 0x21, QDate(2024, 3, 15), QDate(2024, 4, 14), 100.005, 12.345}, out);
    const uint8_t expected[] = {0x01, 0x02, 0x03, 0x30, 0x6F, 0x30, 0x8E, 0x00, 0x00, 0x27,
                                0x10, 0x00, 0x00, 0x04, 0xD2, 0x21, 0x00, 0x00, 0x00};
    EXPECT_EQ(bytes(out, kLimitRecordSize), bytes(expected, kLimitRecordSize));
    EXPECT_EQ(LimitLogLine(3, {LimitDaily, 1, QDate(2024, 3, 15), QDate(2024, 4, 14), 5, 1.5}),
              QStringLiteral("#4 дневной  5.00/ 1.50 15.03.24-14.04.24"));
}

TEST(KivarRecord, LimitsARecordCannotCarryAreRefused)
{
    // 30.12.1899 counts as a missing date. 30e6 gives 3,000,000,000 hundredths, above
    // 2,147,483,647, so it is refused whether positive or negative.
    const TLimitRecord cases[] = {
        {LimitTotal, 1, QDate(1899, 12, 30), QDate(2024, 1, 1), 10, 0},  // a missing date
        {LimitTotal, 1, QDate(2024, 1, 1), QDate(2130, 1, 1), 10, 0},    // past the packed years
        {LimitTotal, 1, QDate(2024, 1, 1), QDate(2024, 2, 1), 30e6, 0},  // more than 32 bits of hundredths
        {LimitTotal, 1, QDate(2024, 1, 1), QDate(2024, 2, 1), 10, -30e6},
    };
    uint8_t out[kLimitRecordSize];
    for (const TLimitRecord &rec : cases) EXPECT_THROW(EncodeLimitRecord(0, 0, rec, out), Exception);
    const TLimitRecord fine{LimitTotal, 1, QDate(2024, 1, 1), QDate(2024, 2, 1), 999999.99, 0};
    // The record number must be below kMaxLimitRecords and the card index must fit 16 bits; 0xFFFF
    // with kMaxLimitRecords - 1 is the largest pair accepted.
    EXPECT_THROW(EncodeLimitRecord(0, kMaxLimitRecords, fine, out), Exception);
    EXPECT_THROW(EncodeLimitRecord(0x10000, 0, fine, out), Exception);
    EXPECT_NO_THROW(EncodeLimitRecord(0xFFFF, kMaxLimitRecords - 1, fine, out));
}

TEST(KivarRecord, CardImages)
{
    struct Case {
        TCardSpec card;
        int version;
        int len;
        uint8_t flags;
        uint16_t pin;
    } const cases[] = {
        {{"1234ABCD", 0, "1234"}, 212, 10, 8, 0},
        {{"12-34-AB-CD", 0, "1234"}, 212, 10, 4, 0},
        {{"1234ABCD", 2, "1234"}, 213, 12, 8 | 0x20 | 0x40, 1234},
        {{"1234ABCD", 1, ""}, 213, 12, 8, 0xFFFF},
        {{"1234ABCD", 1, "12a"}, 213, 12, 8, 0xFFFF},
        {{"1234ABCD", 1, "65535"}, 213, 12, 8, 0xFFFF},
    };
    // Each image starts with index 0x0A0B big-endian, a flags byte, the card number padded to six
    // bytes and the record count 2. Version 213 adds a 16-bit PIN, which grows the image from 10
    // to 12 bytes; the PIN is 0xFFFF here when empty, not numeric or 65535.
    for (const Case &c : cases) {
        uint8_t out[kMaxCardImage];
        ASSERT_EQ(EncodeCardImage(0x0A0B, c.card, 2, c.version, out), c.len);
        EXPECT_EQ(out[0], 0x0A);
        EXPECT_EQ(out[1], 0x0B);
        EXPECT_EQ(out[2], c.flags) << c.card.CardNo.toStdString() << " " << c.version;
        EXPECT_EQ(bytes(out + 3, 6), QByteArray::fromHex("00001234ABCD"));
        EXPECT_EQ(out[9], 2);
        if (c.len == 12) {
            EXPECT_EQ(GetU16(out + 10), c.pin);
        }
    }
    uint8_t out[kMaxCardImage];
    EXPECT_THROW(EncodeCardImage(0, {"1234ABCD", 0, "70000"}, 1, 213, out), Exception);     // PIN over 16 bits
    EXPECT_THROW(EncodeCardImage(0, {"0102030405060708", 0, ""}, 1, 212, out), Exception);  // 8-byte number
    EXPECT_THROW(EncodeCardImage(0, {"1234ABCD", 0, ""}, 22, 212, out), Exception);         // 22 records
}

TEST(KivarRecord, FuelCodes)
{
    const QList<TTankRec> tanks = {{10, 1, 100, true}, {11, 2, 200, false}, {12, 3, 100, true}};
    const QList<TPumpRec> pumps = {{1, 1, 1, 10}, {2, 1, 2, 11}, {3, 17, 3, 12}};
    // Fuel 200 is only in tank 11, fed by pump 1 nozzle 2. Version 105 gives the nozzle alone,
    // while 212 puts the pump in the high nibble and the nozzle in the low one (0x12). A fuel in
    // no tank gives 0.
    EXPECT_EQ(FuelCode(pumps, tanks, 200, 105), 2);
    EXPECT_EQ(FuelCode(pumps, tanks, 200, 212), 0x12);
    // A later nozzle of the same fuel replaces the earlier; pump 17 keeps its low byte.
    EXPECT_EQ(FuelCode(pumps, tanks, 100, 105), 3);
    EXPECT_EQ(FuelCode(pumps, tanks, 100, 212), uint8_t(17 << 4 | 3));
    EXPECT_EQ(FuelCode(pumps, tanks, 300, 212), 0);
}

TEST(KivarRecord, VehicleBlocks)
{
    QStringList codes;
    for (int i = 0; i < 17; ++i) codes << VehicleCode(QString::number(100 + i));
    EXPECT_EQ(codes[0], QStringLiteral("100FFF"));
    EXPECT_EQ(VehicleCode(QStringLiteral("12345678")), QStringLiteral("123456"));
    uint8_t block[kVehicleBlockSize];
    // A block holds a 16-bit start index and sixteen 3-byte codes. From index 16 only code 116 is
    // left, so the remaining 45 bytes stay 0xFF.
    EncodeVehicleBlock(codes, 16, block);
    EXPECT_EQ(GetU16(block), 16);
    EXPECT_EQ(bytes(block + 2, 3), QByteArray::fromHex("116FFF"));
    EXPECT_EQ(bytes(block + 5, 45), QByteArray(45, char(0xFF)));
    // The returned text lists each code written after a space; the 16th code sits at byte 2 + 15 *
    // 3 = 47.
    EXPECT_EQ(EncodeVehicleBlock(codes, 0, block), QStringLiteral(" ") + codes.mid(0, 16).join(QLatin1Char(' ')));
    EXPECT_EQ(bytes(block + 2 + 15 * 3, 3), QByteArray::fromHex("115FFF"));
    EXPECT_THROW(EncodeVehicleBlock({QStringLiteral("12GFFF")}, 0, block), Exception);
}
