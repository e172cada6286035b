#pragma once

// The framed ASCII-hex line format of the Kivar terminals: frames, their
// checks, and the small number conversions the records use. Pure code with no
// link behind it, shared by the terminal family, its simulator and the fuzzers.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace kivar {

// Result codes of one exchange (0 is success); any code may also come from
// the terminal in an error frame.
enum TKivarError : int {
    ERR_CH_PORT = 1,
    ERR_CH_TIMEOUT = 2,
    ERR_CH_BUFFER_OVERFLOW = 3,
    ERR_CH_TRUNC = 4,
    ERR_CH_FIELD_BEGIN = 5,
    ERR_CH_FIELD_ADR = 6,
    ERR_CH_FIELD_COMMAND = 7,
    ERR_CH_FIELD_LEN = 8,
    ERR_CH_FIELD_CRC = 9,
    ERR_CH_FIELD_END = 10,
    ERR_CH_FIELD_TRANS_NO = 11,
    ERR_CH_UNKNOWN_ERROR = 12,
    ERR_CH_UNKNOWN_COMMAND = 13,
    ERR_CH_UNKNOWN_SUBCOMMAND = 14,
    ERR_CH_FORMAT = 15,
    ERR_SOFT_CUSTOM = 20,
    ERR_SOFT_NOCARD = 21,
    ERR_SOFT_CARDLOCK = 22,
    ERR_SOFT_NOLIM = 23,
    ERR_TERM_TRANS_NOT_FOUND = 67,
};

// The identifier of a result code, the text an exchange failure raises.
QString ErrorCodeText(int code);

constexpr uint8_t kCommand = 0x5A;       // every request
constexpr uint8_t kErrorCommand = 0x45;  // "E": an error frame from the terminal
constexpr int kMaxFrame = 2 * 255 + 10;  // LEN is one byte
constexpr int kRxBufferSize = 1024;      // receive buffer; a reply longer than this is cut

// Sub-commands.
enum : uint8_t {
    SubSetClock = 0x01,
    SubLastTransNo = 0x02,
    SubTransRecord = 0x03,
    SubSerialNo = 0x04,
    SubRecordRange = 0x05,
    SubCardImage = 0x08,
    SubCardCount = 0x09,
    SubLimitRecord = 0x0B,
    SubReady = 0x0D,
    SubEndOfExchange = 0x0E,
    SubTableStart = 0x0F,
    SubStatus = 0x10,
    SubTankReading = 0x12,
    SubVehicleBlock = 0x13,
    SubVehicleCount = 0x14,
    SubDispensing = 0x15,
    SubTotalLimit = 0x16,
};

// Exchange flags.
enum : uint8_t {
    efSendOnly = 1,
    efReceiveOnly = 2,
    efLongWait = 4,
    efFiller = 8,
};

// The address character of bus address `netAdr`; the host is "0".
inline char AddressChar(int netAdr) { return char(48 + netAdr); }

// A whole frame: "@", source, destination, command, LEN, `payload` (the
// sub-command byte first, when there is one), check value, "#".
QByteArray BuildFrame(char src, char dst, uint8_t command, const uint8_t *payload, int len);
// A request of the host: the low byte of `cmd` is the command byte, the high
// byte the sub-command (0: none, and LEN is then `dataLen` alone).
QByteArray BuildRequest(int netAdr, uint16_t cmd, const uint8_t *data, int dataLen);
// Exclusive-or of the character codes.
uint8_t XorCheck(const char *chars, int n);

// The decoded content of a frame that passed the line checks.
struct TFrame {
    char src = 0;
    char dst = 0;
    uint8_t command = 0;
    int len = 0;             // LEN field
    uint8_t data[256] = {};  // LEN bytes, the sub-command byte first; zeros beyond
};

// Line checks of a received frame, in their order: nothing received
// (ERR_CH_TIMEOUT), no "#" at the end (ERR_CH_FIELD_END), wrong source or
// destination (ERR_CH_FIELD_ADR), length not 2 × LEN + 10 (ERR_CH_FIELD_LEN),
// check value (ERR_CH_FIELD_CRC). On 0 the frame is decoded into `out`.
int CheckFrame(const char *chars, int n, char src, char dst, TFrame &out);
// The host's verdict on a reply frame that passed the line checks.
int ReplyCode(const TFrame &frame, uint8_t command, uint8_t sub, int expectedLen);

// Conversions of the records.
uint8_t HexPairToByte(char hi, char lo);
void ReverseCopy(const void *src, void *dst, int n);
inline int BcdToInt(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
uint16_t IntToBcd(int n);
QString BytesToHex(const uint8_t *bytes, int n);
QString BytesToAscii(const uint8_t *bytes, int n);

// Big-endian numbers of the wire.
inline uint16_t GetU16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline int16_t GetS16(const uint8_t *p) { return int16_t(GetU16(p)); }
inline int32_t GetS32(const uint8_t *p)
{
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}
inline void PutU16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void PutS32(uint8_t *p, int32_t v)
{
    const uint32_t u = uint32_t(v);
    p[0] = uint8_t(u >> 24);
    p[1] = uint8_t(u >> 16);
    p[2] = uint8_t(u >> 8);
    p[3] = uint8_t(u);
}

// Five BCD bytes day, month, year - 2000, hour, minute as a day count; 0 when
// they do not make a valid date and time.
double BcdDateToDays(const uint8_t *p);
// Seven bytes of the clock request: BCD day, month, year, hour, minute,
// second, then the weekday (Sunday 1 ... Saturday 7).
void ClockBytes(const QDateTime &now, uint8_t out[7]);

// (year - 2000) shl 9 or month shl 5 or day.
uint16_t PackDate16(const QDate &date);
QDate UnpackDate16(uint16_t packed);
// Dates a packed date can carry.
bool PackableDate(const QDate &date);

}  // namespace kivar
