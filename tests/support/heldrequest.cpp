/*
 * Lets a test act at one chosen request of a simulated device. The line thread waits in hold; the
 * main thread's 2 ms tick sees reached(), runs the act once and releases the line. AtRequest
 * chains one-shot hooks until the wanted request comes.
 */
#include "tests/support/heldrequest.h"

#include "tests/support/exchangerun.h"

#include <QtGlobal>

#include <chrono>

namespace testsupport {

void HeldRequest::hold()
{
    std::unique_lock lock(mutex_);
    reached_ = true;
    // The wait ends after 20 seconds even without a release. reached() reports false once done_ is
    // set, whatever reached_ says.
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

QString RunActingAt(TTerminal &terminal, bool writeLists, HeldRequest &held, const std::function<void()> &act,
                    bool &acted)
{
    acted = false;
    const QString escaped = RunSyncInWorker(terminal, writeLists, [&] {
        if (acted || !held.reached()) return;
        acted = true;
        act();
        held.release();
    });
    // A moment that never came must not hold the device's line for good.
    held.release();
    return escaped;
}

namespace {

struct RequestStep {
    std::function<void(std::function<void()>)> arm;
    std::function<bool()> due;
    std::function<void()> act;

    void operator()() const
    {
        if (due())
            act();
        else
            arm(*this);
    }
};

}  // namespace

void AtRequest(const std::function<void(std::function<void()>)> &arm, std::function<bool()> due,
               std::function<void()> act)
{
    arm(RequestStep{arm, std::move(due), std::move(act)});
}

int MomentsToTry(int inSuite)
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("FUELCARDS_MOMENTS", &ok);
    // An unset, non-numeric, zero or negative FUELCARDS_MOMENTS gives the suite's own count.
    return ok && asked > 0 ? asked : inSuite;
}

}  // namespace testsupport
