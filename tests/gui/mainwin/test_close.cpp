#include "terminal/ui/UfmTermSync.h"
#include "terminal/channel.h"
#include "terminal/terminal.h"
#include "terminal/kivar/kivarterminal.h"
#include "terminal/syncrun.h"
#include "tests/gui/mainwin/mainwinfixture.h"
#include "tests/sim/pty/ptyline.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <iostream>

namespace {

using SyncWindowGuard = MainWinTest;

TEST_F(SyncWindowGuard, CloseIsRefusedWhileASynchronisationWindowExists)
{
    WriteData("devices.xml", "<devices/>");
    TfmMain &w = Start();
    w.show();
    // An automatic run's window is hidden; the refusal brings it up as a
    // manual one.
    TfmTermSync::Execute(true);
    ASSERT_TRUE(fmTermSync);
    TfmTermSync *window = fmTermSync;
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].kind, DialogService::Kind::Warning);
    EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("Выполняется синхронизация с терминалами.\n\r"
                                                        "Дождитесь завершения или прервите текущую операцию."));
    ASSERT_TRUE(WaitFor([&] { return fmTermSync == nullptr || fmTermSync->Step() == 3; }));
    ASSERT_EQ(fmTermSync, window);  // manual now: it stays after its run
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->AutoMode);

    window->close();
    ASSERT_TRUE(WaitNoSyncWindow());
    EXPECT_TRUE(w.close());
}

TEST_F(SyncWindowGuard, SettingsOkRecreatesDevicesOnlyOnceNoWindowExists)
{
    AddStation(101, QStringLiteral("Южная"));
    AddTerminal(1, 101, "sulmar", "10000");
    WriteData("config.ini", "[ports]\r\ncom3=/nonexistent/line\r\n[sync]\r\nenabled=0\r\n");
    WriteData("devices.xml", "<devices><terminals><items><item id=\"1\" conn=\"COM3\"/></items></terminals></devices>");
    TfmMain &w = Start();
    ASSERT_EQ(w.TerminalCount(), 1);
    TTerminal *before = w.Terminal(0);

    // The settings now name another port and switch automatic runs on.
    WriteData("devices.xml", "<devices><terminals><items><item id=\"1\" conn=\"COM4\"/></items></terminals></devices>");
    WriteData("config.ini", "[ports]\r\ncom4=/nonexistent/line\r\n[sync]\r\nenabled=1\r\nperiod=10\r\n");
    w.acSaveToTerminal->trigger();
    ASSERT_TRUE(fmTermSync);
    w.SettingsAccepted();
    w.SettingsAccepted();
    EXPECT_TRUE(w.DevicesRecreatePending());
    EXPECT_EQ(w.Terminal(0), before);
    EXPECT_EQ(w.tmAutoSync->Interval(), kNeverInterval);

    fmTermSync->close();
    // Made again once the window is gone, and an automatic run starts.
    ASSERT_TRUE(WaitFor([&] { return !w.DevicesRecreatePending(); }));
    EXPECT_EQ(w.TerminalCount(), 1);
    EXPECT_EQ(w.Terminal(0)->Channel->PortNo, 4);
    EXPECT_EQ(w.tmAutoSync->Interval(), 600000u);
    EXPECT_TRUE(fmTermSync);
    // Its terminal's line leads nowhere: the run fails and its window goes.
    ASSERT_TRUE(WaitNoSyncWindow());
    EXPECT_TRUE(w.tmAutoSync->Armed());
    EXPECT_TRUE(w.Terminal(0)->HasError());
}

// The program made to end (a termination signal) while its automatic run
// waits on a terminal that never answers: the run stops at once, its worker
// ends before any terminal, link, trace or the database goes, and nothing
// starts after it (no next attempt, no recreation of the devices).
class Silent : public sim::Device {
public:
    void received(const QByteArray &, sim::Link &) override {}
};

class EndDuringARun : public MainWinTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        MainWinTest::SetUp();
        // A read that is not woken waits this long: longer than the test.
        KivarTimings().SerialFirstChar = kLongSilenceMs;
        KivarTimings().ReadyDeadline = 2 * kLongSilenceMs;
    }
    void TearDown() override
    {
        MainWinTest::TearDown();
        line.reset();
        KivarTimings() = TKivarTimings();
    }
    static constexpr int kLongSilenceMs = 600000;
    Silent silent;
    std::unique_ptr<sim::PtyLine> line;
};

TEST_P(EndDuringARun, StopsTheWaitingExchangeBeforeTakingAnythingDown)
{
    const bool viaEndProgram = GetParam();
    AddStation(101, QStringLiteral("Южная"));
    AddTerminal(1, 101, QStringLiteral("kivar"), "20212", 3, "12345678", 3);
    // A line on which nobody ever speaks: the exchange waits for the
    // terminal's call.
    line = std::make_unique<sim::PtyLine>(silent);
    WriteData("config.ini",
              QStringLiteral("[custom]\r\ndebug=1\r\n[ports]\r\ncom3=%1\r\n[sync]\r\nenabled=1\r\nperiod=60\r\n")
                  .arg(line->slavePath()));
    WriteData("devices.xml", "<devices><terminals><items><item id=\"1\" conn=\"COM3\"/></items></terminals></devices>");
    TfmMain &w = Start();
    ASSERT_EQ(w.TerminalCount(), 1);
    ASSERT_TRUE(fmTermSync);
    ASSERT_TRUE(WaitFor([&] { return w.Terminal(0)->GetState() == TTerminal::StateRunning; }));
    // In its first read by now, on any machine.
    QThread::msleep(300);
    ASSERT_EQ(TSyncThread::Running(), 1);

    QElapsedTimer clock;
    clock.start();
    if (viaEndProgram) w.EndProgram();
    window_.reset();
    // Nothing was left behind to touch what went.
    EXPECT_EQ(TSyncThread::Running(), 0);
    EXPECT_EQ(fmTermSync, nullptr);
    // Woken, not timed out: the read it was in lasts ten minutes.
    EXPECT_LT(clock.elapsed(), kLongSilenceMs / 2);
    std::cout << "the window was gone " << clock.elapsed() << " ms after the end was asked for\n";
    QFile trace(data_ + QStringLiteral("logs/port3.log"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    // The link's own last lines: it was closed after the run, not under it.
    EXPECT_TRUE(trace.readAll().trimmed().endsWith(QByteArray(30, '*')));
}

INSTANTIATE_TEST_SUITE_P(Ways, EndDuringARun, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "EndProgram" : "Destruction"); });

}  // namespace
