/*
 * Checks the kivar frame layer against literal bytes: how requests and frames are laid out and
 * closed with an XOR check pair, the order in which a received frame's faults are reported, how a
 * checked reply's content is judged, and the hex, BCD, date and clock conversions around them.
 * Every expectation is a fixed string or byte array, so any change to the wire format shows up
 * here as a mismatch.
 */
#include "terminal/kivar/kivarframe.h"

#include <gtest/gtest.h>

#include "platform/base/datetime.h"

#include <QDateTime>

using namespace kivar;

namespace {

// Checks rx as received by the host at '0' from the terminal at netAdr and fills frame; the result
// is 0 or the first ERR_CH_* code found.
int check(const QByteArray &rx, int netAdr, TFrame &frame)
{
    return CheckFrame(rx.constData(), int(rx.size()), AddressChar(netAdr), '0', frame);
}

}  // namespace

TEST(KivarFrame, RequestsAndPollAreBuiltByteForByte)
{
    // A request from the host to terminal 1 reads "01" after '@', while a frame built with '1','0'
    // reads "10", so the two address characters come in the order BuildFrame takes them.
    EXPECT_EQ(BuildRequest(1, uint16_t(SubLastTransNo << 8 | kCommand), nullptr, 0), QByteArray("@015A010236#"));
    EXPECT_EQ(BuildFrame('1', '0', kCommand, nullptr, 0), QByteArray("@105A0035#"));
    // Without a sub-command LEN counts the data alone; with one it counts it too.
    const uint8_t data[] = {0x00, 0x0A, 0x00, 0x1D};
    const QByteArray bare = BuildRequest(3, kCommand, data, 4);
    const QByteArray withSub = BuildRequest(3, uint16_t(SubRecordRange << 8 | kCommand), data, 4);
    EXPECT_EQ(bare.mid(5, 2), QByteArray("04"));
    EXPECT_EQ(withSub.mid(5, 4), QByteArray("0505"));
    // Ten characters are fixed: '@', the two address characters, the command, LEN and check pairs,
    // and '#'. Each of the five bytes (sub-command plus four data bytes) takes two hex characters,
    // so the size is 2 * 5 + 10 = 20.
    EXPECT_EQ(withSub.size(), 2 * 5 + 10);
    EXPECT_EQ(withSub.mid(9, 8), QByteArray("000A001D"));
    // The check pair is the XOR of every character before it, '@' included, so only the pair
    // itself and '#' are left out.
    EXPECT_EQ(HexPairToByte(withSub[withSub.size() - 3], withSub[withSub.size() - 2]),
              XorCheck(withSub.constData(), int(withSub.size()) - 3));
}

// Each case has its fault seen only once the earlier checks pass. An empty read times out, a
// missing '#' is caught before the address, and the address is checked before LEN and the check
// value.
TEST(KivarFrame, ReceiveChecksComeInTheirOrder)
{
    struct Case {
        const char *rx;
        int code;
    } const cases[] = {
        {"", ERR_CH_TIMEOUT},
        {"@105A0035", ERR_CH_FIELD_END},
        {"@#", ERR_CH_FIELD_ADR},          // cut so short that "#" stands second
        {"@1#", ERR_CH_FIELD_ADR},         // ... or third
        {"@205A00FF#", ERR_CH_FIELD_ADR},  // another address, bad check value too
        {"@125A0035#", ERR_CH_FIELD_ADR},  // not addressed to the host
        {"@105A01FF#", ERR_CH_FIELD_LEN},  // LEN 1 without its pair, bad check value too
        {"@105A0036#", ERR_CH_FIELD_CRC},
        {"@105A0035#", 0},
    };
    for (const Case &c : cases) {
        TFrame frame;
        EXPECT_EQ(check(QByteArray(c.rx), 1, frame), c.code) << c.rx;
    }
}

TEST(KivarFrame, ReplyVerdicts)
{
    // Builds a reply from terminal '2' to the host and asserts that it passes the frame check, so
    // ReplyCode only judges well-formed frames here.
    auto reply = [](uint8_t command, std::initializer_list<uint8_t> payload) {
        const std::vector<uint8_t> p(payload);
        const QByteArray rx = BuildFrame('2', '0', command, p.data(), int(p.size()));
        TFrame frame;
        EXPECT_EQ(check(rx, 2, frame), 0);
        return frame;
    };
    // The expected sub-command byte must lead the payload. Unless -1 is given, the payload length
    // must also equal the last argument. A mismatch in either is ERR_CH_FORMAT.
    EXPECT_EQ(ReplyCode(reply(kCommand, {0x02, 0x01, 0x2C}), kCommand, 0x02, 3), 0);
    EXPECT_EQ(ReplyCode(reply(kCommand, {0x02, 0x01}), kCommand, 0x02, 3), ERR_CH_FORMAT);
    EXPECT_EQ(ReplyCode(reply(kCommand, {0x04, 0x01, 0x2C}), kCommand, 0x02, 3), ERR_CH_FORMAT);
    EXPECT_EQ(ReplyCode(reply(kCommand, {0x02}), kCommand, 0x02, -1), 0);
    // The byte carried by an error frame gives the code of that number, so 67 is
    // ERR_TERM_TRANS_NOT_FOUND, while an error frame carrying 0 is judged ERR_CH_FORMAT.
    EXPECT_EQ(ReplyCode(reply(kErrorCommand, {67}), kCommand, 0x03, -1), ERR_TERM_TRANS_NOT_FOUND);
    EXPECT_EQ(ReplyCode(reply(kErrorCommand, {0}), kCommand, 0x03, -1), ERR_CH_FORMAT);
    // Neither our command nor an error frame: judged by its content.
    EXPECT_EQ(ReplyCode(reply(0x33, {0x02, 0x00, 0x07}), kCommand, 0x02, 3), 0);
}

