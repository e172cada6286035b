// The data of a transaction record reply, the sub-command byte first; what
// the reply did not carry reads as 0, as in the receive buffer.
#include "terminal/kivar/kivarrecord.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t rx[256] = {};
    std::copy_n(data, std::min<size_t>(size, sizeof rx), rx);
    TTrans t;
    // Both readings of the vehicle field: before and from version 213.
    kivar::ParseTransaction212(rx, 212, t);
    kivar::ParseTransaction212(rx, 213, t);
    return 0;
}
