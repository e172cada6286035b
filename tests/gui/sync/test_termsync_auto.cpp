// Automatic runs: hidden, every active terminal, transactions only, no right
// checked, the window closes itself; the timer link around the window.

#include "tests/gui/sync/syncfixture.h"

#include <QPushButton>

namespace synctest {
namespace {

TEST_F(SyncTest, AutomaticRunReadsEveryActiveTerminalHiddenAndClosesItself)
{
    LogIn(0);  // no right at all
    for (int id : {1, 2, 3, 4}) Device(id).SetJournal({1, 2});
    TfmTermSync::Execute(true);
    ASSERT_NE(fmTermSync, nullptr);
    EXPECT_EQ(hostCalls, QStringList{QStringLiteral("off")});

    bool everShown = false;
    ASSERT_TRUE(WaitFor([&] {
        everShown = everShown || (fmTermSync && fmTermSync->isVisible());
        return fmTermSync == nullptr;
    }));
    EXPECT_FALSE(everShown);

    EXPECT_EQ(Stored(1), (QList<int>{1, 2}));
    EXPECT_EQ(Stored(2), (QList<int>{1, 2}));
    EXPECT_EQ(Stored(3), (QList<int>{1, 2}));
    EXPECT_TRUE(Device(4).Requests().isEmpty());  // not active
    // The first terminal's flags ask for both lists; an automatic run only reads.
    for (const QString &r : Device(1).Requests())
        EXPECT_FALSE(r.startsWith(QStringLiteral("C;")) || r.startsWith(QStringLiteral("A;"))) << r.toStdString();
    EXPECT_EQ(TestDevice::MaxOpen, 1);
    EXPECT_EQ(hostCalls, kWholeLife);
    EXPECT_EQ(refreshed, 0);
}

TEST_F(SyncTest, AutomaticRunWithoutActiveTerminalEndsAtOnceAndLeavesTheTimerOn)
{
    for (auto &t : terminals) t->Flags = 0;
    TfmTermSync::Execute(true);
    ASSERT_TRUE(WaitFor([] { return fmTermSync == nullptr; }));
    EXPECT_EQ(hostCalls, kWholeLife);
    EXPECT_EQ(refreshed, 0);
}

TEST_F(SyncTest, ManualCallDuringAnAutomaticRunShowsItAndKeepsItOpen)
{
    LogIn(0);
    Device(1).SetJournal({1});
    Device(1).HoldAt(0);
    TfmTermSync::Execute(true);
    ASSERT_TRUE(WaitFor([this] { return Device(1).Holding(); }));
    TfmTermSync *window = fmTermSync;

    // A timer tick while the window exists only switches the timer off.
    TfmTermSync::Execute(true);
    EXPECT_EQ(fmTermSync, window);
    EXPECT_FALSE(window->isVisible());

    // The main window's close refusal brings the window up.
    TfmTermSync::Execute(false);
    EXPECT_EQ(fmTermSync, window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(hostCalls, (QStringList{QStringLiteral("off"), QStringLiteral("off"), QStringLiteral("off")}));

    Device(1).Release();
    ASSERT_TRUE(WaitRunOver());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(fmTermSync, window);  // stays open at the end now
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Stored(1), QList<int>{1});
    EXPECT_EQ(Stored(3), QList<int>{});  // journal empty, still exchanged
    EXPECT_EQ(Device(3).Requests().count(QStringLiteral("FIN")), 1);

    // This user may not start a run of their own from it.
    Button("btn1")->click();
    EXPECT_FALSE(Button("btn2")->isEnabled());
    Button("btn2")->click();
    EXPECT_EQ(fmTermSync->Step(), 3);
    EXPECT_EQ(Device(1).Requests().count(QStringLiteral("ID")), 1);

    fmTermSync->close();
    ASSERT_TRUE(WaitFor([] { return fmTermSync == nullptr; }));
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(hostCalls, (QStringList{QStringLiteral("off"), QStringLiteral("off"), QStringLiteral("off"),
                                      QStringLiteral("on"), QStringLiteral("gone")}));
}

}  // namespace
}  // namespace synctest
