#pragma once

// The exact moment of a stop or a cut in an exchange test: a simulated
// device's hook holds its answer to the chosen request until the main
// thread has acted, so the moment is the same on a machine of any speed.

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>

class TTerminal;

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

// Runs terminal.Sync in a worker as RunSyncInWorker does; once the device
// holds its answer, `act` (a cancel, the program's end, a cut) runs in the
// main thread and the answer goes. Returns what escaped Sync; `acted` says
// whether the moment came.
QString RunActingAt(TTerminal &terminal, bool writeLists, HeldRequest &held, const std::function<void()> &act,
                    bool &acted);

// Arms a simulated device's one-shot request hook (`arm` hands a hook to
// the device's onNextRequest) so that `act` runs at the first request at
// which `due` holds. At every request before it the hook arms a copy of
// itself: the chain owns nothing but its three functions, so nothing of it
// outlives the test, whether the moment comes or not.
void AtRequest(const std::function<void(std::function<void()>)> &arm, std::function<bool()> due,
               std::function<void()> act);

// How many moments a test of stops at random moments tries: a few in the
// suite, more when FUELCARDS_MOMENTS asks (the script that runs many).
int MomentsToTry(int inSuite);

}  // namespace testsupport
