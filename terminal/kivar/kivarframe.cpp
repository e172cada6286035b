/*
 * Builds and checks the framed ASCII-hex line format and converts the numbers its records carry.
 * BuildRequest puts the optional sub-command ahead of the data and passes it to BuildFrame, which
 * writes each byte as two uppercase hex characters and closes with an XOR check over everything
 * before it. CheckFrame runs the reverse: it verifies the end mark, addresses, length and check
 * value, then decodes into a TFrame that ReplyCode judges against the request. The remaining
 * functions are stateless BCD, packed-date, day-count and hex-dump helpers for the record code.
 */
#include "terminal/kivar/kivarframe.h"

#include <QDateTime>

#include <cstring>

namespace kivar {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// Writes the high nibble first, so 0x5A becomes "5A"; only uppercase digits come out, which is
// what HexPairToByte reads back.
void appendHex(QByteArray &out, uint8_t b)
{
    out.append(kHexDigits[b >> 4]);
    out.append(kHexDigits[b & 0x0F]);
}

// Day 0 of the day counts that BcdDateToDays returns.
const QDate kDayZero(1899, 12, 30);

}  // namespace

QString ErrorCodeText(int code)
{
    switch (code) {
    case ERR_CH_PORT: return QStringLiteral("ERR_CH_PORT");
    case ERR_CH_TIMEOUT: return QStringLiteral("ERR_CH_TIMEOUT");
    case ERR_CH_BUFFER_OVERFLOW: return QStringLiteral("ERR_CH_BUFFER_OVERFLOW");
    case ERR_CH_TRUNC: return QStringLiteral("ERR_CH_TRUNC");
    case ERR_CH_FIELD_BEGIN: return QStringLiteral("ERR_CH_FIELD_BEGIN");
    case ERR_CH_FIELD_ADR: return QStringLiteral("ERR_CH_FIELD_ADR");
    case ERR_CH_FIELD_COMMAND: return QStringLiteral("ERR_CH_FIELD_COMMAND");
    case ERR_CH_FIELD_LEN: return QStringLiteral("ERR_CH_FIELD_LEN");
    case ERR_CH_FIELD_CRC: return QStringLiteral("ERR_CH_FIELD_CRC");
    case ERR_CH_FIELD_END: return QStringLiteral("ERR_CH_FIELD_END");
    case ERR_CH_FIELD_TRANS_NO: return QStringLiteral("ERR_CH_FIELD_TRANS_NO");
    case ERR_CH_UNKNOWN_ERROR: return QStringLiteral("ERR_CH_UNKNOWN_ERROR");
    case ERR_CH_UNKNOWN_COMMAND: return QStringLiteral("ERR_CH_UNKNOWN_COMMAND");
    case ERR_CH_UNKNOWN_SUBCOMMAND: return QStringLiteral("ERR_CH_UNKNOWN_SUBCOMMAND");
    case ERR_CH_FORMAT: return QStringLiteral("ERR_CH_FORMAT");
    case ERR_SOFT_CUSTOM: return QStringLiteral("ERR_SOFT_CUSTOM");
    case ERR_SOFT_NOCARD: return QStringLiteral("ERR_SOFT_NOCARD");
    case ERR_SOFT_CARDLOCK: return QStringLiteral("ERR_SOFT_CARDLOCK");
    case ERR_SOFT_NOLIM: return QStringLiteral("ERR_SOFT_NOLIM");
    case ERR_TERM_TRANS_NOT_FOUND: return QStringLiteral("ERR_TERM_TRANS_NOT_FOUND");
    // Codes not listed here, including any an error frame carries, come out as their number, e.g.
    // 99 gives "UNKNOWN ERROR (99)".
    default: return QStringLiteral("UNKNOWN ERROR (%1)").arg(code);
    }
}

uint8_t XorCheck(const char *chars, int n)
{
    uint8_t x = 0;
    for (int i = 0; i < n; ++i) x ^= uint8_t(chars[i]);
    return x;
}

QByteArray BuildFrame(char src, char dst, uint8_t command, const uint8_t *payload, int len)
{
    QByteArray out;
    // One character each for "@", source, destination and "#", two each for command, LEN and check
    // value, and two per payload byte: 2 × len + 10, the same length CheckFrame demands.
    out.reserve(2 * len + 10);
    out.append('@');
    out.append(src);
    out.append(dst);
    appendHex(out, command);
    appendHex(out, uint8_t(len));
    for (int i = 0; i < len; ++i) appendHex(out, payload[i]);
    // The check covers every character written so far, "@" included; command 0x5A with no payload
    // from "0" to "1" gives "@015A0035#".
    appendHex(out, XorCheck(out.constData(), int(out.size())));
    out.append('#');
    return out;
}

QByteArray BuildRequest(int netAdr, uint16_t cmd, const uint8_t *data, int dataLen)
{
    const uint8_t sub = uint8_t(cmd >> 8);
    uint8_t payload[256];
    int len = 0;
    // A zero sub-command is left out, so LEN counts the data alone; data beyond 255 payload bytes
    // is dropped because LEN is one byte.
    if (sub != 0) payload[len++] = sub;
    for (int i = 0; i < dataLen && len < 255; ++i) payload[len++] = data[i];
    return BuildFrame('0', AddressChar(netAdr), uint8_t(cmd), payload, len);
}

