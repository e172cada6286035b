// The exchange run through the simulated GSM modem: balance query, dial,
// hang-up, and the reset after a failed exchange.

#include "tests/unit/terminal/exchangefixture.h"

#include "platform/xml/xmltree.h"
#include "terminal/channel.h"
#include "tests/sim/modem/modem.h"
#include "tests/support/exchangerun.h"
#include "tests/support/waitfor.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace testterm;

namespace {

const QString kNumber = QStringLiteral("5551234");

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
        modem.addDevice(kNumber, device);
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
    EXPECT_EQ(modem.hangUps(), 1);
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
    EXPECT_EQ(modem.hangUps(), 1);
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
    EXPECT_EQ(modem.hangUps(), 0);
    EXPECT_EQ(modem.resets(), 0);
    // No reset was sent, so the next exchange waits for nothing.
    EXPECT_EQ(ModemResetTick.load(), 0);
}

// The program ends in the middle of a call: it has no time for the escape
// and the hang-up command, but the line's close drops DTR, on which the
// modem hangs up; the next program's dial goes through at once.
TEST_F(ModemExchangeTest, TheProgramsEndDuringACallHangsItUp)
{
    device.Journal << Trans(1) << Trans(2) << Trans(3);
    std::atomic<bool> asked{false}, ended{false};
    device.BeforeRecord = [&](int index) {
        if (index != 1) return;
        asked = true;
        while (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    {
        auto t = MakeModemTerminal();
        const QString escaped = RunSyncInWorker(*t, false, [&] {
            if (!asked || ended) return;
            t->Abort();
            ended = true;
        });
        ended = true;
        EXPECT_EQ(escaped, QString());
    }
    EXPECT_EQ(modem.dialled().size(), 1);
    EXPECT_TRUE(testsupport::WaitFor([&] { return !modem.connected(); }, 10000));
    EXPECT_FALSE(modem.inDataMode());

    // The next program, on a link of its own.
    device.BeforeRecord = nullptr;
    channel = MakeChannel();
    log.Lines.clear();
    auto next = MakeModemTerminal();
    RunSync(*next);
    EXPECT_EQ(log.Errors(), QStringList());
    EXPECT_EQ(modem.dialled().size(), 2);
    EXPECT_EQ(StoredNumbers(), (QList<int>{1, 2, 3}));
}

TEST_F(ModemExchangeTest, TerminalWithoutModemEntryDialsQuestionMarks)
{
    auto t = MakeTerminal();
    EXPECT_EQ(t->Tel, QStringLiteral("???"));
    RunSync(*t);
    EXPECT_EQ(modem.dialled(), QStringList{QStringLiteral("???")});
    EXPECT_EQ(log.Errors().size(), 1);
}
