// A line cut at every byte of one exchange, each time followed by a clean
// run: in the end the database holds every transaction exactly once.
#include "tests/unit/sulmar/sulmarexchange.h"

#include <QMutexLocker>

namespace sulmartest {
namespace {

TEST_F(SulmarExchangeTest, CutAtEveryByteThenCleanRerun)
{
    // Identification and one record per round: the shortest exchange that
    // still stores something.
    Exec(R"(update "Terminal" set "Flags" = 1 where "TerminalId" = 5)");
    auto terminal = MakeTerminal();
    const TSulmarTerminal::TTimings clean = terminal->Timings;
    QList<qint64> expected;
    expected << AddDeviceTrans(*device).number;
    ASSERT_EQ(RunSync(*terminal), QString());
    ASSERT_TRUE(line->waitIdle());
    const qint64 total = line->bytesToDevice() + line->bytesFromDevice();
    ASSERT_EQ(total, 8 + 63 + 12 + 87);

    for (qint64 cut = 1; cut < total; ++cut) {
        {
            QMutexLocker guard(&bus.mutex());
            expected << AddDeviceTrans(*device).number;
        }
        NewLine();
        line->cutAfter(cut);
        // A cut run may only end by running out of time: keep that short.
        // Nothing is checked of it but what it leaves behind.
        terminal->Timings.SerialTimeout = 300;
        RunSync(*terminal);
        log.Lines.clear();
        // The clean run waits as long as the product does.
        terminal->Timings = clean;
        NewLine();
        ASSERT_EQ(RunSync(*terminal), QString()) << "cut after " << cut;
        ASSERT_EQ(log.With(QStringLiteral("error:")), QStringList()) << "cut after " << cut;
    }
    EXPECT_EQ(StoredNumbers(), expected);
    EXPECT_EQ(Scalar(R"(select count(distinct "TerminalTransNo") from "CardTransaction")").toInt(), expected.size());
}

}  // namespace
}  // namespace sulmartest
