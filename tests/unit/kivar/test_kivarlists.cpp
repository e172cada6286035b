// A list is never left half written in the terminal without a word: the
// operator's cancel waits for the list's end, and what cuts the write all
// the same (the program's end, the line, a refused request) leaves a mark
// on the terminal's row that every later run tells, on every desk, until a
// whole write. Cards and vehicles are tables of their own here: each list
// is its own write.

#include "tests/unit/kivar/kivarfixture.h"

#include "tests/support/heldrequest.h"
#include "tests/support/listwrites.h"
#include "tests/support/stationseed.h"

#include <QRandomGenerator>

#include <algorithm>
#include <iostream>

namespace kivartest {
namespace {

using namespace kivar;
using testsupport::kListCards;

class KivarLists : public KivarExchange, public testsupport::ListFamily {
protected:
    void SetUp() override
    {
        KivarExchange::SetUp();
        Start({});
        Exec(R"(update "Terminal" set "Flags" = 23 where "TerminalId" = 5)");
        testsupport::SeedAllowedCards(*database, kTerminalId, kListCards);
    }

    db::Database &listDatabase() override { return *database; }
    int listTerminalId() const override { return kTerminalId; }
    // A card table and a vehicle table.
    bool listsShareOneTable() const override { return false; }
    std::unique_ptr<TTerminal> newTerminal(TTerminalDatabase *desk) override { return MakeTerminal(desk); }

    int listRequests() override
    {
        int n = 0;
        for (uint8_t sub :
             {SubCardCount, SubTableStart, SubCardImage, SubLimitRecord, SubStatus, SubVehicleCount, SubVehicleBlock})
            n += sim->requests(sub);
        return n;
    }
    // Requests of a card list's body: one image and one limit per card.
    int BodyRequests() { return sim->requests(SubCardImage) + sim->requests(SubLimitRecord); }

    // Runs `act` at the `at`-th request from now that `count` counts.
    void AtRequest(int at, const std::function<int()> &count, std::function<void()> act)
    {
        const int target = count() + at;
        testsupport::AtRequest([this](std::function<void()> hook) { sim->onNextRequest(std::move(hook)); },
                               [count, target] { return count() >= target; }, std::move(act));
    }
    void holdAtListRequest(int at, testsupport::HeldRequest &held) override
    {
        AtRequest(
            at, [this] { return listRequests(); }, [&held] { held.hold(); });
    }
    void refuseListRequest(int at) override
    {
        // The request and its one repeat: a send-only request passes the
        // fault on to the next answered one.
        AtRequest(
            at, [this] { return listRequests(); },
            [this] { sim->inject(sim::KivarSim::Fault::ErrorFrame, 0, 2, ERR_SOFT_CUSTOM); });
    }
    void cutLine() override { line->cutAfter(0); }
    void newLine() override { Reconnect(); }
    testsupport::DeviceLists deviceLists() override
    {
        // What the terminal takes: as many cards and vehicles as it was last
        // told it holds.
        testsupport::DeviceLists lists;
        const int cards = sim->cardCount();
        for (const sim::KivarCard &c : sim->cards()) {
            if (c.index >= cards) continue;
            QStringList volumes;
            for (const sim::KivarLimit &l : c.limits) volumes << QString::number(l.volume);
            lists.cards << QString::number(c.number, 16).toUpper() + u':' + volumes.join(u',');
        }
        const QStringList vehicles = sim->vehicles();
        for (const QString &code : vehicles.mid(0, sim->vehicleCount())) lists.vehicles << code;
        return lists;
    }

    void ExpectWholeList(const char *when)
    {
        EXPECT_EQ(sim->cardCount(), kListCards) << when;
        const QList<sim::KivarCard> cards = sim->cards();
        ASSERT_EQ(cards.size(), kListCards) << when;
        QList<qint32> volumes, expected;
        for (const sim::KivarCard &c : cards) {
            EXPECT_EQ(c.limits.size(), 1) << when << ", card " << c.index;
            for (const sim::KivarLimit &l : c.limits) volumes << l.volume;
        }
        for (int i = 0; i < kListCards; ++i) expected << (100 + i) * 100;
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

class KivarListTable : public KivarLists, public ::testing::WithParamInterface<testsupport::ListCase> {};

TEST_P(KivarListTable, LeaveTheDeviceWholeOrTheirMarkToldAfterWhateverComes)
{
    testsupport::RunListCase(*this, GetParam(), testsupport::MomentsToTry(1));
}

INSTANTIATE_TEST_SUITE_P(Table, KivarListTable, ::testing::ValuesIn(testsupport::ListCases()),
                         testsupport::ListCaseName);

TEST_F(KivarLists, TwoDesksTellTheMarkAsTheDatabaseHoldsItNow) { testsupport::RunTwoDesks(*this); }

TEST_F(KivarLists, AMarkOfAListNoLongerWrittenSaysToTurnItsWritingOn)
{
    testsupport::RunMarkOfAListNoLongerWritten(*this);
}

TEST_F(KivarLists, WithoutTheMarkColumnAWholeWriteIsWhole) { testsupport::RunWithoutTheMarkColumn(*this); }

TEST_F(KivarLists, AMarkTheDatabaseRefusesIsOneWarning) { testsupport::RunWithAMarkTheDatabaseRefuses(*this); }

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
    EXPECT_EQ(listRequests(), 0);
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

// The moment of the cut: one of the list's body requests but its last, the
// one FUELCARDS_CUT_AT names (0 the first) or one drawn at random.
int CutMoment()
{
    bool fixed = false;
    const int asked = qEnvironmentVariableIntValue("FUELCARDS_CUT_AT", &fixed);
    return fixed ? asked : int(QRandomGenerator::global()->bounded(2 * kListCards - 1));
}

TEST_P(KivarCutList, IsToldByEveryRunAndOnTheIndicatorUntilAWholeWrite)
{
    const int moment = CutMoment();
    ASSERT_TRUE(moment >= 0 && moment < 2 * kListCards - 1) << moment;
    SCOPED_TRACE(testing::Message() << "cut at moment " << moment << " of the list's body");
    testsupport::HeldRequest held;
    AtRequest(
        moment + 1, [this] { return BodyRequests(); }, [&held] { held.hold(); });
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
