#include "tests/sim/cardreader/cardreader.h"

#include <chrono>

namespace sim {

CardReader::CardReader(int portNo, int intervalMs) : portNo_(portNo), intervalMs_(intervalMs)
{
    plug();
    thread_ = std::thread([this] { run(); });
}

CardReader::~CardReader()
{
    {
        std::lock_guard l(mutex_);
        stopping_ = true;
        wake_.notify_all();
    }
    thread_.join();
    line_.reset();
}

QByteArray CardReader::frame(uint32_t number)
{
    QByteArray f;
    f += char(0x02);
    f += char(0xAA);
    f += char(0xBB);
    for (int shift = 24; shift >= 0; shift -= 8) f += char((number >> shift) & 0xFF);
    f += char(0x03);
    return f;
}

void CardReader::presentFrame(const QByteArray &bytes)
{
    std::lock_guard l(mutex_);
    current_ = bytes;
    wake_.notify_all();
}

void CardReader::remove()
{
    std::lock_guard l(mutex_);
    current_.clear();
}

void CardReader::sendOnce(const QByteArray &bytes)
{
    std::lock_guard l(mutex_);
    if (line_) line_->inject(bytes);
}

void CardReader::unplug()
{
    std::lock_guard l(mutex_);
    // Hung up, not thrown away: until the reader is plugged in again its line
    // keeps its pseudo-terminal's number, so the port name that the program
    // keeps trying cannot lead to a line another test made meanwhile.
    if (line_) line_->cutAfter(0);
}

void CardReader::plug()
{
    std::lock_guard l(mutex_);
    if (line_ && !line_->isCut()) return;
    auto fresh = std::make_unique<PtyLine>(*this);
    mapComPort(portNo_, fresh->slavePath());
    line_ = std::move(fresh);
}

bool CardReader::plugged() const
{
    std::lock_guard l(mutex_);
    return line_ && !line_->isCut();
}

qint64 CardReader::framesSent() const
{
    std::lock_guard l(mutex_);
    return sent_;
}

void CardReader::run()
{
    std::unique_lock l(mutex_);
    while (!stopping_) {
        if (line_ && !line_->isCut() && !current_.isEmpty()) {
            line_->inject(current_);
            ++sent_;
        }
        wake_.wait_for(l, std::chrono::milliseconds(intervalMs_), [this] { return stopping_; });
    }
}

}  // namespace sim
