/*
 * Builds and reads Modbus RTU frames. TModbusPdu holds a function code and its data in a fixed
 * buffer, with the cursor Pos and the high-water mark Len. PutValue and GetValue write and read
 * multi-byte values most significant byte first, whatever the host's order. BuildFrame puts the
 * address in front and appends the CRC. ReplyFrameLength tells a reader from the first three bytes
 * how many bytes to wait for. DecodeReply then checks the CRC and turns an exception reply into
 * its code.
 */
#include "terminal/sulmar/modbus.h"

#include "platform/base/exception.h"
#include "platform/text/plural.h"

#include <algorithm>

void TModbusPdu::CheckRoom(int n) const
{
    // A negative count or cursor, or a write past kWriteLimit, throws. The message counts the
    // bytes with their Russian plural, and negatives are counted as 0.
    if (n < 0 || Pos < 0 || Pos + n > kWriteLimit)
        throw Exception(QStringLiteral("Запрос не помещается в кадр: %1, допустимо не более %2")
                            .arg(plural::russianCount(std::max(Pos, 0) + std::max(n, 0), QStringLiteral("байт"),
                                                      QStringLiteral("байта"), QStringLiteral("байт")))
                            .arg(kWriteLimit));
}

void TModbusPdu::PutBytes(const void *buf, int n)
{
    CheckRoom(n);
    const auto *src = static_cast<const uint8_t *>(buf);
    // Bytes are stored in reverse. For example, PutValue(0x1234, 2) builds native {0x34, 0x12} and
    // so stores 0x12, 0x34.
    for (int i = n - 1; i >= 0; --i) Data[Pos++] = src[i];
    // Len keeps its high-water mark, so rewriting an earlier byte, as FixLength does, never
    // shortens the frame.
    Len = std::max(Len, Pos);
}

void TModbusPdu::PutValue(int64_t value, int n)
{
    uint8_t native[8];
    for (int i = 0; i < n; ++i) native[i] = uint8_t(uint64_t(value) >> (8 * i));
    PutBytes(native, n);
}

void TModbusPdu::PutRaw(const uint8_t *bytes, int n)
{
    CheckRoom(n);
    // Unlike PutBytes, PutRaw keeps the given order.
    for (int i = 0; i < n; ++i) Data[Pos++] = bytes[i];
    Len = std::max(Len, Pos);
}

void TModbusPdu::GetBytes(void *buf, int n)
{
    if (n < 0 || Pos < 0 || Pos + n > Len) throw Exception(modbus::ErrorText(modbus::kBadFormat));
    auto *dst = static_cast<uint8_t *>(buf);
    // This is the reverse of PutBytes. Frame bytes 0x12, 0x34 give dst {0x34, 0x12}, which
    // GetUnsigned assembles as 0x1234; the zeroed upper bytes make narrower reads unsigned.
    for (int i = n - 1; i >= 0; --i) dst[i] = Data[Pos++];
}

uint32_t TModbusPdu::GetUnsigned(int n)
{
    uint8_t native[4] = {};
    GetBytes(native, n);
    return uint32_t(native[0]) | uint32_t(native[1]) << 8 | uint32_t(native[2]) << 16 | uint32_t(native[3]) << 24;
}

int32_t TModbusPdu::GetValue(int n)
{
    // Narrower values fit unsigned; a 4-byte one wraps to its signed reading.
    return int32_t(GetUnsigned(n));
}

void TModbusPdu::GetRaw(uint8_t *bytes, int n)
{
    if (n < 0 || Pos < 0 || Pos + n > Len) throw Exception(modbus::ErrorText(modbus::kBadFormat));
    std::copy_n(Data + Pos, n, bytes);
    Pos += n;
}

void TModbusPdu::BeginUser(uint8_t sub)
{
    Clear();
    PutValue(modbus::kUser, 1);
    PutValue(sub, 1);
    // The third header byte is a placeholder for the length, which FixLength fills in once the
    // payload is written.
    PutValue(0, 1);
}

