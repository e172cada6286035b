#include "terminal/channel.h"

#include "platform/base/exception.h"
#include "platform/xml/xmltree.h"
#include "tests/sim/modem/modem.h"
#include "tests/unit/serial/fixture.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace serialtest;

namespace {

constexpr int kPort = 12;
const QString kTel = QStringLiteral("+79005551234");

XmlDocument modemElement(const QByteArray &xml)
{
    XmlDocument doc;
    doc.loadFromBytes(xml);
    return doc;
}

TEST(ModemChannelCreate, PortFromConnSettingsFromComAndBalanceCode)
{
    DataDir data;
    const XmlDocument doc = modemElement(
        "<modem conn=\"COM1234\" CUSD=\"*102#\"><COM baudrate=\"115200\" bits=\"7\" parity=\"4\" stopbits=\"2\" "
        "dtr=\"1\" rts=\"3\"/></modem>");
    TModemChannel ch(doc.root());
    EXPECT_EQ(ch.PortNo, 123);  // characters 4 to 6
    EXPECT_EQ(ch.Cusd, QStringLiteral("*102#"));
    EXPECT_EQ(ch.Settings.BaudRate, 115200u);
    EXPECT_EQ(ch.Settings.ByteSize, 7);
    EXPECT_EQ(ch.Settings.Parity, 4);
    EXPECT_EQ(ch.Settings.StopBits, 2);
    EXPECT_EQ(ch.Settings.Flags, 1u | (1u << 4) | (3u << 12));

    const XmlDocument bare = modemElement("<modem conn=\"COM5\"/>");
    TModemChannel plain(bare.root());
    EXPECT_EQ(plain.PortNo, 5);
    EXPECT_EQ(plain.Settings, TSerialSettings{});
    EXPECT_EQ(plain.Settings.BaudRate, 9600u);
    EXPECT_EQ(plain.Cusd, QString());
}

TEST(ModemChannelCreate, ConnWithoutANumberIsAConversionError)
{
    DataDir data;
    for (const char *xml : {"<modem/>", "<modem conn=\"\"/>", "<modem conn=\"COMx\"/>", "<modem conn=\"modem\"/>"}) {
        SCOPED_TRACE(xml);
        const XmlDocument doc = modemElement(xml);
        try {
            TModemChannel ch(doc.root());
            ADD_FAILURE() << "created on port " << ch.PortNo;
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().endsWith(QStringLiteral("' is not a valid integer value"))) << e.what();
        }
    }
}

class ModemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DebugMode = false;
        saved = ModemTimings();
        TModemTimings &t = ModemTimings();
        // These only bound the failure cases; answers end the waits early.
        t.BalanceWait = t.DialWait = t.EscapeWait = t.HangUpWait = t.ResetWait = 1500;
        t.EscapeRetryPause = t.AfterEscapePause = 10;
        sim::mapComPort(kPort, line.slavePath());
        doc.loadFromBytes("<modem conn=\"COM12\" cusd=\"*100#\"/>");
        ch = std::make_unique<TModemChannel>(doc.root());
        ch->Open();
    }
    void TearDown() override
    {
        ch.reset();
        ModemTimings() = saved;
    }
    TModemTimings saved;
    DataDir data;
    sim::Modem modem;
    sim::PtyLine line{modem};
    XmlDocument doc;
    std::unique_ptr<TModemChannel> ch;
};

