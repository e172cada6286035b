// A cancel reaches a read or write that waits on the line at once, not at
// the end of its wait: the link is woken, says nothing came (or nothing went
// out), and stays up, so that the exchange's finishing step can still run.

#include "terminal/channel.h"

#include "tests/unit/serial/fixture.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace serialtest;

namespace {

constexpr int kPort = 7;
// Far longer than any test may take: a read that ends before it was woken.
constexpr uint32_t kLongSilenceMs = 600000;

class InterruptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DebugMode = false;
        sim::mapComPort(kPort, line.slavePath());
        channel.Open();
    }
    DataDir data;
    Scripted peer;  // answers nothing unless told
    sim::PtyLine line{peer};
    TComPortChannel channel{kPort};
};

TEST_F(InterruptTest, WakesAReadOfASilentPeer)
{
    std::atomic<bool> reading{false};
    std::atomic<bool> returned{false};
    bool all = true;
    int done = -1;
    qint64 tookMs = 0;
    std::thread worker([&] {
        char buf[16];
        QElapsedTimer clock;
        clock.start();
        reading = true;
        all = channel.Read(buf, int(sizeof buf), done, kLongSilenceMs);
        tookMs = clock.elapsed();
        returned = true;
    });
    ASSERT_TRUE(waitFor([&] { return reading.load(); }));
    // The read waits on the line; nothing comes and nothing will.
    QThread::msleep(100);
    EXPECT_FALSE(returned);
    channel.Interrupt();
    worker.join();
    EXPECT_FALSE(all);
    EXPECT_EQ(done, 0);
    // Woken, not timed out: the silence it would wait for is ten minutes.
    EXPECT_LT(tookMs, qint64(kLongSilenceMs) / 2);
    std::cout << "read returned " << tookMs << " ms after it began (cancelled after about 100 ms)\n";
    // No failure of the line: the status stays Ok and the port open.
    EXPECT_TRUE(channel.GetStatus().Ok);
    EXPECT_TRUE(channel.IsOpen());

    // Until the interrupt is lifted every read ends at once...
    char c = 0;
    EXPECT_FALSE(channel.Read(&c, 1, done, kLongSilenceMs));
    EXPECT_FALSE(channel.Write("?", 1));
    EXPECT_TRUE(channel.GetStatus().Ok);
    EXPECT_TRUE(peer.got().isEmpty());
    // ... and afterwards the line talks again.
    channel.ClearInterrupt();
    EXPECT_TRUE(channel.Write("?", 1));
    line.inject("A");
    EXPECT_TRUE(channel.Read(&c, 1, done, 10000));
    EXPECT_EQ(c, 'A');
}

TEST_F(InterruptTest, WakesAWriteThatTheLineDoesNotTake)
{
    // Nobody drains the line: the write waits until the line stalls for
    // good, which closes the port as a failure of the line.
    line.stall(true);
    const QByteArray block(1 << 20, 'x');
    std::atomic<bool> writing{false};
    bool written = true;
    std::thread worker([&] {
        writing = true;
        written = channel.Write(block);
    });
    ASSERT_TRUE(waitFor([&] { return writing.load(); }));
    channel.Interrupt();
    worker.join();
    EXPECT_FALSE(written);
    // Stopped, not failed: the stall's failure would have closed the port.
    EXPECT_TRUE(channel.GetStatus().Ok) << channel.GetStatus().Text.toStdString();
    EXPECT_TRUE(channel.IsOpen());
}

TEST_F(InterruptTest, AbortOutlastsTheLiftOfAnInterrupt)
{
    channel.Abort();
    channel.ClearInterrupt();
    EXPECT_TRUE(channel.Interrupted());
    char c = 0;
    int done = -1;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(channel.Read(&c, 1, done, kLongSilenceMs));
    // A modem command gives up too instead of waiting for its answer.
    ModemTimings().AnswerWait = int(kLongSilenceMs);
    QStringList answer;
    EXPECT_FALSE(channel.SendCommand(QStringLiteral("AT"), QStringLiteral("OK"), {}, true, &answer, false, 0));
    ModemTimings() = TModemTimings();
    channel.Pause(int(kLongSilenceMs));
    EXPECT_LT(clock.elapsed(), qint64(kLongSilenceMs) / 2);
    EXPECT_EQ(answer, QStringList{QStringLiteral("TIMEOUT")});
    EXPECT_TRUE(channel.GetStatus().Ok);
}

TEST_F(InterruptTest, WakesAPause)
{
    std::atomic<bool> pausing{false};
    std::thread worker([&] {
        pausing = true;
        channel.Pause(int(kLongSilenceMs));
    });
    ASSERT_TRUE(waitFor([&] { return pausing.load(); }));
    channel.Interrupt();
    // Joins only when the pause ended: the test would hang otherwise.
    worker.join();
    EXPECT_TRUE(channel.Interrupted());
}

}  // namespace
