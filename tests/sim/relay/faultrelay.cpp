/*
 * Sits between the line and a device, counting bytes both ways in passed_; once the count reaches
 * the set threshold it swallows the program's bytes, answers them with random noise itself, or
 * hands the device a SpoilingLink that drops or bit-flips its answers, wakes included.
 */
#include "tests/sim/relay/faultrelay.h"

namespace sim {

// What the device answers passes through here on its way to the program.
class FaultRelay::SpoilingLink : public Link {
public:
    SpoilingLink(FaultRelay &relay, Link &line) : relay_(relay), line_(line) {}
    void send(const QByteArray &bytes) override
    {
        QByteArray out = bytes;
        if (relay_.faulty()) {
            std::lock_guard lock(relay_.mutex_);
            // Under Silence or Garbage the device's own answers, those from wake() too, are
            // dropped, so only the relay's noise reaches the program.
            if (relay_.fault_ == Fault::Silence || relay_.fault_ == Fault::Garbage) return;
            // Each byte has a one-in-eight chance of one random bit flipped; the same seed and
            // exchange repeat the same flips.
            if (relay_.fault_ == Fault::BitFlip)
                for (char &c : out)
                    if (relay_.random_() % 8 == 0) c = char(uint8_t(c) ^ uint8_t(1u << (relay_.random_() % 8)));
        }
        relay_.passed_ += out.size();
        line_.send(out);
    }

private:
    FaultRelay &relay_;
    Link &line_;
};

FaultRelay::FaultRelay(Device &device, uint32_t seed) : device_(device), random_(seed) {}

void FaultRelay::setFault(Fault fault, int64_t afterBytes)
{
    std::lock_guard lock(mutex_);
    fault_ = fault;
    after_ = afterBytes;
}

bool FaultRelay::faulty() const
{
    // An after_ below zero keeps the fault off whatever fault_ is; passed_ is atomic and grows
    // outside this lock.
    std::lock_guard lock(const_cast<std::mutex &>(mutex_));
    return fault_ != Fault::None && after_ >= 0 && passed_.load() >= after_;
}

QByteArray FaultRelay::randomBytes(int n)
{
    std::lock_guard lock(mutex_);
    QByteArray out(n, '\0');
    for (char &c : out) c = char(random_() & 0xFF);
    return out;
}

void FaultRelay::received(const QByteArray &bytes, Link &link)
{
    passed_ += bytes.size();
    if (faulty()) {
        Fault fault;
        {
            std::lock_guard lock(mutex_);
            fault = fault_;
        }
        if (fault == Fault::Silence) return;
        if (fault == Fault::Garbage) {
            // More than any reply: the program must not take noise for one.
            int n;
            {
                std::lock_guard lock(mutex_);
                n = 16 + int(random_() % 600);
            }
            link.send(randomBytes(n));
            return;
        }
    }
    SpoilingLink spoiling(*this, link);
    device_.received(bytes, spoiling);
}

void FaultRelay::lineDropped() { device_.lineDropped(); }

void FaultRelay::wake(Link &link)
{
    SpoilingLink spoiling(*this, link);
    device_.wake(spoiling);
}

}  // namespace sim
