// The exchange run through the simulated GSM modem: the set-up, balance
// query, dial, hang-up, the reset after a failed exchange, a call found up
// at the start, and the program's end during a call.

#include "tests/unit/terminal/exchangefixture.h"

#include "platform/xml/xmltree.h"
#include "terminal/channel.h"
#include "tests/sim/modem/modem.h"
#include "tests/support/exchangerun.h"
#include "tests/support/waitfor.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace testterm;

namespace {

const QString kNumber = QStringLiteral("5551234");
// A far end that never answers.
const QString kSilentNumber = QStringLiteral("5550000");

class Silent : public sim::Device {
public:
    void received(const QByteArray &, sim::Link &) override {}
};

class ModemExchangeTest : public ExchangeTest {
protected:
    void SetUp() override
    {
        saved = ModemTimings();
        TModemTimings &w = ModemTimings();
        // A modem without a call answers "+++" and ATH0 with no OK: those
        // waits run out in full, so they are short here.
        w.ResetSettle = 300;
        w.BalanceWait = 1000;
        w.DialWait = 3000;
        w.EscapeWait = 400;
        w.EscapeRetryPause = 50;
        w.AfterEscapePause = 50;
        w.HangUpWait = 400;
        w.ResetWait = 1000;
        w.SetUpWait = 500;
        w.EscapeGuard = 100;  // the simulated modem's is 50
        w.EndHangUpLimit = 1500;
        modem.addDevice(kNumber, device);
        modem.addDevice(kSilentNumber, silent);
        ExchangeTest::SetUp();
    }
    void TearDown() override
    {
        ExchangeTest::TearDown();
        ModemTimings() = saved;
    }

    sim::Device &LineDevice() override { return modem; }
    std::unique_ptr<TComPortChannel> MakeChannel() override
    {
        modemXml.loadFromBytes(QByteArray(R"(<modem conn="COM7"><com baudrate="115200"/></modem>)"));
        return std::make_unique<TModemChannel>(modemXml.root());
    }
    std::unique_ptr<TTestTerminal> MakeModemTerminal()
    {
        return MakeTerminal(QStringLiteral(R"(<terminal><modem tel="%1"/></terminal>)").arg(kNumber));
    }
    QString Status() { return Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString(); }
    TModemChannel &Modem() { return static_cast<TModemChannel &>(*channel); }

