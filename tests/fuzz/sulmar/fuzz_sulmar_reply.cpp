// Reply frames as they come off the line: the frame-length decision, the
// check value, exception replies and the register and record payloads that
// a good frame may carry. Only the program's own "malformed" error may leave.
#include "platform/base/exception.h"
#include "terminal/sulmar/modbus.h"
#include "terminal/sulmar/sulmarrecords.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte picks the length the caller expects; the rest is the
    // frame, address first.
    // Selector, address and the three bytes that decide the length.
    if (size < 6) return 0;
    const int expected = data[0] & 1 ? 59 : 0;
    const uint8_t address = data[1];
    const uint8_t *frame = data + 2;
    const int held = int(std::min<size_t>(size - 2, TModbusPdu::kCapacity + 1)) - 1;
    TModbusPdu reply;
    std::memcpy(reply.Data, frame + 1, 3);
    const int length = modbus::ReplyFrameLength(reply.Data, expected);
    if (length < 0) return 0;
    const int got = std::min(held, length - 1);
    std::memcpy(reply.Data, frame + 1, size_t(got));
    if (modbus::DecodeReply(address, reply, got) != 0) return 0;
    try {
        if (reply.Data[0] == modbus::kUser) {
            reply.GetValue(1);
            reply.GetValue(1);
            for (int version : {1, 2}) {
                const int pos = reply.Pos;
                while (reply.Remaining() > 0) {
                    TTrans T;
                    sulmar::ParseTransaction(version, reply, T);
                }
                reply.Pos = pos;
            }
        } else {
            reply.GetValue(1);
            while (reply.Remaining() > 0) reply.GetValue(2);
        }
    } catch (const Exception &) {}
    return 0;
}
