#include "terminal/channel.h"

#include "platform/base/exception.h"
#include "platform/xml/xmltree.h"
#include "tests/sim/modem/modem.h"
#include "tests/support/waitfor.h"
#include "tests/unit/serial/fixture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <thread>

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
        // Over the simulated modem's own 50 ms.
        t.EscapeGuard = 100;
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

// The program's escape waits the guard time after its last byte: sent at
// once, "+++" would reach the far end as data, and the hang-up would need
// a second try.
TEST_F(ModemTest, TheEscapeWaitsTheGuardTimeAfterTheLastByte)
{
    Scripted terminal;
    modem.addDevice(kTel, terminal);
    modem.setEscapeGuard(250);
    ModemTimings().EscapeGuard = 300;
    QStringList answer;
    ch->Dial(kTel, answer);
    // Long enough to take a while on the line.
    ch->Settings.BaudRate = 9600;
    ASSERT_TRUE(ch->Write(QByteArray(64, 'x')));
    ch->HangUp();
    EXPECT_EQ(modem.escapes(), 1);
    EXPECT_EQ(modem.hangUps(), 1);
    EXPECT_FALSE(modem.connected());
    EXPECT_EQ(terminal.got(), QByteArray(64, 'x'));
    EXPECT_EQ(modem.commands(), (QStringList{QStringLiteral("ATD") + kTel, QStringLiteral("ATH0")}));
}

// The program's end hangs up a call in whatever state the stop left it,
// within its limit: in data mode (escape, ATH0); escaped already with its
// ATH0 unanswered (ATH0 alone: "+++" in command mode would only wait out
// the end's time); or with an escape whose answer nobody waited for (a
// second escape that gets no answer, and ATH0 in the time kept for it).
TEST_F(ModemTest, TheEndsHangUpEndsTheCallWhereverTheStopLeftIt)
{
    enum class Left { InDataMode, EscapedAthUnanswered, EscapeUnheard };
    struct Case {
        const char *name;
        Left left;
        int escapes;      // by the modem, over the whole case
        qint64 endBytes;  // what the end's hang-up sent
    };
    const Case cases[] = {
        {"in data mode", Left::InDataMode, 1, 3 + 5},
        {"escaped, its ATH0 unanswered", Left::EscapedAthUnanswered, 1, 5},
        {"an escape whose answer was not waited for", Left::EscapeUnheard, 1, 3 + 5},
    };
    TModemTimings &t = ModemTimings();
    t.EndHangUpLimit = 1500;
    t.EndHangUpReserve = 300;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scripted terminal;
        sim::Modem m;
        m.addDevice(kTel, terminal);
        const int guard = c.left == Left::EscapeUnheard ? 300 : 50;
        m.setEscapeGuard(guard);
        t.EscapeGuard = guard + 100;
        sim::PtyLine l(m);
        sim::mapComPort(kPort, l.slavePath());
        TModemChannel link(doc.root());
        link.Open();
        QStringList answer;
        link.Dial(kTel, answer);
        if (c.left == Left::EscapedAthUnanswered) {
            m.setFault(sim::Modem::Fault::Silence);  // escapes, but answers no command
            link.HangUp();
            ASSERT_EQ(m.escapes(), 1);
            ASSERT_TRUE(l.waitIdle());
            m.setFault(sim::Modem::Fault::None);
        }
        if (c.left == Left::EscapeUnheard) {
            // Stopped right after its "+++" went out: the modem's OK comes
            // once its guard time has passed, to nobody.
            const qint64 sent = l.bytesToDevice();
            std::thread hangUp([&] { link.HangUp(); });
            EXPECT_TRUE(testsupport::WaitFor([&] { return l.bytesToDevice() >= sent + 3; }, 10000));
            link.Abort();
            hangUp.join();
            ASSERT_TRUE(testsupport::WaitFor([&] { return m.escapes() == 1; }, 10000));
        }
        QElapsedTimer sinceAbort;
        sinceAbort.start();
        link.Abort();
        ASSERT_TRUE(link.CallLeftForEnd());
        const qint64 before = l.bytesToDevice();
        link.EndCall();
        EXPECT_LE(sinceAbort.elapsed(), t.EndHangUpLimit + 300);
        EXPECT_FALSE(link.IsOpen());
        EXPECT_EQ(m.escapes(), c.escapes);
        EXPECT_EQ(m.hangUps(), 1);
        EXPECT_FALSE(m.connected());
        EXPECT_EQ(l.bytesToDevice() - before, c.endBytes);
    }
}

