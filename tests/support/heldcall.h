#pragma once

// A call into the client library that does not come back, not even once
// its connection is closed on our side, until the test lets it go: what
// the watch of a server's calls (platform/db/serverwait.h) must survive.
// Header only: a test that uses it links the client library itself.

#include "platform/db/database.h"
#include "platform/db/fbapi.h"

#include <condition_variable>
#include <mutex>

namespace testsupport {

class HeldCall {
public:
    // Makes the call on the database; returns once it is released.
    void run(db::Database &database)
    {
        db::fb::call(database, [this] {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return released_; });
        });
    }
    void release()
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
};

}  // namespace testsupport
