#pragma once

#include <functional>

namespace testsupport {

// Turns the main thread's event loop (deferred deletes included) until Cond
// holds; false when Ms ran out first. The bound only stops a hung test.
bool WaitFor(const std::function<bool()> &cond, int ms = 120000);

}  // namespace testsupport
