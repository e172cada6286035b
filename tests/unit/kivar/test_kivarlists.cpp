// A card list is never left half written in the terminal: the operator's
// cancel waits for the list's end, and what cuts the write all the same
// (the program's end, the line) leaves a mark on the terminal's row that
// every later run tells, until a whole list is written.

#include "tests/unit/kivar/kivarfixture.h"

#include "tests/support/heldrequest.h"
#include "tests/support/stationseed.h"

#include <QRandomGenerator>

#include <algorithm>
#include <iostream>

namespace kivartest {
namespace {

using namespace kivar;

constexpr int kCards = 61;

class KivarLists : public KivarExchange {
protected:
    void SetUp() override
    {
        KivarExchange::SetUp();
        Start({});
        // Cards only: the vehicle list would need its own moments.
        Exec(R"(update "Terminal" set "Flags" = 23 where "TerminalId" = 5)");
        testsupport::SeedAllowedCards(*database, kTerminalId, kCards);
    }

    // Requests of a card list's body: one image and one limit per card.
    int ListRequests() { return sim->requests(SubCardImage) + sim->requests(SubLimitRecord); }

    // Holds the device's answer to the request that follows the `at`-th
    // request of the list's body from now on.
    void HoldAfter(int at, testsupport::HeldRequest &held)
    {
        const int target = ListRequests() + at;
        auto hook = std::make_shared<std::function<void()>>();
        *hook = [this, target, &held, hook] {
            if (ListRequests() >= target)
                held.hold();
            else
                sim->onNextRequest(*hook);
        };
        sim->onNextRequest(*hook);
    }

    void ExpectWholeList(const char *when)
    {
        EXPECT_EQ(sim->cardCount(), kCards) << when;
        const QList<sim::KivarCard> cards = sim->cards();
        ASSERT_EQ(cards.size(), kCards) << when;
        QList<qint32> volumes, expected;
        for (const sim::KivarCard &c : cards) {
            EXPECT_EQ(c.limits.size(), 1) << when << ", card " << c.index;
            for (const sim::KivarLimit &l : c.limits) volumes << l.volume;
        }
        for (int i = 0; i < kCards; ++i) expected << (100 + i) * 100;
        std::sort(volumes.begin(), volumes.end());
        EXPECT_EQ(volumes, expected) << when;
    }

    QVariant CutMark() { return Scalar(R"(select "CutLists" from "Terminal" where "TerminalId" = 5)"); }

