#pragma once

#include "tests/sim/pty/ptyline.h"

#include <QByteArray>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace sim {

// A card reader on its own pseudo-terminal line, mapped to COM<portNo> of the
// program. It is never asked anything: while a card lies on it, it sends that
// card's 8-byte frame again and again. It can be unplugged (the line and its
// device node are gone) and plugged in again (a new line, mapped to the same
// port).
class CardReader : public Device {
public:
    explicit CardReader(int portNo, int intervalMs = 50);  // plugged in
    ~CardReader() override;

    // 02 AA BB n3 n2 n1 n0 03: the four number bytes most significant first.
    static QByteArray frame(uint32_t number);

    void present(uint32_t number) { presentFrame(frame(number)); }
    // Any bytes, sent as one piece every interval (a part of a frame too).
    void presentFrame(const QByteArray &bytes);
    void remove();
    // Bytes sent once, now (when plugged in).
    void sendOnce(const QByteArray &bytes);

    void unplug();
    void plug();
    bool plugged() const;
    qint64 framesSent() const;

    void received(const QByteArray &, Link &) override {}  // takes no commands

private:
    void run();

    const int portNo_;
    const int intervalMs_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<PtyLine> line_;
    QByteArray current_;
    qint64 sent_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace sim