TEST_F(ModemTest, TheEchoIsNotPartOfTheAnswer)
{
    QStringList answer;
    EXPECT_TRUE(ch->SendCommand(QStringLiteral("AT"), QStringLiteral("OK"), {}, true, &answer, false, 0));
    EXPECT_EQ(answer, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(modem.commands(), QStringList{QStringLiteral("AT")});
}

TEST_F(ModemTest, BalanceQueryGivesTheNetworkMessage)
{
    modem.setBalanceText(QStringLiteral("Баланс: 12,50 р."));
    QStringList answer;
    QString text;
    ASSERT_TRUE(ch->QueryBalance(answer, text));
    EXPECT_EQ(text, QStringLiteral("Баланс: 12,50 р."));
    EXPECT_EQ(answer.value(0), QStringLiteral("OK"));
    EXPECT_EQ(modem.commands(), QStringList{QStringLiteral("AT+CUSD=1,*100#")});

    // Without both delimiters the whole line is the message.
    EXPECT_EQ(TModemChannel::BalanceText(QStringLiteral("+CUSD: 4")), QStringLiteral("+CUSD: 4"));
    EXPECT_EQ(TModemChannel::BalanceText(QStringLiteral("+CUSD: 2,\"abc\"")), QStringLiteral("+CUSD: 2,\"abc\""));
    EXPECT_EQ(TModemChannel::BalanceText(QStringLiteral("+CUSD: 0,\"x\",15")), QStringLiteral("+CUSD: 0,\"x\",15"));

    // The network says nothing: only the modem's OK, no message to show.
    modem.setBalanceText({});
    ModemTimings().BalanceWait = 300;
    EXPECT_FALSE(ch->QueryBalance(answer, text));
    EXPECT_EQ(answer, QStringList{QStringLiteral("OK")});
}

TEST_F(ModemTest, DialDataHangUpAndReset)
{
    Scripted terminal([](const QByteArray &bytes, sim::Link &link) { link.send(bytes.toUpper()); });
    modem.addDevice(kTel, terminal);
    modem.setEscapeGuard(0);
    QStringList answer;
    EXPECT_EQ(ch->Dial(kTel, answer), QStringLiteral("CONNECT 9600"));
    ASSERT_TRUE(modem.inDataMode());
    ASSERT_TRUE(ch->Write("hello", 5));
    char buf[8];
    int done = 0;
    ASSERT_TRUE(ch->Read(buf, 5, done, 5000));
    EXPECT_EQ(QByteArray(buf, done), QByteArray("HELLO"));  // nothing of the connect line left over

    ch->HangUp();
    EXPECT_EQ(modem.escapes(), 1);
    EXPECT_EQ(modem.hangUps(), 1);
    EXPECT_FALSE(modem.connected());
    ch->Reset();
    EXPECT_EQ(modem.resets(), 1);
    EXPECT_EQ(modem.commands(),
              (QStringList{QStringLiteral("ATD") + kTel, QStringLiteral("ATH0"), QStringLiteral("AT+CFUN=0,1")}));
    EXPECT_EQ(terminal.got(), QByteArray("hello"));
    EXPECT_TRUE(ch->GetStatus().Ok);
}

TEST_F(ModemTest, AFailedDialRaisesWithTheModemsAnswer)
{
    struct Case {
        const char *name;
        sim::Modem::Fault fault;
        const char *number;
        QString message;
    };
    const Case cases[] = {
        {"no carrier", sim::Modem::Fault::NoCarrier, "+79005551234", QStringLiteral("NO CARRIER")},
        {"busy", sim::Modem::Fault::Busy, "+79005551234", QStringLiteral("BUSY")},
        {"unknown number", sim::Modem::Fault::None, "000", QStringLiteral("NO CARRIER")},
        {"no answer to the dial", sim::Modem::Fault::DialSilence, "+79005551234", QStringLiteral("TIMEOUT")},
        {"silent modem", sim::Modem::Fault::Silence, "+79005551234", QStringLiteral("TIMEOUT")},
        {"noise", sim::Modem::Fault::Garbage, "+79005551234", QStringLiteral("\u0414\u007F#@!~\u0001")},
    };
    Scripted terminal;
    modem.addDevice(kTel, terminal);
    ModemTimings().DialWait = 500;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        modem.setFault(c.fault);
        QStringList answer;
        try {
            ch->Dial(QString::fromLatin1(c.number), answer);
            ADD_FAILURE() << "dial succeeded";
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // A refused call is no failure of the line itself.
        EXPECT_TRUE(ch->GetStatus().Ok);
        EXPECT_FALSE(modem.connected());
    }
}

TEST_F(ModemTest, EscapeWithoutAnswerTimesOutAndHangUpStillEnds)
{
    modem.setFault(sim::Modem::Fault::Silence);
    ModemTimings().EscapeWait = ModemTimings().HangUpWait = 300;
    QStringList answer;
    EXPECT_FALSE(ch->SendCommand(QStringLiteral("+++"), QStringLiteral("OK"), {}, false, &answer, false, 300));
    EXPECT_EQ(answer, QStringList{QStringLiteral("TIMEOUT")});
    const qint64 before = line.bytesToDevice();
    ch->HangUp();
    // Three escapes, then the hang-up regardless.
    EXPECT_TRUE(line.waitIdle());
    EXPECT_EQ(line.bytesToDevice() - before, 3 * 3 + 5);
}

TEST_F(ModemTest, ALineCutDuringTheDialIsALinkFailure)
{
    Scripted terminal;
    modem.addDevice(kTel, terminal);
    line.cutAfter(3);
    QStringList answer;
    try {
        ch->Dial(kTel, answer);
        FAIL() << "dial succeeded on a cut line";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("COM12: ошибка ввода-вывода порта\n") + SerialPort::errorText(EIO));
    }
    EXPECT_FALSE(ch->GetStatus().Ok);
}

TEST_F(ModemTest, ALostCarrierSaysNoCarrierAndDropsTheCall)
{
    Scripted terminal([](const QByteArray &bytes, sim::Link &link) { link.send(bytes); });
    modem.addDevice(kTel, terminal);
    QStringList answer;
    ch->Dial(kTel, answer);
    modem.dropCarrierAfter(4);
    ASSERT_TRUE(ch->Write("hello", 5));
    char buf[16];
    int done = 0;
    EXPECT_TRUE(ch->Read(buf, 14, done, 5000));
    EXPECT_EQ(QByteArray(buf, done), QByteArray("\r\nNO CARRIER\r\n"));
    EXPECT_FALSE(modem.connected());
    EXPECT_EQ(terminal.got(), QByteArray());
}

}  // namespace