    QString CutText() const
    {
        return QStringLiteral(
            "Список карт терминала «ТРК 1» записан не полностью: "
            "выполните синхронизацию с записью справочников");
    }
};

TEST_F(KivarLists, ACancelAtAnyMomentOfTheWriteLeavesTheWholeList)
{
    ASSERT_EQ(Sync(true), QStringList());
    ExpectWholeList("a run without a cancel");
    const int perList = ListRequests();
    ASSERT_EQ(perList, 2 * kCards);

    const int moments = testsupport::MomentsToTry(3);
    for (int m = 0; m < moments; ++m) {
        const int at = int(QRandomGenerator::global()->bounded(perList));
        SCOPED_TRACE(testing::Message() << "cancelled after request " << at << " of the list");
        errors.clear();
        testsupport::HeldRequest held;
        HoldAfter(at, held);
        auto terminal = MakeTerminal();
        bool cancelled = false;
        const QString escaped = testsupport::RunActingAt(
            *terminal, true, held, [&] { terminal->Cancel(); }, cancelled);
        terminal->RemoveEvents(&events);
        EXPECT_EQ(escaped, QString());
        ASSERT_TRUE(cancelled);
        EXPECT_EQ(errors, QStringList());
        ExpectWholeList("after the cancel");
        // A cancelled run: no failure recorded, nothing marked.
        EXPECT_EQ(Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString(),
                  QStringLiteral("OK"));
        EXPECT_EQ(CutMark().toInt(), 0);
        EXPECT_EQ(terminal->GetState(), TTerminal::StateIdle);
        EXPECT_FALSE(terminal->HasError());
    }
    std::cout << moments << " cancels, each after a random request of the card list\n";
}

TEST_F(KivarLists, ACancelBeforeTheListBeginsStillStopsAtOnce)
{
    testsupport::HeldRequest held;
    // Held at the clock, before the list: the cancel stops the run there.
    sim->onNextRequest([&] { held.hold(); });
    auto terminal = MakeTerminal();
    bool cancelled = false;
    const QString escaped = testsupport::RunActingAt(
        *terminal, true, held, [&] { terminal->Cancel(); }, cancelled);
    terminal->RemoveEvents(&events);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(escaped, QString());
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(ListRequests(), 0);
    EXPECT_EQ(sim->requests(SubCardCount), 0);
    EXPECT_EQ(CutMark().toInt(), 0);
}

struct CutWay {
    const char *name;
    bool lineCut;  // else the program's end (an abort)
};
void PrintTo(const CutWay &w, std::ostream *os) { *os << w.name; }

class KivarCutList : public KivarLists, public ::testing::WithParamInterface<CutWay> {
protected:
    void CutTheWrite(TTerminal &terminal)
    {
        if (GetParam().lineCut)
            line->cutAfter(0);
        else
            terminal.Abort();
    }
};

TEST_P(KivarCutList, IsToldByEveryRunAndOnTheIndicatorUntilAWholeWrite)
{
    const int at = int(QRandomGenerator::global()->bounded(2 * kCards - 1));
    SCOPED_TRACE(testing::Message() << "cut after request " << at << " of the list");
    testsupport::HeldRequest held;
    HoldAfter(at, held);
    {
        auto terminal = MakeTerminal();
        bool cut = false;
        const QString escaped = testsupport::RunActingAt(
            *terminal, true, held, [&] { CutTheWrite(*terminal); }, cut);
        terminal->RemoveEvents(&events);
        EXPECT_EQ(escaped, QString());
        ASSERT_TRUE(cut);
        EXPECT_TRUE(errors.contains(CutText())) << errors.join(u'\n').toStdString();
    }
    EXPECT_EQ(CutMark().toInt(), int(TTerminal::ListCards));

    // The next program (or the same one on a line plugged in again): the
    // terminal starts with the error its indicator shows.
    Reconnect();
    {
        auto terminal = MakeTerminal();
        EXPECT_TRUE(terminal->HasError());
        EXPECT_EQ(terminal->ErrorText(), CutText());
        EXPECT_EQ(terminal->CutListTexts(), QStringList{CutText()});
    }
    // An automatic run writes no list: it tells the mark, and its stored
    // result is that error.
    EXPECT_EQ(Sync(false), QStringList{CutText()});
    EXPECT_EQ(Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString(), CutText());
    EXPECT_EQ(CutMark().toInt(), int(TTerminal::ListCards));

    // A run that writes the list whole lifts it.
    EXPECT_EQ(Sync(true), QStringList());
    ExpectWholeList("after the run with lists");
    EXPECT_EQ(CutMark().toInt(), 0);
    auto terminal = MakeTerminal();
    EXPECT_FALSE(terminal->HasError());
}

INSTANTIATE_TEST_SUITE_P(Ways, KivarCutList, ::testing::Values(CutWay{"ProgramsEnd", false}, CutWay{"LineCut", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The host's ready answer came back spoilt, so the host ended the run
// without an end of exchange; the terminal, still in that exchange, ends it
// after a silence and polls again: the next run needs no restart of it.
TEST_F(KivarLists, AHostThatLeftWithoutAnEndOfExchangeIsPolledForAgain)
{
    for (int no = 1; no <= 5; ++no) sim->addTransaction(Trans(no));
    sim->inject(sim::KivarSim::Fault::BadCheck, SubReady, 2);
    EXPECT_FALSE(Sync(false).isEmpty());
    EXPECT_EQ(sim->endOfExchanges(), 0);
    EXPECT_TRUE(StoredNumbers().isEmpty());

    EXPECT_EQ(Sync(false), QStringList());
    EXPECT_EQ(StoredNumbers(), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(sim->endOfExchanges(), 1);
}

}  // namespace
}  // namespace kivartest
