// A tank's gauge registers as a register-read reply brings them.
#include "platform/base/exception.h"
#include "terminal/sulmar/modbus.h"
#include "terminal/sulmar/sulmarrecords.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    const uint8_t address = data[0];
    TModbusPdu reply;
    // The first byte is the slave address; the rest is the reply, cut to the PDU's capacity, and
    // held is the length DecodeReply checks.
    const int held = int(std::min<size_t>(size - 1, TModbusPdu::kCapacity));
    std::memcpy(reply.Data, data + 1, size_t(held));
    if (modbus::DecodeReply(address, reply, held) != 0) return 0;
    try {
        uint16_t regs[sulmar::kGaugeRegisters];
        // One byte is read and dropped before the registers, each of which is then read as a
        // two-byte value.
        reply.GetValue(1);
        for (uint16_t &r : regs) r = uint16_t(reply.GetValue(2));
        const TTankState S = sulmar::GaugeState(regs, 1);
        // A level, volume or temperature that is not finite traps, which counts as a finding for
        // the fuzzer.
        if (!std::isfinite(S.Level) || !std::isfinite(S.Volume) || !std::isfinite(S.Temperature)) __builtin_trap();
    } catch (const Exception &) {}
    return 0;
}
