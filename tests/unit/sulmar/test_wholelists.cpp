// The device keeps cards and vehicles in one table, which the card list's
// write clears and then fills block by block: nothing that comes meanwhile
// may leave it part filled without a word. The operator's cancel waits for
// the last vehicle; a write cut all the same (the program's end, the line,
// a refused request) is marked on the terminal's row and told by every run
// until a whole write, on every desk.

#include "tests/unit/sulmar/sulmarexchange.h"

#include "terminal/sulmar/modbus.h"
#include "tests/support/heldrequest.h"
#include "tests/support/listwrites.h"
#include "tests/support/stationseed.h"

#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>

namespace sulmartest {
namespace {

using testsupport::kListCards;

class WholeLists : public SulmarExchangeTest, public testsupport::ListFamily {
protected:
    void SetUp() override
    {
        SulmarExchangeTest::SetUp();
        Exec(R"(update "Terminal" set "Flags" = 7 where "TerminalId" = 5)");
        testsupport::SeedAllowedCards(*database, kTerminalId, kListCards);
    }

    db::Database &listDatabase() override { return *database; }
    int listTerminalId() const override { return kTerminalId; }
    bool listsShareOneTable() const override { return true; }
    std::unique_ptr<TTerminal> newTerminal(TTerminalDatabase *desk) override
    {
        return MakeTerminal(kTerminalId, nullptr, QStringLiteral("<terminal/>"), desk);
    }

    // The list's requests the device has had: its clears and its blocks.
    int listRequests() override
    {
        QMutexLocker guard(&bus.mutex());
        int n = 0;
        for (const QByteArray &f : device->requests)
            n += f.size() > 2 && uint8_t(f[1]) == modbus::kUser &&
                 (uint8_t(f[2]) == modbus::kClearCards || uint8_t(f[2]) == modbus::kAppendCards);
        return n;
    }

    void atListRequest(int at, std::function<void()> act)
    {
        const int target = listRequests() + at;
        testsupport::AtRequest([this](std::function<void()> hook) { bus.onNextRequest(std::move(hook)); },
                               [this, target] { return listRequests() >= target; }, std::move(act));
    }
    void holdAtListRequest(int at, testsupport::HeldRequest &held) override
    {
        atListRequest(at, [&held] { held.hold(); });
    }
    void refuseListRequest(int at) override
    {
        atListRequest(at, [this] {
            QMutexLocker guard(&bus.mutex());
            device->faults.exception = 1;
            device->faults.exceptionCode = 4;
        });
    }
    void cutLine() override { line->cutAfter(0); }
    void newLine() override
    {
        NewLine();
        channel = std::make_unique<TComPortChannel>(kPortNo);
    }
    testsupport::DeviceLists deviceLists() override
    {
        QMutexLocker guard(&bus.mutex());
        testsupport::DeviceLists lists;
        for (const sim::SulmarCard &c : device->cards) {
            const QString code = QString::number(c.code, 16).toUpper();
            if (c.type == 2 && c.limits.isEmpty()) {
                lists.vehicles << code;
                continue;
            }
            QStringList volumes;
            for (const sim::SulmarLimit &l : c.limits) volumes << QString::number(l.volume);
            lists.cards << code + u':' + volumes.join(u',');
        }
        return lists;
    }