TEST(KivarFrame, NoiseInsideHexPairs)
{
    // Only '0'-'9' and 'A'-'F' count as digits; any other character adds nothing, so "xy" gives 0.
    EXPECT_EQ(HexPairToByte('A', '5'), 0xA5);
    EXPECT_EQ(HexPairToByte('1', 'a'), 0x01);  // lower case is skipped without a shift
    EXPECT_EQ(HexPairToByte('x', 'y'), 0x00);
}

TEST(KivarFrame, ErrorTexts)
{
    EXPECT_EQ(ErrorCodeText(2), QStringLiteral("ERR_CH_TIMEOUT"));
    EXPECT_EQ(ErrorCodeText(15), QStringLiteral("ERR_CH_FORMAT"));
    EXPECT_EQ(ErrorCodeText(23), QStringLiteral("ERR_SOFT_NOLIM"));
    EXPECT_EQ(ErrorCodeText(67), QStringLiteral("ERR_TERM_TRANS_NOT_FOUND"));
    for (int code : {0, 16, 19, 68}) EXPECT_EQ(ErrorCodeText(code), QStringLiteral("UNKNOWN ERROR (%1)").arg(code));
}

TEST(KivarFrame, Conversions)
{
    EXPECT_EQ(BcdToInt(0x59), 59);
    EXPECT_EQ(IntToBcd(2024), 0x2024);
    EXPECT_EQ(IntToBcd(123456), 0x3456);
    const uint8_t bytes[] = {0x00, 0x41, 0x1F, 0xFF};
    EXPECT_EQ(BytesToHex(bytes, 4), QStringLiteral("00 41 1F FF"));
    EXPECT_EQ(BytesToHex(bytes, 0), QString());
    EXPECT_EQ(BytesToAscii(bytes, 3), QStringLiteral("<0x00>A<0x1F>"));
    uint8_t out[4];
    ReverseCopy(bytes, out, 4);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[3], 0x00);
}

TEST(KivarFrame, BcdDatesAndClock)
{
    const uint8_t good[] = {0x29, 0x02, 0x24, 0x23, 0x59};
    EXPECT_EQ(datetime::fromDayCount(BcdDateToDays(good)), QDateTime(QDate(2024, 2, 29), QTime(23, 59)));
    const uint8_t bad[][5] = {
        {0x01, 0x13, 0x24, 0x10, 0x00},  // month 13
        {0x01, 0x01, 0x24, 0x10, 0x60},  // minute 60
        {0x3F, 0x01, 0x24, 0x10, 0x00},  // a nibble above 9 makes day 45
        {0x29, 0x02, 0x23, 0x10, 0x00},  // no 29 February that year
    };
    for (const auto &b : bad) EXPECT_EQ(BcdDateToDays(b), 0);
    uint8_t clock[7];
    // The clock bytes are day, month, two-digit year, hour, minute and second in BCD, then the
    // weekday counted from Sunday as 1 to Saturday as 7.
    ClockBytes(QDateTime(QDate(2026, 12, 13), QTime(7, 5, 9)), clock);  // a Sunday
    const uint8_t expected[] = {0x13, 0x12, 0x26, 0x07, 0x05, 0x09, 1};
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(clock), 7), QByteArray(reinterpret_cast<const char *>(expected), 7));
    ClockBytes(QDateTime(QDate(2026, 12, 12), QTime(0, 0)), clock);  // a Saturday
    EXPECT_EQ(clock[6], 7);
}

TEST(KivarFrame, PackedDates)
{
    EXPECT_EQ(PackDate16(QDate(2024, 3, 15)), 0x306F);
    EXPECT_EQ(UnpackDate16(0x306F), QDate(2024, 3, 15));
    EXPECT_TRUE(PackableDate(QDate(2127, 12, 31)));
    EXPECT_FALSE(PackableDate(QDate(2128, 1, 1)));
    EXPECT_FALSE(PackableDate(QDate(1899, 12, 30)));
    EXPECT_FALSE(PackableDate(QDate()));
}
