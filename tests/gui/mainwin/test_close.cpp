#include "terminal/ui/UfmTermSync.h"
#include "terminal/channel.h"
#include "terminal/terminal.h"
#include "tests/gui/mainwin/mainwinfixture.h"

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

}  // namespace
