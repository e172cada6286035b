#pragma once

// Work handed from one thread to another through the receiver's event
// queue. Qt delivers a queued call after its posting and a blocking call's
// return after the call, but it orders them with its own locks inside its
// library, where a thread checker built into our code cannot look; each
// hand-over here states the same order once more with standard atomics in
// our own code, so that what the work reads from the posting thread (and
// what the sender reads back) is seen as handed over, while a real race in
// the work itself is still reported.

#include <QObject>

#include <atomic>
#include <type_traits>
#include <utility>

namespace handover_detail {

// The callable Qt keeps in its queued call. Moved into place in the
// posting thread, which then releases everything written so far (the
// captured values included); called in the receiver's thread, which
// acquires first and releases when done, since a blocking call's callable
// is destroyed by the waiting thread; the destruction acquires.
template <class Work>
class Handed {
public:
    explicit Handed(Work &&work) : work_(std::move(work)) { state_.store(true, std::memory_order_release); }
    Handed(Handed &&other) : work_(std::move(other.work_)) { state_.store(true, std::memory_order_release); }
    Handed(const Handed &) = delete;
    Handed &operator=(const Handed &) = delete;
    Handed &operator=(Handed &&) = delete;
    ~Handed() { (void)state_.load(std::memory_order_acquire); }

    void operator()()
    {
        (void)state_.load(std::memory_order_acquire);
        work_();
        state_.store(true, std::memory_order_release);
    }

private:
    Work work_;
    std::atomic<bool> state_{false};
};

}  // namespace handover_detail

// Runs work in the receiver's thread when its event loop comes to it; work
// still queued when the receiver is destroyed is dropped with it.
template <class Work>
bool postCall(QObject *receiver, Work &&work)
{
    using W = std::decay_t<Work>;
    return QMetaObject::invokeMethod(receiver, handover_detail::Handed<W>(W(std::forward<Work>(work))),
                                     Qt::QueuedConnection);
}

// Runs work in the receiver's thread and returns when it has run: what it
// wrote is then the caller's to read. Never from the receiver's own thread
// (it would wait for itself).
template <class Work>
bool sendCall(QObject *receiver, Work &&work)
{
    std::atomic<bool> done{false};
    const bool called = QMetaObject::invokeMethod(receiver, handover_detail::Handed([&work, &done] {
                                                      work();
                                                      done.store(true, std::memory_order_release);
                                                  }),
                                                  Qt::BlockingQueuedConnection);
    (void)done.load(std::memory_order_acquire);
    return called;
}
