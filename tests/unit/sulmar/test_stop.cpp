// A terminal that falls silent in the middle of an exchange, its answer
// waited for far longer than any test runs: a cancel or the program's end
// (an abort) wakes the wait at once; what was read before is stored, the
// run is no failure, and the next run stores the rest, each record once.
#include "tests/unit/sulmar/sulmarexchange.h"

#include "tests/support/heldrequest.h"
#include "tests/support/stationseed.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <iostream>

namespace sulmartest {
namespace {

constexpr unsigned kLongSilenceMs = 600000;

struct StopCase {
    const char *name;
    bool abort;          // the program ends: the finishing step must not wait either
    const char *told;    // the run's one line for the stop
    const char *stored;  // its stored result
};
void PrintTo(const StopCase &c, std::ostream *os) { *os << c.name; }

class Stop : public SulmarExchangeTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(Stop, WakesASilentLineAndStoresWhatCameOnce)
{
    Exec(R"(update "Terminal" set "Flags" = 1 where "TerminalId" = 5)");
    {
        QMutexLocker guard(&bus.mutex());
        for (int i = 0; i < 9; ++i) AddDeviceTrans(*device);
        // The identification and two batches of three, then nothing more.
        device->faults.clean = 3;
        device->faults.silent = -1;
    }
    auto terminal = MakeTerminal();
    terminal->Timings.SerialTimeout = kLongSilenceMs;
    QElapsedTimer sinceStop;
    bool stopped = false;
    const QString escaped = RunSync(*terminal, false, [&] {
        if (stopped) return;
        QMutexLocker guard(&bus.mutex());
        if (device->requests.size() < 4) return;
        guard.unlock();
        stopped = true;
        sinceStop.start();
        if (GetParam().abort)
            terminal->Abort();
        else
            terminal->Cancel();
    });
    const qint64 tookMs = sinceStop.elapsed();
    EXPECT_EQ(escaped, QString());
    ASSERT_TRUE(stopped);
    // Woken: the wait it was in is ten minutes long.
    EXPECT_LT(tookMs, qint64(kLongSilenceMs) / 2);
    std::cout << "the exchange ended " << tookMs << " ms after it was stopped\n";
    EXPECT_EQ(log.Errors(), QStringList());
    EXPECT_EQ(log.With(QStringLiteral("warning:")), QStringList{QString::fromUtf8(GetParam().told)});
    EXPECT_EQ(StoredNumbers(), (QList<qint64>{1, 2, 3, 4, 5, 6}));
    // A cancelled run is recorded as a run without failure; one the
    // program's end stopped, as ended.
    EXPECT_EQ(Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString(),
              QString::fromUtf8(GetParam().stored));

    // The next run, on a link of the next program or after the cancel,
    // brings the rest.
    {
        QMutexLocker guard(&bus.mutex());
        device->faults = sim::SulmarFaults{};
    }
    if (GetParam().abort) channel = std::make_unique<TComPortChannel>(kPortNo);
    log.Lines.clear();
    auto next = MakeTerminal();
    EXPECT_EQ(RunSync(*next), QString());
    EXPECT_EQ(log.Errors(), QStringList());
    EXPECT_EQ(StoredNumbers(), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

INSTANTIATE_TEST_SUITE_P(Ways, Stop,
                         ::testing::Values(StopCase{"Cancel", false, "Прервано пользователем", "OK"},
                                           StopCase{"Abort", true, "Прервано", "Прервано"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The program's end at any request of a whole exchange (the identification,
// the clock, transactions, a gauge, the lists): the request it wakes is the
// end's, never the device's silence. The run says «Прервано» once and is
// stored as ended (or as the list it cut), never as a time-out.
TEST_F(SulmarExchangeTest, TheProgramsEndAtAnyRequestIsToldAndStoredAsAnEnd)
{
    testsupport::SeedAllowedCards(*database, kTerminalId, 13);
    testsupport::SeedVehicles(*database, 8);
    const auto addTransactions = [this] {
        QMutexLocker guard(&bus.mutex());
        for (int i = 0; i < 4; ++i) AddDeviceTrans(*device);
        device->clockOffset = 100;  // set at every run
    };
    const auto requests = [this] {
        QMutexLocker guard(&bus.mutex());
        return int(device->requests.size());
    };
    addTransactions();
    int perRun = requests();
    {
        auto terminal = MakeTerminal();
        ASSERT_EQ(RunSync(*terminal, true), QString());
        ASSERT_EQ(log.Errors(), QStringList());
    }
    perRun = requests() - perRun;
    ASSERT_GT(perRun, 10);

    const QString cardsCut = QStringLiteral(
        "Список карт терминала «Колонка 1» записан не полностью: выполните синхронизацию с записью справочников");
    const QString autosCut = QStringLiteral(
        "Справочник автомобилей терминала «Колонка 1» записан не полностью: выполните синхронизацию с записью "
        "справочников");
    const int moments = testsupport::MomentsToTry(3);
    for (int m = 0; m < moments; ++m) {
        addTransactions();
        const int at = 1 + int(QRandomGenerator::global()->bounded(perRun));
        SCOPED_TRACE(testing::Message() << "ended at request " << at << " of " << perRun);
        const int target = requests() + at;
        testsupport::HeldRequest held;
        testsupport::AtRequest([this](std::function<void()> hook) { bus.onNextRequest(std::move(hook)); },
                               [&requests, target] { return requests() >= target; }, [&held] { held.hold(); });
        log.Lines.clear();
        auto terminal = MakeTerminal();
        bool ended = false;
        const QString escaped = testsupport::RunActingAt(
            *terminal, true, held, [&] { terminal->Abort(); }, ended);
        terminal.reset();
        EXPECT_EQ(escaped, QString());
        ASSERT_TRUE(ended);
        EXPECT_EQ(log.With(QStringLiteral("warning:")), QStringList{QStringLiteral("Прервано")});
        for (const QString &error : log.Errors())
            EXPECT_TRUE(error == cardsCut || error == autosCut) << error.toStdString();
        const QString stored = Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString();
        EXPECT_TRUE(stored == QStringLiteral("Прервано") || stored == cardsCut) << stored.toStdString();

        // The next program, on a line of its own, writes the lists whole.
        NewLine();
        channel = std::make_unique<TComPortChannel>(kPortNo);
        log.Lines.clear();
        auto next = MakeTerminal();
        EXPECT_EQ(RunSync(*next, true), QString());
        EXPECT_EQ(log.Errors(), QStringList());
    }
    std::cout << moments << " ends, each at a random request of a whole exchange\n";
}

}  // namespace
}  // namespace sulmartest
