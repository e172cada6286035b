#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

// Work on a thread of its own (the reading of a file) that its caller may
// leave at any moment: the caller waits for it in an event loop, and a
// cancel or the program's end returns from that wait at once, even while
// the work is blocked in a read that never comes back. The work is then
// asked to stop at its next look at the cancel; until it does, it runs on
// unowned and ends by itself, its result dropped. So the work must own
// everything it touches (capture by value or shared pointer, never a
// reference to the caller's stack or to a window).
class LeavableWork {
public:
    using Work = std::function<void(const std::atomic<bool> &cancel)>;

    // Starts the work at once.
    explicit LeavableWork(Work work);
    // Leaves the work when it has not ended; never waits for it.
    ~LeavableWork();
    LeavableWork(const LeavableWork &) = delete;
    LeavableWork &operator=(const LeavableWork &) = delete;

    enum class Outcome {
        Done,   // the work ended; error() holds what it threw
        Left,   // leave() was called
        Ended,  // the event loop was ended from outside (the program ends)
    };
    // Turns an event loop of the calling thread until the work ends, leave()
    // is called or the loop is ended from outside. Ended and Left set the
    // cancel.
    Outcome wait();
    // Sets the cancel and makes a running wait() return; for a handler of
    // the calling thread's loop ("Отмена").
    void leave();

    // What the work threw, once wait() said Done; null when nothing.
    std::exception_ptr error() const;

    // Works whose threads have not ended yet, left ones included.
    static int running();

private:
    struct State;
    std::shared_ptr<State> state_;
};
