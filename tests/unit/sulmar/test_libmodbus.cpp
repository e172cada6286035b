// Function 03 against a Modbus implementation written elsewhere: our request
// frames and check value must satisfy a libmodbus RTU server, its replies
// must pass our decoder, and a libmodbus client must read our simulated
// terminal. Everything runs over pseudo-terminals.
#include "terminal/sulmar/modbus.h"
#include "tests/sim/sulmar/sulmarsim.h"

#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace {

constexpr int kAddress = 5;

// A libmodbus RTU server on the slave side of a pseudo-terminal.
class LibmodbusServer {
public:
    LibmodbusServer()
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        ctx = modbus_new_rtu(name, 115200, 'N', 8, 1);
        if (!ctx || modbus_connect(ctx) != 0) return;
        modbus_set_slave(ctx, kAddress);
        modbus_set_indication_timeout(ctx, 0, 100000);
        mapping = modbus_mapping_new(0, 0, 29, 0);
        for (int i = 0; i < 29; ++i) mapping->tab_registers[i] = uint16_t(0x1000 * (i % 16) + i);
        thread = std::thread([this] { serve(); });
    }
    ~LibmodbusServer()
    {
        stop = true;
        if (thread.joinable()) thread.join();
        if (mapping) modbus_mapping_free(mapping);
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
    bool ready() const { return mapping != nullptr; }

    // Writes a frame as the program would and collects the reply: `expected`
    // bytes, or what came before the line fell silent.
    QByteArray exchange(const QByteArray &frame, int expected)
    {
        if (::write(master, frame.constData(), size_t(frame.size())) != frame.size()) return {};
        QByteArray reply;
        char buf[300];
        while (reply.size() < expected) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            reply.append(buf, n);
        }
        return reply;
    }

    modbus_mapping_t *mapping = nullptr;

private:
    void serve()
    {
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!stop) {
            const int rc = modbus_receive(ctx, query);
            if (rc > 0) modbus_reply(ctx, query, rc, mapping);
        }
    }

    int master = -1, slave = -1;
    modbus_t *ctx = nullptr;
    std::thread thread;
    std::atomic<bool> stop{false};
};

int Decode(const QByteArray &frame, TModbusPdu &reply)
{
    if (frame.isEmpty() || uint8_t(frame[0]) != kAddress) return modbus::kTimeout;
    std::copy(frame.begin() + 1, frame.end(), reply.Data);
    return modbus::DecodeReply(kAddress, reply, int(frame.size() - 1));
}

QByteArray ReadRequest(int start, int count)
{
    TModbusPdu pdu;
    pdu.PutValue(modbus::kReadRegisters, 1);
    pdu.PutValue(start, 2);
    pdu.PutValue(count, 2);
    return modbus::BuildFrame(kAddress, pdu);
}

TEST(SulmarLibmodbus, ServerAnswersOurRegisterRead)
{
    LibmodbusServer server;
    ASSERT_TRUE(server.ready());
    const QByteArray request = ReadRequest(0, 29);
    ASSERT_EQ(request, QByteArray::fromHex("05030000001D8447"));
    const QByteArray reply = server.exchange(request, 5 + 58);
    ASSERT_EQ(reply.size(), 5 + 58);
    // Our frame-length rule for a register read of 29 agrees with the reply.
    EXPECT_EQ(modbus::ReplyFrameLength(reinterpret_cast<const uint8_t *>(reply.constData() + 1), 29 * 2 + 1),
              reply.size());
    TModbusPdu pdu;
    ASSERT_EQ(Decode(reply, pdu), 0);  // libmodbus's check value passes ours
    EXPECT_EQ(pdu.GetValue(1), 58);
    for (int i = 0; i < 29; ++i) EXPECT_EQ(pdu.GetValue(2), server.mapping->tab_registers[i]) << i;
}

TEST(SulmarLibmodbus, ServerRefusalIsAnException)
{
    LibmodbusServer server;
    ASSERT_TRUE(server.ready());
    TModbusPdu pdu;
    EXPECT_EQ(Decode(server.exchange(ReadRequest(0x100, 16), 5), pdu), 2);
    EXPECT_EQ(modbus::ErrorText(2), QStringLiteral("Неверный адрес"));

    // A frame with a wrong check value is ignored by libmodbus: the first
    // bytes back answer the good frame that follows it.
    QByteArray corrupt = ReadRequest(0, 29);
    corrupt[corrupt.size() - 1] = char(corrupt[corrupt.size() - 1] ^ 1);
    const QByteArray reply = server.exchange(corrupt + ReadRequest(3, 2), 9);
    TModbusPdu two;
    ASSERT_EQ(Decode(reply, two), 0);
    EXPECT_EQ(two.GetValue(1), 4);
    EXPECT_EQ(two.GetValue(2), server.mapping->tab_registers[3]);
}

TEST(SulmarLibmodbus, ClientReadsTheSimulatedTerminal)
{
    sim::SulmarBus bus;
    sim::SulmarTerminalModel &t = bus.terminal(kAddress);
    t.serialNo = 4321;
    t.protocol = 1;
    t.firstNumber = 70000;  // the count needs both registers
    t.addTransaction();
    sim::PtyLine line(bus);

    modbus_t *ctx = modbus_new_rtu(line.slavePath().toLocal8Bit().constData(), 115200, 'N', 8, 1);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(modbus_connect(ctx), 0);
    modbus_set_slave(ctx, kAddress);
    modbus_set_response_timeout(ctx, 5, 0);
    uint16_t regs[29] = {};
    ASSERT_EQ(modbus_read_registers(ctx, 0, 29, regs), 29) << modbus_strerror(errno);
    EXPECT_EQ(regs[0], 4321);
    EXPECT_EQ(regs[1], 1);
    EXPECT_EQ(uint32_t(regs[25]) << 16 | regs[26], t.transCount());
    // A register the terminal does not have: libmodbus sees the exception.
    uint16_t gauge[16];
    EXPECT_EQ(modbus_read_registers(ctx, 0x100, 16, gauge), -1);
    EXPECT_EQ(errno, EMBXILADD);
    modbus_close(ctx);
    modbus_free(ctx);
}

}  // namespace
