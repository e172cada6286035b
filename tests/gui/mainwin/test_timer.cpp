#include "shell/autosynctimer.h"
#include "terminal/ui/UfmTermSync.h"
#include "tests/gui/mainwin/mainwinfixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <climits>

namespace {

// Lets the clock move on by at least ms, without asserting anything about time.
void LetTimePass(int ms)
{
    QElapsedTimer t;
    t.start();
    while (!t.hasExpired(ms)) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(AutoSyncTimer, SwitchingOnAgainKeepsThePeriodSettingTheIntervalRestartsIt)
{
    TAutoSyncTimer timer;
    timer.SetInterval(3600000);
    EXPECT_FALSE(timer.Armed());  // off
    timer.SetEnabled(true);
    ASSERT_TRUE(timer.Armed());
    const qint64 first = timer.RemainingTime();
    LetTimePass(200);
    timer.SetEnabled(true);
    const qint64 later = timer.RemainingTime();
    EXPECT_LT(later, first);
    timer.SetInterval(3600000);
    EXPECT_GT(timer.RemainingTime(), later);
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Armed());
    EXPECT_EQ(timer.RemainingTime(), -1);
}

TEST(AutoSyncTimer, ZeroAndNeverDoNotTick)
{
    TAutoSyncTimer timer;
    QSignalSpy ticks(&timer, &TAutoSyncTimer::Timer);
    timer.SetEnabled(true);
    for (uint32_t interval : {0u, kNeverInterval}) {
        timer.SetInterval(interval);
        EXPECT_FALSE(timer.Armed()) << interval;
        // A Qt timer of 0 ms would have fired many times meanwhile.
        LetTimePass(20);
    }
    EXPECT_EQ(ticks.count(), 0);
}

TEST(AutoSyncTimer, TicksEveryPeriodAndReachesBeyondAQtTimersRange)
{
    TAutoSyncTimer timer;
    QSignalSpy ticks(&timer, &TAutoSyncTimer::Timer);
    timer.SetInterval(10);
    timer.SetEnabled(true);
    ASSERT_TRUE(ticks.wait(60000));
    ASSERT_TRUE(ticks.count() >= 2 || ticks.wait(60000));
    EXPECT_TRUE(timer.Armed());

    // About 49 days: longer than one Qt timer period may be.
    timer.SetInterval(kNeverInterval - 1);
    EXPECT_TRUE(timer.Armed());
    EXPECT_GT(timer.RemainingTime(), qint64(INT_MAX));
}

using AutoSyncPeriod = MainWinTest;

// The timer is off while any synchronisation window exists, a tick then
// changes nothing, and the next period counts from the window's end.
TEST_F(AutoSyncPeriod, CountsFromTheEndOfTheRun)
{
    WriteData("config.ini", "[sync]\r\nenabled=1\r\nperiod=60\r\n");
    WriteData("devices.xml", "<devices><terminals><items/></terminals><cardreader enabled=\"0\"/></devices>");
    TfmMain &w = Start();
    ASSERT_TRUE(WaitNoSyncWindow());
    ASSERT_TRUE(w.tmAutoSync->Armed());

    // A manual window: the timer goes off and stays off.
    w.acSaveToTerminal->trigger();
    ASSERT_TRUE(fmTermSync);
    TfmTermSync *window = fmTermSync;
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(w.tmAutoSync->Armed());
    w.tmAutoSyncTimer();
    EXPECT_EQ(fmTermSync, window);
    EXPECT_FALSE(window->AutoMode);
    EXPECT_FALSE(w.tmAutoSync->Armed());

    // Long enough that what was left of the old period shows.
    LetTimePass(2000);
    window->close();
    ASSERT_TRUE(WaitNoSyncWindow());
    ASSERT_TRUE(w.tmAutoSync->Armed());
    // A whole period from now, not what was left of the one before.
    EXPECT_GT(w.tmAutoSync->RemainingTime(), 3600000 - 1000);
}

}  // namespace
