#include "core/globals.h"
#include "platform/base/exception.h"
#include "platform/xml/xmltree.h"
#include "terminal/cardreader.h"
#include "terminal/porterror.h"
#include "terminal/ui/cardreadercontroller.h"
#include "tests/sim/cardreader/cardreader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

namespace {

constexpr int kPort = 7;
constexpr int kLongWait = 15000;  // bounds a failure only

// Short waits so that a poll takes some 100 ms; a whole frame still needs
// no more than a few ms to arrive.
class CardReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetAppDataDir(dir.path() + QLatin1Char('/'));
        saved = CardReaderTimings();
        CardReaderTimings() = {
            .BusyPause = 20, .PollPause = 30, .ReadInterval = 20, .ReadPerByte = 25, .ReadConstant = 50};
        savedFmt = CardNumFmt;
        CardNumFmt = 0;
    }
    void TearDown() override
    {
        CardReaderTimings() = saved;
        CardNumFmt = savedFmt;
    }

    static bool waitFor(const std::function<bool()> &cond) { return QTest::qWaitFor(cond, kLongWait); }

    // The "cardreader" element of the device settings.
    XmlElement &element(const QString &conn, const QString &adr = {})
    {
        config = std::make_unique<XmlElement>(QStringLiteral("cardreader"));
        config->setAttribute(QStringLiteral("conn"), conn);
        if (!adr.isEmpty()) config->setAttribute(QStringLiteral("Adr"), adr);
        return *config;
    }

    // An indicator on COM<kPort> that records every card it announces.
    std::unique_ptr<TCardReaderController> start()
    {
        auto c = std::make_unique<TCardReaderController>(&element(QStringLiteral("COM%1").arg(kPort)));
        QObject::connect(c.get(), &TCardReaderController::CardRead, [this](const QString &card) { cards << card; });
        return c;
    }
    // Until `count` more polls have finished: then at least count-1 reads
    // began after this call.
    static bool waitPolls(TCardReaderController &c, int count)
    {
        const int target = c.Thread->PollCount() + count;
        return waitFor([&] { return c.Thread->PollCount() >= target; });
    }
    static int status(TCardReaderController &c)
    {
        int s;
        bool open;
        c.Thread->GetStatus(s, open);
        return s;
    }

    QTemporaryDir dir;
    TCardReaderTimings saved;
    uint8_t savedFmt = 0;
    std::unique_ptr<XmlElement> config;
    QStringList cards;
};

TEST_F(CardReaderTest, FrameGivesTheCardNumberOfBytesThreeToSix)
{
    const uint8_t frame[8] = {0x02, 0xAA, 0xBB, 0x12, 0x34, 0x56, 0x78, 0x03};
    EXPECT_EQ(TCardReader::FrameCardNo(frame), QStringLiteral("000012345678"));
    CardNumFmt = 1;
    EXPECT_EQ(TCardReader::FrameCardNo(frame), QStringLiteral("00-00-12-34-56-78"));
}

TEST_F(CardReaderTest, ReaderReadsFramesAndReportsALostLine)
{
    sim::CardReader device(kPort, 20);
    TCardReader reader(kPort, -1);

    ASSERT_TRUE(reader.ReadCard());  // nothing on the reader: a good read without a card
    ASSERT_EQ(reader.Cards.size(), 1);
    EXPECT_TRUE(reader.Cards[0].isEmpty());

    device.present(0x12345678);
    ASSERT_TRUE(waitFor([&] { return reader.ReadCard() && reader.Cards.value(0) == "000012345678"; }));
    device.remove();

    device.unplug();
    EXPECT_FALSE(reader.ReadCard());
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_GT(reader.LastError, 0);
    EXPECT_FALSE(reader.ReadCard());  // the line is gone: the port cannot be opened again

    device.plug();
    EXPECT_TRUE(reader.ReadCard());
    EXPECT_TRUE(reader.IsOpen());
}

TEST_F(CardReaderTest, PartOfAFrameIsNoCard)
{
    sim::CardReader device(kPort);
    TCardReader reader(kPort, -1);
    ASSERT_TRUE(reader.Open());
    device.sendOnce(sim::CardReader::frame(0x12345678).left(5));
    ASSERT_TRUE(reader.ReadCard());
    EXPECT_EQ(reader.Cards.value(0), QString());
    // The torn bytes are gone: the next whole frame reads as itself.
    device.sendOnce(sim::CardReader::frame(0x0A0B0C0D));
    ASSERT_TRUE(reader.ReadCard());
    EXPECT_EQ(reader.Cards.value(0), QStringLiteral("00000A0B0C0D"));
}

TEST_F(CardReaderTest, PortThatCannotBeOpenedKeepsTheSystemsCode)
{
    sim::mapComPort(kPort, dir.filePath(QStringLiteral("no-such-tty")));
    TCardReader reader(kPort, -1);
    EXPECT_FALSE(reader.Open());
    EXPECT_EQ(reader.LastError, ENOENT);
    EXPECT_FALSE(reader.ReadCard());
}

