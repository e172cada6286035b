#pragma once

// A relay between the program and a simulated device on the same line: it
// passes every byte both ways until a chosen byte of the exchange, and from
// there on spoils the line as a real one can be spoiled: the line falls
// silent, answers with garbage (a flood of it, to every request), or flips
// bits of the device's answers. A cut of the line at a chosen byte is the
// line's own (sim::PtyLine::cutAfter).

#include "tests/sim/pty/ptyline.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>

namespace sim {

class FaultRelay : public Device {
public:
    enum class Fault {
        None,
        Silence,  // nothing reaches the device, nothing comes back
        Garbage,  // each request is answered by random bytes, never by the device
        BitFlip,  // one bit of each answer byte in eight is flipped
    };

    explicit FaultRelay(Device &device, uint32_t seed = 1);

    // The fault starts once this many bytes have passed, both ways counted.
    void setFault(Fault fault, int64_t afterBytes);
    int64_t bytesPassed() const { return passed_.load(); }

    void received(const QByteArray &bytes, Link &link) override;
    void lineDropped() override;
    // The device behind sees what it would see on the line itself.
    bool watchesCloses() const override { return device_.watchesCloses(); }
    void lineClosed() override { device_.lineClosed(); }
    int wakeInMs() const override { return device_.wakeInMs(); }
    void wake(Link &link) override;

private:
    class SpoilingLink;
    bool faulty() const;
    QByteArray randomBytes(int n);

    Device &device_;
    std::mutex mutex_;  // the generator and the fault's settings
    std::mt19937 random_;
    Fault fault_ = Fault::None;
    int64_t after_ = -1;
    std::atomic<int64_t> passed_{0};
};

}  // namespace sim