    // Runs an exchange of three transactions and stops it as the program's
    // end does, while the terminal is asked for the second; returns when the
    // worker is over.
    void EndDuringTheCall(TTerminal &t)
    {
        // Shared with the line's thread, which may still ask after this
        // returns (a request the terminal repeated while it waited).
        struct Moment {
            std::atomic<bool> asked{false}, ended{false};
        };
        const auto moment = std::make_shared<Moment>();
        device.BeforeRecord = [moment](int index) {
            if (index != 1) return;
            moment->asked = true;
            while (!moment->ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        const QString escaped = RunSyncInWorker(t, false, [&] {
            if (!moment->asked || moment->ended) return;
            t.Abort();
            moment->ended = true;
        });
        moment->ended = true;
        // Not while the line's thread may be in it.
        EXPECT_TRUE(line->waitIdle());
        device.BeforeRecord = nullptr;
        EXPECT_EQ(escaped, QString());
    }

    // RunSync, and then the wait for the modem to see the line's close,
    // which reaches it on the line's own thread.
    void RunSyncToTheClose(TTerminal &t)
    {
        const int falls = modem.dtrFalls();
        RunSync(t);
        EXPECT_TRUE(testsupport::WaitFor([&] { return modem.dtrFalls() > falls; }, 10000));
    }

    Silent silent;
    sim::Modem modem;
    XmlDocument modemXml;
    TModemTimings saved;
};

}  // namespace

TEST_F(ModemExchangeTest, QueriesBalanceDialsExchangesAndHangsUp)
{
    modem.setBalanceText(QStringLiteral("Баланс 120.50 грн"));
    static_cast<TModemChannel *>(channel.get())->Cusd = QStringLiteral("*111#");
    device.Journal << Trans(1) << Trans(2);
    auto t = MakeModemTerminal();
    EXPECT_EQ(t->Tel, kNumber);
    RunSync(*t);

    EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join('|').toStdString();
    EXPECT_TRUE(log.Lines.contains(QStringLiteral("warning:Баланс 120.50 грн")));
    EXPECT_TRUE(log.Lines.contains(QStringLiteral("info:-дозвон на номер 5551234")));
    EXPECT_EQ(modem.balanceQueries(), 1);
    EXPECT_EQ(modem.dialled(), QStringList{kNumber});
    EXPECT_EQ(StoredNumbers(), (QList<int>{1, 2}));
    EXPECT_EQ(Status(), QStringLiteral("OK"));
    EXPECT_EQ(modem.hangUps(), 2);  // the set-up's and the exchange's
    EXPECT_FALSE(modem.connected());
    EXPECT_EQ(modem.resets(), 0);
    EXPECT_EQ(ModemResetTick.load(), 0);
    EXPECT_FALSE(channel->IsOpen());
}

TEST_F(ModemExchangeTest, ExchangeErrorHangsUpResetsAndTheNextRunWaitsItOut)
{
    device.Serial = QStringLiteral("99999");
    device.Journal << Trans(1);
    auto t = MakeModemTerminal();
    RunSync(*t);
    EXPECT_EQ(Status(), QStringLiteral("Неверный серийный номер 99999"));
    EXPECT_EQ(modem.hangUps(), 2);  // the set-up's and the exchange's
    EXPECT_EQ(modem.resets(), 1);
    EXPECT_NE(ModemResetTick.load(), 0);

    // The settle time after the reset is waited out before the next run.
    device.Serial = QStringLiteral("12345");
    log.Lines.clear();
    RunSync(*t);
    EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join('|').toStdString();
    EXPECT_EQ(Status(), QStringLiteral("OK"));
    EXPECT_EQ(StoredNumbers(), (QList<int>{1}));
    EXPECT_EQ(modem.resets(), 1);
    EXPECT_EQ(modem.dialled().size(), 2);
}

TEST_F(ModemExchangeTest, FailedDialIsRecordedAndTheModemReset)
{
    modem.setFault(sim::Modem::Fault::NoCarrier);
    auto t = MakeModemTerminal();
    RunSync(*t);
    EXPECT_EQ(log.Errors(), QStringList{QStringLiteral("NO CARRIER")});
    EXPECT_EQ(Status(), QStringLiteral("NO CARRIER"));
    EXPECT_FALSE(log.Begun().contains(QStringLiteral("Чтение транзакций")));
    EXPECT_EQ(modem.resets(), 1);
    EXPECT_FALSE(channel->IsOpen());
}

TEST_F(ModemExchangeTest, CutLineLeavesTheResultAndTheModemAlone)
{
    Exec(R"(update "Terminal" set "SyncStatus" = 'previous' where "TerminalId" = 5)");
    device.Journal << Trans(1) << Trans(2) << Trans(3);
    // The line itself, not the fixture's pointer to it, which the
    // fixture's tear-down clears while the line's thread may still run.
    device.BeforeRecord = [line = line.get()](int index) {
        if (index == 1) line->cutAfter(0);
    };
    auto t = MakeModemTerminal();
    RunSync(*t);
    EXPECT_EQ(log.Errors().size(), 1);
    EXPECT_EQ(Status(), QStringLiteral("previous"));
    EXPECT_EQ(StoredNumbers(), (QList<int>{1}));
    EXPECT_EQ(modem.hangUps(), 1);  // the set-up's only
    EXPECT_EQ(modem.resets(), 0);
    // No reset was sent, so the next exchange waits for nothing.
    EXPECT_EQ(ModemResetTick.load(), 0);
}

// The set-up tells the modem to hang up when DTR falls, so that a kill
// still ends the call; a modem that knows no AT&D is dialled all the same.
TEST_F(ModemExchangeTest, TheSetUpAsksTheModemToHangUpWhenDtrFalls)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "AT&D refused" : "AT&D taken");
        modem.setDtrMode(0);
        modem.refuseDtrMode(refused);
        log.Lines.clear();
        const int commands = int(modem.commands().size()), escapes = modem.escapes();
        device.Journal = {Trans(1)};
        auto t = MakeModemTerminal();
        RunSyncToTheClose(*t);
        EXPECT_EQ(log.Errors(), QStringList());
        EXPECT_EQ(modem.commands().mid(commands),
                  (QStringList{QStringLiteral("AT&D2"), QStringLiteral("ATH0"), QStringLiteral("ATD") + kNumber,
                               QStringLiteral("ATH0")}));
        EXPECT_EQ(modem.dtrMode(), refused ? 0 : 2);
        EXPECT_EQ(modem.escapes() - escapes, 1);
        EXPECT_EQ(modem.resets(), 0);
        EXPECT_FALSE(modem.connected());
    }
    EXPECT_EQ(StoredNumbers(), (QList<int>{1}));
}

// A program ended earlier left the modem in its call: the set-up's command
// goes to the far end as data, or, escaped, the modem answers it with the
// call still up: the start hangs that call up and dials, without a reset
// and without the dial's time-out.
TEST_F(ModemExchangeTest, AStartThatFindsACallUpHangsItUpAndDials)
{
    struct Case {
        const char *name;
        QString leftTo;
        bool escaped;
        int escapes;  // the left call's and the exchange's
    };
    const Case cases[] = {
        {"the far end answers the set-up as data", kNumber, false, 2},
        {"the far end is silent", kSilentNumber, false, 2},
        {"escaped to command mode", kSilentNumber, true, 1},
    };
    int stored = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        modem.startCall(c.leftTo, c.escaped);
        ASSERT_TRUE(modem.connected());
        const int escapes = modem.escapes(), hangUps = modem.hangUps(), connects = modem.connects();
        log.Lines.clear();
        device.Journal << Trans(uint32_t(++stored));
        auto t = MakeModemTerminal();
        RunSyncToTheClose(*t);
        EXPECT_EQ(log.Errors(), QStringList());
        EXPECT_EQ(Status(), QStringLiteral("OK"));
        // The left call's hang-up, then the exchange's own.
        EXPECT_EQ(modem.escapes() - escapes, c.escapes);
        EXPECT_EQ(modem.hangUps() - hangUps, 2);
        EXPECT_EQ(modem.connects() - connects, 1);
        EXPECT_EQ(modem.resets(), 0);
        EXPECT_EQ(ModemResetTick.load(), 0);
        EXPECT_FALSE(modem.connected());
    }
    EXPECT_EQ(StoredNumbers(), (QList<int>{1, 2, 3}));
}

