/*
 * Checks the simulated pseudo-terminal line from the program's side. A raw descriptor opened on
 * the slave path writes bytes, the line passes them to a device, and the device's answers come
 * back through the same descriptor. The line counts bytes in each direction. While silenced, it
 * still counts what is written but nothing comes back. Cut after a byte count, it reports the drop
 * to the device and hangs up the descriptor.
 */
#include "tests/sim/pty/ptyline.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Answers every chunk with the same bytes upper-cased.
class Upper : public sim::Device {
public:
    void received(const QByteArray &bytes, sim::Link &link) override { link.send(bytes.toUpper()); }
    // Counts reports that the line is gone; the cut test expects exactly one.
    void lineDropped() override { ++drops; }
    std::atomic<int> drops{0};
};

// Reads what arrives within the wait, until `want` bytes are in.
QByteArray readFor(int fd, int want, int waitMs)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (got.size() < want && t.elapsed() < waitMs) {
        pollfd p{fd, POLLIN, 0};
        // A poll timeout or error just tries again, and the 50 ms slices keep the overall wait
        // checked often.
        if (::poll(&p, 1, 50) <= 0) continue;
        // Readiness other than input, such as a hang-up, ends the read with what has arrived so
        // far.
        if (!(p.revents & POLLIN)) break;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // Zero or a failed read also ends it, so a cut line returns its partial bytes instead of
        // spinning.
        if (n <= 0) break;
        got.append(buf, n);
    }
    return got;
}

int openRaw(const QString &path)
{
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_NONBLOCK leaves
    // waiting to poll in readFor.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    return fd;
}

TEST(PtyLine, ServesTheDeviceAndCountsBothWays)
{
    Upper dev;
    sim::PtyLine line(dev);
    line.setPacing(115200);
    const int fd = openRaw(line.slavePath());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "hello", 5), 5);
    EXPECT_EQ(readFor(fd, 5, 10000), QByteArray("HELLO"));
    // Five bytes each way: "hello" went in and "HELLO" came back.
    EXPECT_EQ(line.bytesToDevice(), 5);
    EXPECT_EQ(line.bytesFromDevice(), 5);
    ::close(fd);
}

TEST(PtyLine, SilenceSwallowsAndCutHangsUp)
{
    Upper dev;
    sim::PtyLine line(dev);
    const int fd = openRaw(line.slavePath());
    ASSERT_GE(fd, 0);
    line.silence(true);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    ASSERT_TRUE(line.waitIdle());
    EXPECT_EQ(line.bytesToDevice(), 3);
    EXPECT_EQ(line.bytesFromDevice(), 0);
    line.silence(false);
    // The cut falls inside the answer: two bytes of it get through, then the line is gone.
    line.cutAfter(5);
    ASSERT_EQ(::write(fd, "xyz", 3), 3);
    EXPECT_EQ(readFor(fd, 3, 5000), QByteArray("XY"));
    EXPECT_TRUE(line.isCut());
    EXPECT_EQ(dev.drops, 1);
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    ::close(fd);
}

}  // namespace
