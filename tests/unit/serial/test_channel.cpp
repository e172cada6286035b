/*
 * Tests TComPortChannel against a scripted device on a pseudo-terminal that is mapped to COM port
 * 7 inside a temporary data folder. Each test follows the same steps: build a Scripted device,
 * wrap it in a PtyLine, map the port to the line's slave path, then open the channel. A failed
 * operation leaves a status whose code is the negated errno and whose text matches errorOf, and
 * every later Read or Write raises with that same text.
 */
#include "terminal/channel.h"

#include "platform/base/exception.h"
#include "tests/unit/serial/fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

using namespace serialtest;

namespace {

constexpr int kPort = 7;

// The operator's sentence, the system's text beneath.
QString errorOf(int code)
{
    // Codes other than these three get an empty sentence, so the text is "COM7: " followed by a
    // newline and the system text.
    const QString sentence = code == EIO         ? QStringLiteral("ошибка ввода-вывода порта")
                             : code == ETIMEDOUT ? QStringLiteral("порт не принял данные вовремя")
                             : code == ENOENT    ? QStringLiteral("порт не найден")
                                                 : QString();
    return QStringLiteral("COM%1: %2\n%3").arg(kPort).arg(sentence, SerialPort::errorText(code));
}

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override { DebugMode = false; }
    // Each test gets its own temporary data folder, so a port mapping from one test does not carry
    // over into the next.
    DataDir data;
};

TEST_F(ChannelTest, ReadWaitsForSilenceNotForTheTotal)
{
    // Two halves of an answer with a long pause between them.
    Scripted dev([](const QByteArray &, sim::Link &link) {
        link.send("AB");
        QThread::msleep(1500);
        link.send("CD");
    });
    sim::PtyLine line(dev);
    sim::mapComPort(kPort, line.slavePath());
    TComPortChannel ch(kPort);
    ch.Open();
    ASSERT_TRUE(ch.Write("?", 1));

    char buf[8] = {};
    int done = -1;
    // Silence shorter than the pause: the read ends with the first half, the port stays up.
    EXPECT_FALSE(ch.Read(buf, 4, done, 200));
    EXPECT_EQ(QByteArray(buf, done), QByteArray("AB"));
    EXPECT_TRUE(ch.GetStatus().Ok);
    EXPECT_TRUE(ch.IsOpen());

    // Silence longer than the pause: each arrival restarts the wait, everything comes.
    ASSERT_TRUE(ch.Write("?", 1));
    // Here 5000 ms of silence outlasts the pause, so the read keeps waiting until it has all 6
    // bytes: the late "CD", then both halves of the second answer.
    EXPECT_TRUE(ch.Read(buf, 6, done, 5000));  // "CD" of the first answer, "AB" and "CD" of the second
    EXPECT_EQ(QByteArray(buf, done), QByteArray("CDABCD"));
}

TEST_F(ChannelTest, ReadOrWriteBeforeAnyOpenRaisesWithEmptyText)
{
    TComPortChannel ch(kPort);
    char buf[1];
    int done = 0;
    try {
        // A channel that was never opened raises with an empty message, while a channel that has
        // failed raises with the failure's text.
        ch.Read(buf, 1, done, 10);
        FAIL() << "read on a never opened link";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QString());
    }
    EXPECT_THROW(ch.Write("x", 1), Exception);
}

speed_t speedOf(const QString &path)
{
    termios t{};
    // O_NONBLOCK keeps this second open of the slave from blocking, and it reads back the output
    // speed that the channel set on the line.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    ::tcgetattr(fd, &t);
    ::close(fd);
    return ::cfgetospeed(&t);
}