// The program's end in the middle of a call: the exchange stops at once
// and leaves the call, with its line open, to the devices' end, which sends
// the escape and ATH0 and then closes the line, whatever the modem does
// with DTR. The next program connects at once.
TEST_F(ModemExchangeTest, TheProgramsEndHangsTheCallUpWhateverTheModemDoesWithDtr)
{
    int next = 0;
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "AT&D refused" : "AT&D taken");
        modem.setDtrMode(0);
        modem.refuseDtrMode(refused);
        channel = MakeChannel();
        device.Journal.clear();
        for (int i = 1; i <= 3; ++i) device.Journal << Trans(uint32_t(next + i));
        const int escapes = modem.escapes(), hangUps = modem.hangUps(), falls = modem.dtrFalls();
        {
            auto t = MakeModemTerminal();
            EndDuringTheCall(*t);
        }
        // Stopped, the call still up for the end's own hang-up.
        EXPECT_TRUE(channel->IsOpen());
        EXPECT_TRUE(Modem().CallLeftForEnd());
        EXPECT_TRUE(modem.inDataMode());
        EXPECT_EQ(modem.dtrFalls(), falls);

        Modem().EndCall();
        EXPECT_FALSE(channel->IsOpen());
        // The close reaches the modem on the line's own thread; the next
        // program's count starts after it.
        EXPECT_TRUE(testsupport::WaitFor([&] { return modem.dtrFalls() > falls; }, 10000));
        EXPECT_EQ(modem.escapes() - escapes, 1);
        EXPECT_EQ(modem.hangUps() - hangUps, 2);  // the set-up's and the end's
        EXPECT_FALSE(modem.connected());
        EXPECT_EQ(modem.resets(), 0);

        // The next program, on a link of its own.
        channel = MakeChannel();
        log.Lines.clear();
        auto t = MakeModemTerminal();
        RunSyncToTheClose(*t);
        EXPECT_EQ(log.Errors(), QStringList());
        next = int(device.Journal.size()) + next;
        QList<int> all;
        for (int no = 1; no <= next; ++no) all << no;
        EXPECT_EQ(StoredNumbers(), all);
        EXPECT_EQ(modem.resets(), 0);
    }
}

// The end's hang-up keeps to its limit when the modem stops answering:
// the line closes in time, and DTR, which the set-up made the modem obey,
// ends the call.
TEST_F(ModemExchangeTest, TheEndsHangUpKeepsToItsLimitWithASilentModem)
{
    device.Journal << Trans(1) << Trans(2) << Trans(3);
    {
        auto t = MakeModemTerminal();
        EndDuringTheCall(*t);
    }
    ASSERT_TRUE(Modem().CallLeftForEnd());
    // Waits that alone would outlast the limit.
    ModemTimings().EscapeWait = ModemTimings().HangUpWait = 5000;
    line->silence(true);
    QElapsedTimer clock;
    clock.start();
    Modem().EndCall();
    // From the end's call on: the limit runs from the abort, earlier still.
    EXPECT_LE(clock.elapsed(), ModemTimings().EndHangUpLimit + 500);
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_TRUE(testsupport::WaitFor([&] { return !modem.connected(); }, 10000));
}

// A kill or a crash sends nothing: the port's close, which drops DTR, ends
// the call because the set-up asked for it.
TEST_F(ModemExchangeTest, AKilledProgramsCallEndsWithDtr)
{
    device.Journal << Trans(1) << Trans(2) << Trans(3);
    const int falls = modem.dtrFalls();
    {
        auto t = MakeModemTerminal();
        EndDuringTheCall(*t);
    }
    ASSERT_TRUE(modem.inDataMode());
    const int hangUps = modem.hangUps();
    channel.reset();  // the port closed as the system closes a killed program's
    ASSERT_TRUE(testsupport::WaitFor([&] { return modem.dtrFalls() > falls; }, 10000));
    EXPECT_FALSE(modem.connected());
    EXPECT_EQ(modem.hangUps(), hangUps);
    EXPECT_EQ(modem.escapes(), 0);
}

TEST_F(ModemExchangeTest, TerminalWithoutModemEntryDialsQuestionMarks)
{
    auto t = MakeTerminal();
    EXPECT_EQ(t->Tel, QStringLiteral("???"));
    RunSync(*t);
    EXPECT_EQ(modem.dialled(), QStringList{QStringLiteral("???")});
    EXPECT_EQ(log.Errors().size(), 1);
}