TEST_F(CardReaderTest, PortNumberAndAddressComeFromTheElement)
{
    struct Case {
        QString conn, adr;
        int port, address;
    } cases[] = {{"COM2", "", 2, -1}, {"COM12", "255", 12, 255}, {"COM1234", "7", 123, 7}};
    for (const Case &c : cases) {
        sim::mapComPort(c.port, dir.filePath(QStringLiteral("absent")));  // no real line is touched
        TCardReaderController ctl(&element(c.conn, c.adr));
        EXPECT_EQ(ctl.Reader->PortNo, c.port) << c.conn.toStdString();
        EXPECT_EQ(ctl.Reader->Address, c.address) << c.conn.toStdString();
    }
    for (const QString &conn : {QStringLiteral("COMx"), QString()})
        EXPECT_THROW(TCardReaderController(&element(conn)), Exception) << conn.toStdString();
}

TEST_F(CardReaderTest, HeldCardIsAnnouncedOnceAndAgainAfterAPollWithout)
{
    sim::CardReader device(kPort);
    auto reader = start();
    device.present(0x12345678);
    ASSERT_TRUE(waitFor([&] { return cards.size() == 1; }));
    EXPECT_EQ(cards[0], QStringLiteral("000012345678"));
    ASSERT_TRUE(waitPolls(*reader, 5));
    EXPECT_EQ(cards.size(), 1);

    device.remove();
    ASSERT_TRUE(waitFor([&] { return reader->Thread->GetLastCard().isEmpty(); }));
    device.present(0x12345678);
    ASSERT_TRUE(waitFor([&] { return cards.size() == 2; }));

    device.present(0x0000BEEF);  // another card at once, without a poll in between
    ASSERT_TRUE(waitFor([&] { return cards.size() == 3; }));
    ASSERT_TRUE(waitPolls(*reader, 3));
    EXPECT_EQ(cards, QStringList({"000012345678", "000012345678", "00000000BEEF"}));
}

TEST_F(CardReaderTest, UnpluggedReaderShowsTheErrorAndRecoversOnReplug)
{
    sim::CardReader device(kPort);
    auto reader = start();
    device.present(0x12345678);
    ASSERT_TRUE(waitFor([&] { return cards.size() == 1 && reader->State == TDeviceController::StateNormal; }));

    device.unplug();
    // The code may change from poll to poll (the read fails, then the open);
    // the text always names the port and the system's message, not the code
    // list, as the port is closed after a failure.
    ASSERT_TRUE(waitFor([&] {
        const int code = status(*reader);
        return code > 0 && reader->State == TDeviceController::StateError &&
               reader->StateText == PortErrorText(kPort, code);
    }));
    EXPECT_EQ(reader->Caption, QStringLiteral("Считыватель карт"));

    device.plug();  // the same card still lies on it
    ASSERT_TRUE(waitFor([&] { return status(*reader) <= 0 && reader->State != TDeviceController::StateError; }));
    ASSERT_TRUE(waitPolls(*reader, 3));
    EXPECT_EQ(cards.size(), 1) << "failed polls must not make the card new again";
    EXPECT_EQ(reader->StateText, QStringLiteral("В работе"));

    device.present(0x00000001);
    ASSERT_TRUE(waitFor([&] { return cards.size() == 2; }));
    EXPECT_EQ(cards[1], QStringLiteral("000000000001"));
}

TEST_F(CardReaderTest, IndicatorStartsInTheWarningStateAndShowsAnUnopenablePort)
{
    sim::mapComPort(kPort, dir.filePath(QStringLiteral("no-such-tty")));
    CardReaderTimings().PollPause = 60000;  // one poll only
    auto reader = start();
    reader->Update();
    if (status(*reader) == TCardReaderThread::StatusStarting) {  // the first poll may already be over
        EXPECT_EQ(reader->State, TDeviceController::StateWarning);
        EXPECT_EQ(reader->StateText, QStringLiteral("Инициализация"));
    }
    ASSERT_TRUE(waitFor([&] { return reader->State == TDeviceController::StateError; }));
    EXPECT_EQ(reader->StateText, QStringLiteral("COM7: порт не найден\n") + SerialPort::errorText(ENOENT));
}

TEST_F(CardReaderTest, DestroyingTheIndicatorFreesThePortForTheNextReader)
{
    sim::CardReader device(kPort);
    auto first = start();
    ASSERT_TRUE(waitFor([&] { return status(*first) == 0 || status(*first) == TCardReaderThread::StatusReading; }));
    first.reset();
    auto second = start();
    device.present(0x12345678);
    // The first one's lock on the line is gone, or this read would fail busy.
    ASSERT_TRUE(waitFor([&] { return cards.size() == 1; }));
}

TEST_F(CardReaderTest, CodeTextsComeFromTheShippedMessageFile)
{
    CardReaderMessages().clear();
    {
        sim::mapComPort(kPort, dir.filePath(QStringLiteral("absent")));
        TCardReaderController missing(&element(QStringLiteral("COM7")));
        EXPECT_TRUE(CardReaderMessages().isEmpty());
        EXPECT_EQ(CardReaderMessageText(EBUSY), QString());
    }
    ASSERT_TRUE(QFile::copy(QStringLiteral(SOURCE_DIR "/data/cardreader.msg"), dir.filePath("cardreader.msg")));
    TCardReaderController loaded(&element(QStringLiteral("COM7")));
    EXPECT_EQ(CardReaderMessageText(EBUSY), QStringLiteral("Порт считывателя занят другой программой"));
    EXPECT_EQ(CardReaderMessageText(9999), QString());
}

}  // namespace
