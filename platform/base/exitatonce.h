#pragma once

// Ends the process at once, after flushing the output streams but without
// the exit handlers and destructors: for an end that must not wait for a
// thread that never comes back, nor free what such a thread still holds.
// In a sanitizer build the sanitizers' own end-of-run checks still run (the
// leak check; the thread checker's count of reports, which sets the status).
[[noreturn]] void exitAtOnce(int status);
