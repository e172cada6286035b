#include "tests/support/heldrequest.h"

#include <QtGlobal>

#include <chrono>

namespace testsupport {

void HeldRequest::hold()
{
    std::unique_lock lock(mutex_);
    reached_ = true;
    released_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; });
}

bool HeldRequest::reached()
{
    std::lock_guard lock(mutex_);
    return reached_ && !done_;
}

void HeldRequest::release()
{
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    released_.notify_all();
}

int MomentsToTry(int inSuite)
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("FUELCARDS_MOMENTS", &ok);
    return ok && asked > 0 ? asked : inSuite;
}

}  // namespace testsupport