    void ExpectWholeList(const char *when)
    {
        QMutexLocker guard(&bus.mutex());
        // The seeded card without limits and the list's cards with theirs.
        ASSERT_EQ(device->cards.size(), kListCards + 1) << when;
        QList<int32_t> volumes, expected;
        for (const sim::SulmarCard &card : device->cards)
            for (const sim::SulmarLimit &l : card.limits) volumes << l.volume;
        for (int i = 0; i < kListCards; ++i) expected << (100 + i) * 100;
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

class SulmarLists : public WholeLists, public ::testing::WithParamInterface<testsupport::ListCase> {};

TEST_P(SulmarLists, LeaveTheDeviceWholeOrTheirMarkToldAfterWhateverComes)
{
    testsupport::RunListCase(*this, GetParam(), testsupport::MomentsToTry(1));
}

INSTANTIATE_TEST_SUITE_P(Table, SulmarLists, ::testing::ValuesIn(testsupport::ListCases()), testsupport::ListCaseName);

TEST_F(WholeLists, TwoDesksTellTheMarkAsTheDatabaseHoldsItNow) { testsupport::RunTwoDesks(*this); }

// The card write clears the one table: with the vehicle list no longer
// written, the device then holds what the settings ask.
TEST_F(WholeLists, AWholeCardWriteLiftsTheMarkOfAVehicleListNoLongerWritten)
{
    testsupport::RunMarkOfAListNoLongerWritten(*this);
}

TEST_F(WholeLists, WithoutTheMarkColumnAWholeWriteIsWhole) { testsupport::RunWithoutTheMarkColumn(*this); }

TEST_F(WholeLists, AMarkTheDatabaseRefusesIsOneWarning) { testsupport::RunWithAMarkTheDatabaseRefuses(*this); }

// The operator's cancel is held for the list, and then the program ends:
// one stop, said once; the end cuts the write, which is marked and told.
TEST_F(WholeLists, ACancelThenTheProgramsEndIsOneLine)
{
    testsupport::HeldRequest held;
    holdAtListRequest(3, held);
    auto terminal = MakeTerminal();
    bool stopped = false;
    const QString escaped = testsupport::RunActingAt(
        *terminal, true, held,
        [&] {
            terminal->Cancel();
            terminal->Abort();
        },
        stopped);
    terminal.reset();
    EXPECT_EQ(escaped, QString());
    ASSERT_TRUE(stopped);
    EXPECT_EQ(log.With(QStringLiteral("warning:")), QStringList{QStringLiteral("Прервано пользователем")});
    EXPECT_EQ(log.Errors(), QStringList{CutText()});
    EXPECT_EQ(CutMark(), int(TTerminal::ListCards));
    EXPECT_EQ(Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString(), CutText());
}

// Both lists go to the one table in one write. «Отмена» pressed as the
// write's step begins stops the lists' load: nothing is sent and the step
// ends cut short. Pressed during the write, it is held until the last
// vehicle: both steps end done.
TEST_F(WholeLists, ACancelBeforeTheWriteCutsItsStepOneDuringItLeavesBothStepsDone)
{
    Exec(R"(update "Terminal" set "Flags" = 15 where "TerminalId" = 5)");
    testsupport::SeedVehicles(*database, testsupport::kListVehicles);
    {
        auto terminal = MakeTerminal();
        ASSERT_EQ(RunSync(*terminal, true), QString());
    }
    const testsupport::DeviceLists whole = deviceLists();
    ASSERT_EQ(whole.vehicles.size(), testsupport::kListVehicles);
    const int written = listRequests();
    const QString cards = QStringLiteral("begin:Запись карт");
    const QString vehicles = QStringLiteral("begin:Запись справочника автомобилей");
    const auto steps = [this] { return log.Lines.filter(QRegularExpression(QStringLiteral("^(begin|end)"))); };

    log.Lines.clear();
    {
        auto terminal = MakeTerminal();
        TTerminalEvents press;
        press.OnBeginAction = [&terminal](TTerminal *, const QString &name) {
            if (name == QStringLiteral("Запись карт")) terminal->Cancel();
        };
        terminal->AddEvents(&press);
        EXPECT_EQ(RunSync(*terminal, true), QString());
        terminal->RemoveEvents(&press);
    }
    QStringList begun = steps();
    EXPECT_EQ(begun.mid(begun.indexOf(cards), 2), (QStringList{cards, QStringLiteral("end:cut")}))
        << begun.join(u'|').toStdString();
    EXPECT_FALSE(begun.contains(vehicles));
    EXPECT_EQ(listRequests(), written);
    EXPECT_EQ(deviceLists().cards, whole.cards);
    EXPECT_EQ(deviceLists().vehicles, whole.vehicles);
    EXPECT_EQ(CutMark(), 0);

    log.Lines.clear();
    testsupport::HeldRequest held;
    holdAtListRequest(2, held);
    {
        auto terminal = MakeTerminal();
        bool acted = false;
        EXPECT_EQ(testsupport::RunActingAt(
                      *terminal, true, held, [&terminal] { terminal->Cancel(); }, acted),
                  QString());
        EXPECT_TRUE(acted);
    }
    begun = steps();
    EXPECT_EQ(begun.mid(begun.indexOf(cards), 4),
              (QStringList{cards, QStringLiteral("end"), vehicles, QStringLiteral("end")}))
        << begun.join(u'|').toStdString();
    EXPECT_EQ(log.With(QStringLiteral("warning:")), QStringList{QStringLiteral("Прервано пользователем")});
    EXPECT_EQ(deviceLists().cards, whole.cards);
    EXPECT_EQ(deviceLists().vehicles, whole.vehicles);
    EXPECT_EQ(CutMark(), 0);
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
    holdAtListRequest(at, held);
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
