// The device's card list is cleared and then filled block by block: the
// operator's cancel between the two must not leave it half full. The
// write runs to its end and the run stops after it; a write cut all the
// same (the program's end, the line) is marked on the terminal's row and
// told by every run until a whole list is written.

#include "tests/unit/sulmar/sulmarexchange.h"

#include "terminal/sulmar/modbus.h"
#include "tests/support/heldrequest.h"
#include "tests/support/stationseed.h"

#include <QMutexLocker>
#include <QRandomGenerator>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>

namespace sulmartest {
namespace {

constexpr int kCards = 61;

class WholeLists : public SulmarExchangeTest {
protected:
    void SetUp() override
    {
        SulmarExchangeTest::SetUp();
        // Cards only: the vehicle list would need its own moments.
        Exec(R"(update "Terminal" set "Flags" = 7 where "TerminalId" = 5)");
        testsupport::SeedAllowedCards(*database, kTerminalId, kCards);
    }

    // The list's requests the device has had: its clear and its blocks.
    int ListRequests()
    {
        QMutexLocker guard(&bus.mutex());
        int n = 0;
        for (const QByteArray &f : device->requests)
            n += f.size() > 2 && uint8_t(f[1]) == modbus::kUser &&
                 (uint8_t(f[2]) == modbus::kClearCards || uint8_t(f[2]) == modbus::kAppendCards);
        return n;
    }

    // Holds the device's answer to the `at`-th request of the list from now
    // on (1: its clear).
    void HoldAt(int at, testsupport::HeldRequest &held)
    {
        const int target = ListRequests() + at;
        auto hook = std::make_shared<std::function<void()>>();
        *hook = [this, target, &held, hook] {
            if (ListRequests() >= target)
                held.hold();
            else
                bus.onNextRequest(*hook);
        };
        bus.onNextRequest(*hook);
    }

    void ExpectWholeList(const char *when)
    {
        QMutexLocker guard(&bus.mutex());
        // The seeded card without limits and the list's cards with theirs.
        ASSERT_EQ(device->cards.size(), kCards + 1) << when;
        QList<int32_t> volumes, expected;
        for (const sim::SulmarCard &card : device->cards)
            for (const sim::SulmarLimit &l : card.limits) volumes << l.volume;
        for (int i = 0; i < kCards; ++i) expected << (100 + i) * 100;
        std::sort(volumes.begin(), volumes.end());
        EXPECT_EQ(volumes, expected) << when;
    }

    int CutMark() { return Scalar(R"(select "CutLists" from "Terminal" where "TerminalId" = 5)").toInt(); }

    static QString CutText()
    {
        return QStringLiteral(
            "Список карт терминала «Колонка 1» записан не полностью: "
            "выполните синхронизацию с записью справочников");
    }
};

TEST_F(WholeLists, ACancelAtAnyMomentOfTheWriteLeavesTheWholeList)
{
    {
        auto terminal = MakeTerminal();
        ASSERT_EQ(RunSync(*terminal, true), QString());
    }
    ASSERT_EQ(log.Errors(), QStringList());
    ExpectWholeList("a run without a cancel");
    const int perList = ListRequests();
    ASSERT_GT(perList, 5);

    const int moments = testsupport::MomentsToTry(3);
    for (int m = 0; m < moments; ++m) {
        const int at = 1 + int(QRandomGenerator::global()->bounded(perList));
        SCOPED_TRACE(testing::Message() << "cancelled at request " << at << " of " << perList << " of the list");
        log.Lines.clear();
        testsupport::HeldRequest held;
        HoldAt(at, held);
        auto terminal = MakeTerminal();
        bool cancelled = false;
        const QString escaped = testsupport::RunActingAt(
            *terminal, true, held, [&] { terminal->Cancel(); }, cancelled);
        EXPECT_EQ(escaped, QString());
        ASSERT_TRUE(cancelled);
        EXPECT_EQ(log.Errors(), QStringList());
        EXPECT_TRUE(log.With(QStringLiteral("warning:")).contains(QStringLiteral("Прервано пользователем")));
        ExpectWholeList("after the cancel");
        EXPECT_EQ(Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString(),
                  QStringLiteral("OK"));
        EXPECT_EQ(CutMark(), 0);
    }
    std::cout << moments << " cancels, each at a random request of the card list\n";
}

struct CutWay {
    const char *name;
    bool lineCut;  // else the program's end (an abort)
};
void PrintTo(const CutWay &w, std::ostream *os) { *os << w.name; }

class SulmarCutList : public WholeLists, public ::testing::WithParamInterface<CutWay> {};

TEST_P(SulmarCutList, IsToldByEveryRunAndOnTheIndicatorUntilAWholeWrite)
{
    // The clear has gone: the device holds part of the list or none of it.
    const int at = 2 + int(QRandomGenerator::global()->bounded(10));
    SCOPED_TRACE(testing::Message() << "cut at request " << at << " of the list");
    testsupport::HeldRequest held;
    HoldAt(at, held);
    {
        auto terminal = MakeTerminal();
        bool cut = false;
        const QString escaped = testsupport::RunActingAt(
            *terminal, true, held,
            [&] {
                if (GetParam().lineCut)
                    line->cutAfter(0);
                else
                    terminal->Abort();
            },
            cut);
        EXPECT_EQ(escaped, QString());
        ASSERT_TRUE(cut);
        EXPECT_TRUE(log.Errors().contains(CutText())) << log.Errors().join(u'\n').toStdString();
    }
    EXPECT_EQ(CutMark(), int(TTerminal::ListCards));

    // The next program, on a line of its own.
    NewLine();
    channel = std::make_unique<TComPortChannel>(kPortNo);
    {
        auto terminal = MakeTerminal();
        EXPECT_TRUE(terminal->HasError());
        EXPECT_EQ(terminal->ErrorText(), CutText());
    }
    log.Lines.clear();
    {
        auto automatic = MakeTerminal();
        EXPECT_EQ(RunSync(*automatic, false), QString());
    }
    EXPECT_EQ(log.Errors(), QStringList{CutText()});
    EXPECT_EQ(Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString(), CutText());

    log.Lines.clear();
    {
        auto manual = MakeTerminal();
        EXPECT_EQ(RunSync(*manual, true), QString());
        EXPECT_FALSE(manual->HasError());
    }
    EXPECT_EQ(log.Errors(), QStringList());
    ExpectWholeList("after the run with lists");
    EXPECT_EQ(CutMark(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, SulmarCutList, ::testing::Values(CutWay{"ProgramsEnd", false}, CutWay{"LineCut", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A request spoilt on the line that leaves part of a frame with the device
// (a length that promises more than came): after a silence the device
// drops it, and the next run is answered.
TEST_F(WholeLists, APartOfAFrameLeftOnTheLineIsDroppedAfterASilence)
{
    AddDeviceTrans(*device);
    // Function 0x10 to this address, promising 100 registers, and no more:
    // written on the program's side of the line, as a host cut off would.
    const int fd = ::open(line->slavePath().toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const QByteArray head = QByteArray::fromHex("05100000006400");
    EXPECT_EQ(::write(fd, head.constData(), size_t(head.size())), ssize_t(head.size()));
    ::close(fd);
    ASSERT_TRUE(line->waitIdle());
    QThread::msleep(sim::SulmarBus::kFrameSilenceMs + 300);

    auto terminal = MakeTerminal();
    EXPECT_EQ(RunSync(*terminal), QString());
    EXPECT_EQ(log.Errors(), QStringList());
    EXPECT_EQ(StoredNumbers(), QList<qint64>{1});
}

}  // namespace
}  // namespace sulmartest