TEST_F(ChannelTest, OpenOnAnOpenPortKeepsItsSettings)
{
    Scripted dev;
    sim::PtyLine line(dev);
    sim::mapComPort(kPort, line.slavePath());
    TComPortChannel ch(kPort);
    ch.Open();
    EXPECT_EQ(speedOf(line.slavePath()), speed_t(B9600));
    ch.Settings.BaudRate = 19200;
    // Reopening a port that is already open neither raises nor applies the new BaudRate.
    EXPECT_NO_THROW(ch.Open());
    EXPECT_EQ(speedOf(line.slavePath()), speed_t(B9600));
    // After a close the next open applies them.
    ch.Close();
    EXPECT_TRUE(ch.GetStatus().Ok);
    ch.Open();
    EXPECT_EQ(speedOf(line.slavePath()), speed_t(B19200));
}

TEST_F(ChannelTest, PurgeDropsOnlyWhatCameBefore)
{
    Scripted dev([](const QByteArray &bytes, sim::Link &link) { link.send(bytes.toUpper()); });
    sim::PtyLine line(dev);
    sim::mapComPort(kPort, line.slavePath());
    TComPortChannel ch(kPort);
    ch.Open();
    line.inject("stale");
    // The five injected bytes must be waiting before the purge, otherwise the purge could run
    // first and prove nothing.
    ASSERT_TRUE(waitFor([&] { return ch.BytesWaiting() == 5; }));
    ch.PurgeInput();
    EXPECT_EQ(ch.BytesWaiting(), 0);
    ASSERT_TRUE(ch.Write("fresh", 5));
    char buf[16] = {};
    int done = 0;
    EXPECT_TRUE(ch.Read(buf, 5, done, 5000));
    EXPECT_EQ(QByteArray(buf, done), QByteArray("FRESH"));
}

TEST_F(ChannelTest, APeerThatHangsUpIsAReadFailureAndLaterCallsRaise)
{
    Scripted dev;
    sim::PtyLine line(dev);
    sim::mapComPort(kPort, line.slavePath());
    TComPortChannel ch(kPort);
    ch.Open();
    line.cutAfter(0);
    char buf[4];
    int done = 0;
    // After the cut the read fails with -EIO instead of timing out, and the channel closes itself.
    EXPECT_FALSE(ch.Read(buf, 4, done, 5000));
    const TOperationStatus st = ch.GetStatus();
    EXPECT_FALSE(st.Ok);
    EXPECT_EQ(st.Code, -EIO);
    EXPECT_EQ(st.Text, errorOf(EIO));
    EXPECT_FALSE(ch.IsOpen());
    // Both Read and Write must raise, each with the same text as the status.
    for (int i = 0; i < 2; ++i) {
        try {
            if (i == 0)
                ch.Read(buf, 1, done, 10);
            else
                ch.Write("x", 1);
            ADD_FAILURE() << "no raise after the failure";
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), errorOf(EIO));
        }
    }
}

TEST_F(ChannelTest, AWriteNobodyTakesFailsInBoundedTime)
{
    Scripted dev;
    sim::PtyLine line(dev);
    sim::mapComPort(kPort, line.slavePath());
    // With the line stalled the device takes nothing, so the 1 MiB write can only end by timing
    // out.
    line.stall(true);
    TComPortChannel ch(kPort);
    ch.Open();
    const QByteArray big(1 << 20, 'x');  // far more than the pseudo-terminal holds
    EXPECT_FALSE(ch.Write(big));
    EXPECT_EQ(ch.GetStatus().Code, -ETIMEDOUT);
    EXPECT_FALSE(ch.IsOpen());
    char buf[1];
    int done = 0;
    try {
        ch.Read(buf, 1, done, 10);
        FAIL() << "a read after a failed write must raise";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), errorOf(ETIMEDOUT));
    }
}

TEST_F(ChannelTest, APortThatDoesNotOpenRaisesWithTheSystemMessage)
{
    // This path inside the fresh temporary folder does not exist, so Open fails with ENOENT.
    sim::mapComPort(kPort, data.path(QStringLiteral("no-such-device")));
    TComPortChannel ch(kPort);
    try {
        ch.Open();
        FAIL() << "opened a missing device";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), errorOf(ENOENT));
    }
    EXPECT_EQ(ch.GetStatus().Code, -ENOENT);
    EXPECT_FALSE(ch.IsOpen());
}

}  // namespace
