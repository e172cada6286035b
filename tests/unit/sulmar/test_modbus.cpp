// The PDU buffer, the check value and the reply decisions, byte for byte.
#include "platform/base/exception.h"
#include "terminal/sulmar/modbus.h"

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char *text) { return QByteArray::fromHex(text); }

TModbusPdu PduOf(const QByteArray &bytes)
{
    TModbusPdu pdu;
    pdu.PutRaw(reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
    pdu.Pos = 0;
    return pdu;
}

TEST(ModbusPdu, PutValueWritesMostSignificantFirst)
{
    TModbusPdu pdu;
    pdu.PutValue(305419896, 4);
    pdu.PutValue(0xABCD, 2);
    pdu.PutValue(0x1FF, 1);  // only the low byte
    pdu.PutValue(0x0000123456789ABCLL, 6);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(pdu.Data), pdu.Len), Hex("12345678ABCDFF123456789ABC"));
    EXPECT_EQ(pdu.Pos, pdu.Len);
}

TEST(ModbusPdu, GetValueWidthsAndSign)
{
    struct Case {
        const char *bytes;
        int n;
        int32_t value;
    };
    const Case cases[] = {
        {"FFFE", 2, 65534}, {"FFFFFFFE", 4, -2}, {"FF", 1, 255}, {"12345678", 4, 305419896}, {"8000", 2, 32768},
    };
    for (const Case &c : cases) {
        TModbusPdu pdu = PduOf(Hex(c.bytes));
        EXPECT_EQ(pdu.GetValue(c.n), c.value) << c.bytes;
    }
    TModbusPdu wide = PduOf(Hex("FFFFFFFE"));
    EXPECT_EQ(wide.GetUnsigned(4), 0xFFFFFFFEu);  // transaction numbers keep all 32 bits
}

TEST(ModbusPdu, ReadingPastTheReplyIsRefused)
{
    // Bytes beyond Len belong to an earlier reply and must never be decoded.
    TModbusPdu pdu = PduOf(Hex("0102030405"));
    pdu.Len = 3;
    pdu.Pos = 2;
    EXPECT_THROW(pdu.GetValue(2), Exception);
    try {
        pdu.GetValue(4);
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Неверный формат"));
    }
    EXPECT_EQ(pdu.GetValue(1), 3);
}

TEST(ModbusPdu, AWriteBeyond255BytesIsRefusedWhole)
{
    // Each case fills the buffer to Held bytes and then tries one more write.
    struct Case {
        int held;
        int n;
        bool raw;
        bool fits;
    };
    const Case cases[] = {
        {253, 2, false, true}, {254, 2, false, false}, {251, 4, false, true}, {252, 4, false, false},
        {254, 1, true, true},  {255, 1, true, false},  {0, 256, true, false}, {250, 6, false, false},
    };
    for (const Case &c : cases) {
        TModbusPdu pdu;
        for (int i = 0; i < c.held; ++i) pdu.PutValue(0x5A, 1);
        const uint8_t bytes[256] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
        const auto put = [&] { c.raw ? pdu.PutRaw(bytes, c.n) : pdu.PutBytes(bytes, c.n); };
        const QString where = QStringLiteral("%1+%2").arg(c.held).arg(c.n);
        if (c.fits) {
            put();
            EXPECT_EQ(pdu.Len, c.held + c.n) << where.toStdString();
            continue;
        }
        try {
            put();
            ADD_FAILURE() << "written: " << where.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Запрос не помещается в кадр: %1 байт, допустимо не более 255").arg(c.held + c.n));
        }
        // Nothing of the refused write is kept, not even the bytes that fit.
        EXPECT_EQ(pdu.Len, c.held) << where.toStdString();
        EXPECT_EQ(pdu.Pos, c.held) << where.toStdString();
        if (c.held < TModbusPdu::kCapacity) {
            EXPECT_EQ(pdu.Data[c.held], 0) << where.toStdString();
        }
    }
}

TEST(ModbusPdu, UserRequestLength)
{
    TModbusPdu pdu;
    pdu.BeginUser(0x16);
    pdu.PutValue(70000, 4);
    pdu.PutValue(3, 2);
    pdu.FixLength();
    EXPECT_EQ(pdu.Pos, 9);
    EXPECT_EQ(modbus::BuildFrame(7, pdu).left(10), Hex("07411606000111700003"));
}

