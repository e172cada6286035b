#include "platform/base/exitatonce.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define FUELCARDS_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUELCARDS_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define FUELCARDS_THREAD_CHECK 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FUELCARDS_THREAD_CHECK 1
#endif
#endif

#ifdef FUELCARDS_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

void exitAtOnce(int status)
{
    std::fflush(nullptr);
#ifdef FUELCARDS_LEAK_CHECK
    // Ends the process with the checker's status when it finds a leak.
    __lsan_do_leak_check();
#endif
#ifdef FUELCARDS_THREAD_CHECK
    // The thread checker ends its run in _exit, which it intercepts; it
    // does not intercept _Exit.
    _exit(status);
#else
    std::_Exit(status);
#endif
}