void TModbusPdu::FixLength()
{
    const int pos = Pos;
    Pos = 2;
    // The length counts the payload after the three header bytes: for a header with 5 payload
    // bytes, Len 8 gives 5. FixLength must follow the last Put.
    PutValue(Len - 3, 1);
    Pos = pos;
}

namespace modbus {

uint16_t UpdateCrc16(uint16_t crc, uint8_t b)
{
    crc ^= b;
    // The reflected polynomial is 0xA001, applied one bit at a time; DecodeReply uses this
    // function to feed in the address alone.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    return crc;
}

namespace {
// One table lookup a byte instead of eight shifts: the check value is taken
// over every frame in both directions.
struct CrcTable {
    uint16_t entry[256];
    constexpr CrcTable() : entry()
    {
        for (int i = 0; i < 256; ++i) {
            uint16_t crc = uint16_t(i);
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
            entry[i] = crc;
        }
    }
};
constexpr CrcTable kCrcTable;
}  // namespace

uint16_t Crc16(const uint8_t *bytes, int n, uint16_t crc)
{
    // The table form gives the same value as UpdateCrc16 applied to each byte in turn.
    for (int i = 0; i < n; ++i) crc = uint16_t((crc >> 8) ^ kCrcTable.entry[(crc ^ bytes[i]) & 0xFF]);
    return crc;
}

QByteArray BuildFrame(uint8_t address, const TModbusPdu &pdu)
{
    QByteArray frame;
    frame.reserve(pdu.Len + 3);
    frame.append(char(address));
    frame.append(reinterpret_cast<const char *>(pdu.Data), pdu.Len);
    // The CRC covers the address and the PDU and is appended low byte first.
    const uint16_t crc = Crc16(reinterpret_cast<const uint8_t *>(frame.constData()), int(frame.size()));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

int ReplyFrameLength(const uint8_t *first3, int expectedLen)
{
    // An exception reply is 5 bytes: address, function, code and two CRC bytes.
    if (first3[0] & kExceptionBit) return 5;
    if (first3[0] == kUser) {
        // Address, three header bytes, payload and check value must fit the
        // buffer after the address.
        if (first3[2] > TModbusPdu::kCapacity - 5) return -1;
        return first3[2] + 6;
    }
    // The cap kCapacity + 1 keeps the part after the address within the reply buffer.
    if (expectedLen > 0) return std::min(expectedLen + 4, TModbusPdu::kCapacity + 1);
    return kUnknownFrameLength;
}

int DecodeReply(uint8_t address, TModbusPdu &reply, int held)
{
    reply.Clear();
    // held counts the bytes after the address, CRC included; fewer than 3 cannot hold a function
    // code and a CRC.
    if (held < 3 || held > TModbusPdu::kCapacity) return kBadFormat;
    reply.Len = held - 2;
    // The address is not in Data, so it seeds the CRC; the last two held bytes are the check
    // value, low byte first.
    const uint16_t crc = Crc16(reply.Data, reply.Len, UpdateCrc16(0xFFFF, address));
    if (crc != uint16_t(reply.Data[reply.Len] | reply.Data[reply.Len + 1] << 8)) return kBadFormat;
    // Reading the function code leaves Pos at 1, so the caller goes on with the payload.
    const int function = reply.GetValue(1);
    if (function & kExceptionBit) {
        // Code 0 would read as success and let the caller decode the
        // exception reply as data.
        if (reply.Len < 2 || reply.Data[1] == 0) return kBadFormat;
        return reply.GetValue(1);
    }
    return 0;
}

QString ErrorText(int code)
{
    switch (code) {
    case kTimeout: return QStringLiteral("Таймаут");
    case kBadFormat: return QStringLiteral("Неверный формат");
    // Codes 1 to 3 are the Modbus exception codes for an illegal function, data address and data
    // value.
    case 1: return QStringLiteral("Функция не поддерживается");
    case 2: return QStringLiteral("Неверный адрес");
    case 3: return QStringLiteral("Неверное значение");
    default: return QStringLiteral("Неизвестная ошибка: %1").arg(code);
    }
}

}  // namespace modbus