int CheckFrame(const char *chars, int n, char src, char dst, TFrame &out)
{
    // Reset first, so that after any failing check `out` holds only zeros.
    out = TFrame();
    if (n <= 0) return ERR_CH_TIMEOUT;
    if (chars[n - 1] != '#') return ERR_CH_FIELD_END;
    // The n < 3 test guards the reads of chars[1] and chars[2]; a lone "#" ends up here.
    if (n < 3 || chars[1] != src || chars[2] != dst) return ERR_CH_FIELD_ADR;
    out.src = chars[1];
    out.dst = chars[2];
    out.len = n >= 7 ? HexPairToByte(chars[5], chars[6]) : 0;
    // A frame under seven characters reads LEN as 0 and fails here; passing this check also keeps
    // every index read below inside the n characters.
    if (n != 2 * out.len + 10) return ERR_CH_FIELD_LEN;
    // The check value spans every character before its own two hex digits, just as BuildFrame
    // computed it.
    if (XorCheck(chars, n - 3) != HexPairToByte(chars[n - 3], chars[n - 2])) return ERR_CH_FIELD_CRC;
    out.command = HexPairToByte(chars[3], chars[4]);
    for (int i = 0; i < out.len; ++i) out.data[i] = HexPairToByte(chars[7 + 2 * i], chars[8 + 2 * i]);
    return 0;
}

int ReplyCode(const TFrame &frame, uint8_t command, uint8_t sub, int expectedLen)
{
    // An error frame carries its code in data[0]; a zero there is reported as ERR_CH_FORMAT, so an
    // error frame never yields success.
    if (frame.command != command && frame.command == kErrorCommand)
        return frame.data[0] != 0 ? frame.data[0] : int(ERR_CH_FORMAT);
    // A command byte other than ours or the error one passes on its content.
    if (frame.data[0] != sub) return ERR_CH_FORMAT;
    // A negative expectedLen skips this check; the length compared is LEN, which counts the
    // sub-command byte.
    if (expectedLen >= 0 && frame.len != expectedLen) return ERR_CH_FORMAT;
    return 0;
}

uint8_t HexPairToByte(char hi, char lo)
{
    uint8_t value = 0;
    // Characters outside 0-9 and A-F are skipped without shifting, so lowercase hex does not
    // decode.
    for (char c : {hi, lo}) {
        if (c >= '0' && c <= '9')
            value = uint8_t(value << 4 | (c - '0'));
        else if (c >= 'A' && c <= 'F')
            value = uint8_t(value << 4 | (c - 'A' + 10));
    }
    return value;
}

void ReverseCopy(const void *src, void *dst, int n)
{
    const auto *s = static_cast<const uint8_t *>(src);
    auto *d = static_cast<uint8_t *>(dst);
    for (int i = 0; i < n; ++i) d[i] = s[n - 1 - i];
}

uint16_t IntToBcd(int n)
{
    uint16_t out = 0;
    for (int shift = 0; shift < 16; shift += 4) {
        // At most four decimal digits, lowest first: 59 gives 0x59 and 12345 gives 0x2345; callers
        // that keep the low byte get the two lowest digits.
        out = uint16_t(out | (n % 10) << shift);
        n /= 10;
    }
    return out;
}

QString BytesToHex(const uint8_t *bytes, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i) {
        // Bytes are separated by one space, e.g. "0A FF".
        if (i > 0) out.append(' ');
        appendHex(out, bytes[i]);
    }
    return QString::fromLatin1(out);
}

QString BytesToAscii(const uint8_t *bytes, int n)
{
    QString out;
    for (int i = 0; i < n; ++i) {
        // Bytes below 32 are shown as "<0x0A>"; every other byte becomes the character with that
        // code.
        if (bytes[i] < 32)
            out += QLatin1String("<0x") + QLatin1Char(kHexDigits[bytes[i] >> 4]) +
                   QLatin1Char(kHexDigits[bytes[i] & 0x0F]) + QLatin1Char('>');
        else
            out += QChar(bytes[i]);
    }
    return out;
}

double BcdDateToDays(const uint8_t *p)
{
    // Bytes 0x01 0x01 0x00 0x12 0x00 give 2000-01-01 12:00, which is 36526 + 720 / 1440 = 36526.5
    // days.
    const QDate date(2000 + BcdToInt(p[2]), BcdToInt(p[1]), BcdToInt(p[0]));
    const int hour = BcdToInt(p[3]);
    const int minute = BcdToInt(p[4]);
    if (!date.isValid() || hour > 23 || minute > 59) return 0;
    return double(kDayZero.daysTo(date)) + (hour * 60 + minute) / 1440.0;
}

void ClockBytes(const QDateTime &now, uint8_t out[7])
{
    const QDate d = now.date();
    const QTime t = now.time();
    out[0] = uint8_t(IntToBcd(d.day()));
    out[1] = uint8_t(IntToBcd(d.month()));
    out[2] = uint8_t(IntToBcd(d.year() % 100));
    out[3] = uint8_t(IntToBcd(t.hour()));
    out[4] = uint8_t(IntToBcd(t.minute()));
    out[5] = uint8_t(IntToBcd(t.second()));
    // Qt numbers Monday 1 to Sunday 7; % 7 + 1 turns Sunday into 1 and Monday into 2.
    out[6] = uint8_t(d.dayOfWeek() % 7 + 1);
}

bool PackableDate(const QDate &date) { return date.isValid() && date.year() >= 2000 && date.year() <= 2000 + 127; }

// The year takes seven bits, the month four and the day five: 2024-03-15 packs to 0x306F.
uint16_t PackDate16(const QDate &date) { return uint16_t((date.year() - 2000) << 9 | date.month() << 5 | date.day()); }

// Takes the same fields back out; a value holding an impossible month or day gives an invalid
// QDate.
QDate UnpackDate16(uint16_t packed) { return QDate(2000 + (packed >> 9), (packed >> 5) & 0x0F, packed & 0x1F); }

}  // namespace kivar
