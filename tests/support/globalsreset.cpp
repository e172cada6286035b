/*
 * Keeps a process-wide list of extra reset callbacks. It runs them in the order they were added,
 * then restores the core's start-up switches, the current user and the localizer.
 */
#include "tests/support/globalsreset.h"

#include "core/globals.h"
#include "core/localize.h"
#include "core/user.h"

#include <vector>

namespace testsupport {

namespace {

std::vector<std::function<void()>> &extraResets()
{
    static std::vector<std::function<void()>> resets;
    return resets;
}

}  // namespace

void AddGlobalsReset(std::function<void()> reset) { extraResets().push_back(std::move(reset)); }

void ResetProgramGlobals()
{
    for (const auto &reset : extraResets()) reset();
    DebugMode = false;
    DesignReport = false;
    CardNumFmt = 0;
    CurrentUser.reset();
    ResetLocalizator();
}

}  // namespace testsupport
