// Transaction records of both layouts, with whatever vehicle identifiers
// and tank blocks the bytes spell. A record cut short must end in the
// program's "malformed" error, never in a read past the reply.
#include "platform/base/exception.h"
#include "terminal/sulmar/sulmarrecords.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const int version = data[0] & 1 ? 1 : 2;
    TModbusPdu pdu;
    pdu.PutRaw(data + 1, int(std::min<size_t>(size - 1, TModbusPdu::kWriteLimit)));
    pdu.Pos = 0;
    try {
        while (pdu.Remaining() > 0) {
            TTrans T;
            sulmar::ParseTransaction(version, pdu, T);
            if (T.CardNo.size() > kCardNoMaxLength || T.AutoType > 2) __builtin_trap();
        }
    } catch (const Exception &) {}
    return 0;
}
