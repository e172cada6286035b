// A deliberate leak, then the program's immediate end (exitAtOnce), for
// scripts/sanitize-address to see reported: an end that skips the exit
// handlers must still have the leak check. Exits with the sanitizer's
// failure status when the leak was reported, with 0 when not.

#include "platform/base/exitatonce.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Out of line, so that no register or stack slot of main keeps the block.
[[gnu::noinline]] void leak()
{
    char *lost = static_cast<char *>(std::malloc(4096));
    std::memset(lost, 1, 4096);
    std::printf("leaked %d bytes\n", lost[0] * 4096);
}

}  // namespace

int main()
{
    leak();
    exitAtOnce(0);
}