// What the simulated modem takes for an escape: "+++" alone, with its
// guard time of quiet from the program before and after it; anything
// else is data for the far end.
TEST_F(ModemTest, TheSimulatedModemEscapesOnlyBetweenTwoGuardTimes)
{
    struct Case {
        const char *name;
        QByteArray before;  // written just before the escape, without the guard time
        QByteArray after;   // written within the guard time after it
        bool escape;
    };
    const Case cases[] = {
        {"alone between two quiet times", "", "", true},
        {"right after data", "ab", "", false},
        {"followed by data", "", "cd", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scripted terminal;
        sim::Modem m;
        m.addDevice(kTel, terminal);
        m.setEscapeGuard(200);
        sim::PtyLine l(m);
        sim::mapComPort(kPort, l.slavePath());
        ch->Close();
        ch->Open();
        QStringList answer;
        ch->Dial(kTel, answer);
        QThread::msleep(300);
        if (!c.before.isEmpty()) {
            ASSERT_TRUE(ch->Write(c.before));
        }
        ASSERT_TRUE(ch->Write(QByteArray("+++")));
        if (!c.after.isEmpty()) {
            ASSERT_TRUE(ch->Write(c.after));
        }
        // The modem's OK comes only once the guard time after it has passed.
        char ok[6];
        int done = 0;
        ch->Read(ok, 6, done, 600);
        EXPECT_EQ(QByteArray(ok, done), c.escape ? QByteArray("\r\nOK\r\n") : QByteArray());
        EXPECT_EQ(m.escapes(), c.escape ? 1 : 0);
        EXPECT_EQ(m.inDataMode(), !c.escape);
        ASSERT_TRUE(l.waitIdle());
        EXPECT_EQ(terminal.got(), c.escape ? QByteArray() : c.before + "+++" + c.after);
        ch->Close();
    }
}

// The program's close of its line is DTR falling: the modem keeps its
// call unless told AT&D2, as a real one does.
TEST_F(ModemTest, AClosedLineEndsTheCallOnlyWhenTheModemWasToldToHangUpOnDtr)
{
    struct Case {
        const char *name;
        const char *command;  // sent before the dial
        bool refused;         // the modem knows no AT&D
        bool callKept;
        bool dataMode;
    };
    const Case cases[] = {
        {"factory setting", nullptr, false, true, true},
        {"AT&D0: DTR ignored", "AT&D0", false, true, true},
        {"AT&D1: back to command mode", "AT&D1", false, true, false},
        {"AT&D2: hang up", "AT&D2", false, false, false},
        {"AT&D2 refused", "AT&D2", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scripted terminal;
        sim::Modem m;
        m.addDevice(kTel, terminal);
        m.refuseDtrMode(c.refused);
        sim::PtyLine l(m);
        sim::mapComPort(kPort, l.slavePath());
        ch->Close();
        ch->Open();
        QStringList answer;
        if (c.command) {
            EXPECT_EQ(ch->SendCommand(QString::fromLatin1(c.command), QStringLiteral("OK"),
                                      {QStringLiteral("OK"), QStringLiteral("ERROR")}, true, &answer, false, 1500),
                      !c.refused)
                << answer.join(u'|').toStdString();
        }
        ch->Dial(kTel, answer);
        ASSERT_TRUE(m.inDataMode());
        const int falls = m.dtrFalls();
        ch->Close();
        ASSERT_TRUE(testsupport::WaitFor([&] { return m.dtrFalls() > falls; }, 10000));
        EXPECT_EQ(m.connected(), c.callKept);
        EXPECT_EQ(m.inDataMode(), c.dataMode);
    }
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