TEST(ModbusFrame, RegisterReadToAddress5)
{
    TModbusPdu pdu;
    pdu.PutValue(modbus::kReadRegisters, 1);
    pdu.PutValue(0, 2);
    pdu.PutValue(29, 2);
    EXPECT_EQ(modbus::BuildFrame(5, pdu), Hex("05030000001D8447"));
}

TEST(ModbusFrame, CheckValueKnownAnswers)
{
    // CRC-16/MODBUS check value of "123456789" and of a standard frame.
    const QByteArray check("123456789");
    EXPECT_EQ(modbus::Crc16(reinterpret_cast<const uint8_t *>(check.constData()), 9), 0x4B37);
    const QByteArray frame = Hex("010300000001");
    EXPECT_EQ(modbus::Crc16(reinterpret_cast<const uint8_t *>(frame.constData()), 6), 0x0A84);
    uint16_t bytewise = 0xFFFF;
    for (char c : check) bytewise = modbus::UpdateCrc16(bytewise, uint8_t(c));
    EXPECT_EQ(bytewise, 0x4B37);
}

TEST(ModbusFrame, ReplyFrameLength)
{
    struct Case {
        const char *first3;
        int expected;
        int length;
    };
    const Case cases[] = {
        {"830200", 0, 5},    // exception reply
        {"411100", 3, 6},    // user function: its own length byte decides
        {"4116F3", 0, 249},  // 243 payload bytes: three version-2 records
        {"4116FB", 0, 257},  // the longest that fits the buffer
        {"4116FC", 0, -1},   // does not fit: refused
        {"033A00", 59, 63},  // 29 registers
        {"100002", 0, 253},  // register write: until the line is silent
    };
    for (const Case &c : cases)
        EXPECT_EQ(modbus::ReplyFrameLength(reinterpret_cast<const uint8_t *>(Hex(c.first3).constData()), c.expected),
                  c.length)
            << c.first3;
}

// Reply frame bytes after the address as Transact holds them.
int Decode(uint8_t address, const QByteArray &frame, TModbusPdu &reply)
{
    const QByteArray body = frame.mid(1);
    std::copy(body.begin(), body.end(), reply.Data);
    return modbus::DecodeReply(address, reply, int(body.size()));
}

TEST(ModbusFrame, DecodeReply)
{
    TModbusPdu reply;
    TModbusPdu pdu = PduOf(Hex("0304000A0102"));
    pdu.Pos = pdu.Len;
    const QByteArray good = modbus::BuildFrame(9, pdu);
    EXPECT_EQ(Decode(9, good, reply), 0);
    EXPECT_EQ(reply.Len, 6);
    EXPECT_EQ(reply.Pos, 1);

    QByteArray corrupt = good;
    corrupt[4] = char(corrupt[4] ^ 0x10);
    EXPECT_EQ(Decode(9, corrupt, reply), modbus::kBadFormat);
    // The check value covers the address: the same bytes from address 8 fail.
    EXPECT_EQ(Decode(8, good, reply), modbus::kBadFormat);

    TModbusPdu exception = PduOf(Hex("8302"));
    exception.Pos = exception.Len;
    EXPECT_EQ(Decode(9, modbus::BuildFrame(9, exception), reply), 2);
    // An exception without a reason would otherwise read as success.
    TModbusPdu noReason = PduOf(Hex("8300"));
    noReason.Pos = noReason.Len;
    EXPECT_EQ(Decode(9, modbus::BuildFrame(9, noReason), reply), modbus::kBadFormat);
    EXPECT_EQ(Decode(9, Hex("0903"), reply), modbus::kBadFormat);
}

TEST(ModbusFrame, ErrorTexts)
{
    EXPECT_EQ(modbus::ErrorText(-1), QStringLiteral("Таймаут"));
    EXPECT_EQ(modbus::ErrorText(-2), QStringLiteral("Неверный формат"));
    EXPECT_EQ(modbus::ErrorText(1), QStringLiteral("Функция не поддерживается"));
    EXPECT_EQ(modbus::ErrorText(2), QStringLiteral("Неверный адрес"));
    EXPECT_EQ(modbus::ErrorText(3), QStringLiteral("Неверное значение"));
    EXPECT_EQ(modbus::ErrorText(11), QStringLiteral("Неизвестная ошибка: 11"));
}

}  // namespace
