// The data of a tank reading reply, the sub-command byte first.
#include "terminal/kivar/kivarrecord.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t rx[256] = {};
    std::copy_n(data, std::min<size_t>(size, sizeof rx), rx);
    const TTankState s = kivar::ParseTankReading(rx, size > 0 ? data[0] : 1);
    (void)s;
    return 0;
}
