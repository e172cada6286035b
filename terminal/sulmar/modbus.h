#pragma once

// The Modbus RTU layer of the TSulmarTerminal family: the PDU buffer, the
// frame check value and the decisions taken on a reply's bytes. Nothing here
// touches a link, so the fuzzers and the simulator see the same code the
// exchange runs.

#include <QByteArray>
#include <QString>

#include <cstdint>

// One protocol data unit: function code first, no address, no check value.
// Multi-byte values travel most significant byte first.
class TModbusPdu {
public:
    static constexpr int kCapacity = 256;
    // The most bytes a request may hold. A write that would go past it is
    // refused whole (Exception, nothing written): a request cut short would
    // reach the device as a different, well-formed one.
    static constexpr int kWriteLimit = 255;

    uint8_t Data[kCapacity] = {};
    int Pos = 0;  // read and write cursor
    int Len = 0;  // bytes in use

    void Clear()
    {
        Pos = 0;
        Len = 0;
    }

    // N bytes of a native value (least significant first in memory), most
    // significant first on the wire.
    void PutBytes(const void *buf, int n);
    void PutValue(int64_t value, int n);
    // Raw bytes as they stand (texts, card numbers).
    void PutRaw(const uint8_t *bytes, int n);

    // Reading past Len would hand out bytes of an earlier reply, so it is
    // refused as a malformed reply ("Неверный формат").
    void GetBytes(void *buf, int n);
    // 1 and 2 bytes unsigned, 4 bytes signed.
    int32_t GetValue(int n);
    uint32_t GetUnsigned(int n);
    void GetRaw(uint8_t *bytes, int n);
    int Remaining() const { return Len - Pos; }

    // Start of a user-function (0x41) request: the sub-function and a length
    // placeholder that FixLength fills in.
    void BeginUser(uint8_t sub);
    void FixLength();

private:
    // Throws unless N more bytes fit at Pos.
    void CheckRoom(int n) const;
};

namespace modbus {

constexpr uint8_t kReadRegisters = 0x03;
constexpr uint8_t kWriteRegisters = 0x10;
constexpr uint8_t kUser = 0x41;
constexpr uint8_t kExceptionBit = 0x80;

// Sub-functions of the user function.
constexpr uint8_t kClearCards = 0x10;
constexpr uint8_t kAppendCards = 0x11;
constexpr uint8_t kReadTransV1 = 0x15;
constexpr uint8_t kReadTransV2 = 0x16;

// Result codes of a transaction: 0 success, device exception codes above 0.
constexpr int kTimeout = -1;
constexpr int kBadFormat = -2;

// Without a known reply length the reader waits for the line to fall silent.
constexpr int kUnknownFrameLength = 253;

// CRC-16/MODBUS: initial 0xFFFF, reflected polynomial 0xA001, no final xor.
uint16_t UpdateCrc16(uint16_t crc, uint8_t b);
uint16_t Crc16(const uint8_t *bytes, int n, uint16_t crc = 0xFFFF);

// Address, PDU, check value low byte first.
QByteArray BuildFrame(uint8_t address, const TModbusPdu &pdu);

// Length of the whole reply frame (address and check value included), from
// the first three PDU bytes; expectedLen is the number of reply PDU bytes
// after the function code when the caller knows it, else 0. A user-function
// reply whose length byte cannot fit the buffer gives -1.
int ReplyFrameLength(const uint8_t *first3, int expectedLen);

// Decides a reply whose bytes after the address stand in reply.Data[0..held):
// sets Len to the PDU bytes (the check value excluded), checks the check
// value and reads the function code. Returns 0 with Pos after the function
// code, the device's exception code, or kBadFormat.
int DecodeReply(uint8_t address, TModbusPdu &reply, int held);

// The operator's text for a transaction result code.
QString ErrorText(int code);

}  // namespace modbus
