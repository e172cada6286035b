#pragma once

// The exact moment of a stop or a cut in an exchange test: a simulated
// device's hook holds its answer to the chosen request until the main
// thread has acted, so the moment is the same on a machine of any speed.

#include <condition_variable>
#include <mutex>

namespace testsupport {

class HeldRequest {
public:
    // The device's line thread: marks the moment and waits until the main
    // thread releases it (bounded: a test that never does must not hang).
    void hold();
    // The main thread: true once the moment has come and not yet released.
    bool reached();
    void release();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool reached_ = false;
    bool done_ = false;
};

// How many moments a test of stops at random moments tries: a few in the
// suite, more when FUELCARDS_MOMENTS asks (the script that runs many).
int MomentsToTry(int inSuite);

}  // namespace testsupport
