#include "platform/base/leavablework.h"

#include "platform/base/handover.h"

#include <QEventLoop>

#include <mutex>
#include <thread>

namespace {

std::atomic<int> runningWorks{0};

}  // namespace

struct LeavableWork::State {
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    // Under the mutex: the thread sets them as its last act, the caller's
    // wait reads them.
    bool ended = false;
    std::exception_ptr error;
    QEventLoop *loop = nullptr;  // the loop a wait() turns
    bool left = false;           // the caller's thread only
};

LeavableWork::LeavableWork(Work work) : state_(std::make_shared<State>())
{
    ++runningWorks;
    // A thread nobody joins: the state it shares lives as long as either
    // side needs it.
    std::thread([state = state_, work = std::move(work)]() mutable {
        std::exception_ptr error;
        try {
            work(state->cancel);
        } catch (...) {
            error = std::current_exception();
        }
        // What the work holds goes before its end is said.
        work = nullptr;
        std::lock_guard lock(state->mutex);
        state->error = error;
        state->ended = true;
        if (state->loop) postCall(state->loop, [loop = state->loop] { loop->quit(); });
        --runningWorks;
    }).detach();
}

LeavableWork::~LeavableWork() { state_->cancel = true; }

LeavableWork::Outcome LeavableWork::wait()
{
    QEventLoop loop;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->ended) return Outcome::Done;
        if (state_->left) return Outcome::Left;
        state_->loop = &loop;
    }
    loop.exec();
    {
        std::lock_guard lock(state_->mutex);
        // Nothing is posted to the loop once it is gone.
        state_->loop = nullptr;
        if (state_->ended) return Outcome::Done;
    }
    state_->cancel = true;
    return state_->left ? Outcome::Left : Outcome::Ended;
}

void LeavableWork::leave()
{
    state_->cancel = true;
    std::lock_guard lock(state_->mutex);
    state_->left = true;
    if (state_->loop) state_->loop->quit();
}

std::exception_ptr LeavableWork::error() const
{
    std::lock_guard lock(state_->mutex);
    return state_->error;
}

int LeavableWork::running() { return runningWorks.load(); }
