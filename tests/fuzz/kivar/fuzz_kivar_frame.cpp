// A reply as it comes off the line: noise, then a frame up to "#" or the end
// of the receive buffer. The first input byte picks the terminal's address
// and the length the request expects.
#include "terminal/kivar/kivarframe.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kivar;
    if (size < 1) return 0;
    const int netAdr = data[0] & 0x0F;
    const int expected = (data[0] & 0x10) ? -1 : (data[0] >> 5) + 1;
    const char *chars = reinterpret_cast<const char *>(data + 1);
    const size_t n = size - 1;
    size_t start = 0;
    while (start < n && chars[start] != '@') ++start;
    char buf[kRxBufferSize];
    int len = 0;
    for (size_t i = start; i < n && len < kRxBufferSize; ++i) {
        buf[len++] = chars[i];
        if (chars[i] == '#') break;
    }
    TFrame frame;
    if (CheckFrame(buf, len, AddressChar(netAdr), '0', frame) == 0) {
        const int code = ReplyCode(frame, kCommand, frame.data[0], expected);
        (void)ErrorCodeText(code);
        (void)BytesToHex(frame.data, frame.len);
        (void)BytesToAscii(frame.data, frame.len);
    }
    return 0;
}
