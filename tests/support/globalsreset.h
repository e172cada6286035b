#pragma once

#include <functional>

namespace testsupport {

// Puts the program's globals back as a fresh process has them: the start-up
// switches, the logged-in user and the translation service, then whatever
// the test executable added. The test main runs it after every test, so no
// test leans on what an earlier one left behind. (Every fixture that needs a
// data folder points AppDataDir at its own.)
void ResetProgramGlobals();

// Adds a reset for globals of a layer the support library does not link
// (the main window's, for one); runs before the core's own.
void AddGlobalsReset(std::function<void()> reset);

}  // namespace testsupport
