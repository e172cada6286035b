#include "terminal/ui/TerminalController.h"
#include "terminal/ui/balloontip.h"
#include "terminal/channel.h"
#include "terminal/ui/deviceicons.h"
#include "tests/unit/terminal/exchangefixture.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

// The terminal indicator on a status bar, fed by a real terminal whose
// exchange runs against the test device over a pseudo-terminal.
class TerminalIndicatorTest : public testterm::ExchangeTest {
protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        bar.resize(400, 24);
        bar.show();
        manager = std::make_unique<TDeviceManager>(&bar, DeviceIcons());
    }
    void TearDown() override
    {
        manager.reset();
        ExchangeTest::TearDown();
    }

    // The terminal writes its card list, which an earlier session left cut;
    // what the indicator then says.
    QString MarkCardListCut()
    {
        Exec(QStringLiteral(
            R"(update "Terminal" set "CutLists" = 1, "Flags" = bin_or("Flags", 4) where "TerminalId" = 5)"));
        return QStringLiteral(
            "Список карт терминала «ТРК 1» записан не полностью: выполните синхронизацию с записью справочников");
    }

    TTerminalController *indicate(TTerminal &terminal)
    {
        auto *c = new TTerminalController(&terminal);
        manager->Add(c);
        return c;
    }

    // Starts Sync in a worker; the caller turns the event loop and joins.
    std::thread startSync(TTerminal &terminal)
    {
        done = false;
        return std::thread([&terminal, this] {
            terminal.Sync(false);
            done = true;
        });
    }
    void finish(std::thread &worker)
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return done.load(); }, 120000));
        worker.join();
        QCoreApplication::sendPostedEvents();  // the last change and the refresh it schedules
        QCoreApplication::sendPostedEvents();
    }

    void drawPanel() { manager->Panel()->grab(); }
    void clickOn(const QPoint &pos)
    {
        QWidget *panel = manager->Panel();
        QMouseEvent e(QEvent::MouseButtonPress, pos, panel->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(panel, &e);
    }

    QStatusBar bar;
    std::unique_ptr<TDeviceManager> manager;
    std::atomic<bool> done{false};
};

TEST_F(TerminalIndicatorTest, CaptionIsTheNameOrTheSerialNumber)
{
    auto t = MakeTerminal();  // the row's name "ТРК 1", serial number 12345
    TTerminalController *ind = indicate(*t);
    EXPECT_EQ(ind->Caption, QStringLiteral("ТРК 1"));
    EXPECT_EQ(ind->ImageIndex, TDeviceController::ImageTerminal);
    EXPECT_EQ(ind->State, TDeviceController::StateNormal);
    EXPECT_EQ(ind->StateText, QStringLiteral("Ожидание связи"));

    // The database keeps no empty names: the fields stand in for such rows.
    const struct {
        const char *name, *serial, *caption;
    } cases[] = {{"", "12345", "Терминал №12345"}, {"", "", "Терминал ????"}};
    for (const auto &c : cases) {
        t->Name = QString::fromUtf8(c.name);
        t->SerialNo = QString::fromUtf8(c.serial);
        ind->Update();
        EXPECT_EQ(ind->Caption, QString::fromUtf8(c.caption));
    }

    t.reset();  // the indicator forgets the terminal and stays as it was
    EXPECT_EQ(ind->Terminal, nullptr);
    ind->Update();
    EXPECT_EQ(ind->Caption, QStringLiteral("Терминал ????"));
}

TEST_F(TerminalIndicatorTest, FollowsAFailedRunThenABusyOneThenASuccessfulEnd)
{
    device.Serial = QStringLiteral("99999");
    auto t = MakeTerminal();
    TTerminalController *ind = indicate(*t);
    RunSync(*t);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(ind->State, TDeviceController::StateError);
    EXPECT_EQ(ind->StateText, QStringLiteral("Неверный серийный номер 99999"));

    // The tip shows what the indicator shows.
    drawPanel();
    clickOn(ind->Rect.center());
    ASSERT_TRUE(ind->HintWnd);
    EXPECT_EQ(ind->HintWnd->Title(), QStringLiteral("ТРК 1"));
    EXPECT_EQ(ind->HintWnd->Text(), QStringLiteral("Неверный серийный номер 99999"));
    EXPECT_EQ(ind->HintWnd->Icon(), TBalloonTip::ErrorIcon);

    // The next run: held by the device while it is asked for a record.
    device.Serial = QStringLiteral("12345");
    device.Journal << Trans(1);
    std::atomic<bool> release{false};
    device.BeforeRecord = [&release](int) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    std::thread worker = startSync(*t);
    const bool busy = QTest::qWaitFor([&] { return ind->State == TDeviceController::StateBusy; }, 60000);
    const QString busyText = ind->StateText, busyTip = ind->HintWnd->Text();
    release = true;
    finish(worker);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busyText, QStringLiteral("Загрузка данных"));
    EXPECT_EQ(busyTip, QStringLiteral("Загрузка данных"));
    EXPECT_EQ(ind->State, TDeviceController::StateNormal);
    EXPECT_EQ(ind->StateText, QStringLiteral("Ожидание связи"));
    EXPECT_EQ(ind->HintWnd->Text(), QStringLiteral("Ожидание связи"));
    EXPECT_EQ(ind->HintWnd->Icon(), TBalloonTip::NoIcon);
    EXPECT_EQ(StoredNumbers(), QList<int>{1});
}

TEST_F(TerminalIndicatorTest, AListCutInAnEarlierSessionIsTheErrorUntilAWholeWrite)
{
    const QString cut = MarkCardListCut();
    auto t = MakeTerminal();
    TTerminalController *ind = indicate(*t);
    // Before any run of this session.
    EXPECT_EQ(ind->State, TDeviceController::StateError);
    EXPECT_EQ(ind->StateText, cut);

    // A run that writes no list tells it again.
    RunSync(*t);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ind->State, TDeviceController::StateError);
    EXPECT_EQ(ind->StateText, cut);
    EXPECT_EQ(log.Errors(), QStringList{cut});

    // A whole list lifts it.
    RunSync(*t, true);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ind->State, TDeviceController::StateNormal);
    EXPECT_EQ(ind->StateText, QStringLiteral("Ожидание связи"));
}

// Another desk writes the list whole, or finds it cut: the indicator tells
// the mark as the database holds it whenever it is drawn afresh, and the
// operator's click on it shows the mark as it stands then.
TEST_F(TerminalIndicatorTest, TellsTheMarkAsAnotherDeskLeftIt)
{
    const QString cut = MarkCardListCut();
    auto t = MakeTerminal();
    TTerminalController *ind = indicate(*t);
    EXPECT_EQ(ind->StateText, cut);

    Exec(QStringLiteral(R"(update "Terminal" set "CutLists" = 0 where "TerminalId" = 5)"));
    ind->Update();
    EXPECT_EQ(ind->State, TDeviceController::StateNormal);
    EXPECT_EQ(ind->StateText, QStringLiteral("Ожидание связи"));

    Exec(QStringLiteral(R"(update "Terminal" set "CutLists" = 1 where "TerminalId" = 5)"));
    drawPanel();
    clickOn(ind->Rect.center());
    ASSERT_TRUE(ind->HintWnd);
    EXPECT_EQ(ind->State, TDeviceController::StateError);
    EXPECT_EQ(ind->HintWnd->Text(), cut);
    EXPECT_EQ(ind->HintWnd->Icon(), TBalloonTip::ErrorIcon);
}

// Every list that stands cut is named in the tip, each with how to mend
// it, before any run and after one that writes no list; the run's own error
// comes first.
TEST_F(TerminalIndicatorTest, TheTipNamesEveryListThatIsCut)
{
    const QString cards = QStringLiteral(
        "Список карт терминала «ТРК 1» записан не полностью: выполните синхронизацию с записью справочников");
    const QString autos = QStringLiteral(
        "Справочник автомобилей терминала «ТРК 1» записан не полностью: выполните синхронизацию с записью "
        "справочников");
    const QString autosOff = QStringLiteral(
        "Справочник автомобилей терминала «ТРК 1» записан не полностью: включите запись списка в настройках "
        "терминала и выполните синхронизацию с записью справочников");
    const struct {
        const char *name;
        int cut;
        int flags;  // of the lists written
        QStringList told;
    } cases[] = {
        {"cards", TTerminal::ListCards, TTerminal::FlagWriteCards | TTerminal::FlagWriteAutos, {cards}},
        {"vehicles", TTerminal::ListAutos, TTerminal::FlagWriteCards | TTerminal::FlagWriteAutos, {autos}},
        {"both",
         TTerminal::ListCards | TTerminal::ListAutos,
         TTerminal::FlagWriteCards | TTerminal::FlagWriteAutos,
         {cards, autos}},
        {"both_vehicles_off",
         TTerminal::ListCards | TTerminal::ListAutos,
         TTerminal::FlagWriteCards,
         {cards, autosOff}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Exec(QStringLiteral(R"(update "Terminal" set "CutLists" = :cut,
                                      "Flags" = bin_or(bin_and("Flags", bin_not(12)), :flags) where "TerminalId" = 5)"),
             {{QStringLiteral("cut"), c.cut}, {QStringLiteral("flags"), c.flags}});
        auto t = MakeTerminal();
        TTerminalController *ind = indicate(*t);
        EXPECT_EQ(ind->State, TDeviceController::StateError);
        EXPECT_EQ(ind->StateText, c.told.join(QStringLiteral("\n\n")));

        // After a run without lists, as the operator clicks the icon.
        log.Lines.clear();
        RunSync(*t);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(log.Errors(), c.told);
        drawPanel();
        clickOn(ind->Rect.center());
        ASSERT_TRUE(ind->HintWnd);
        EXPECT_EQ(ind->HintWnd->Text(), c.told.join(QStringLiteral("\n\n")));
        EXPECT_EQ(ind->HintWnd->Icon(), TBalloonTip::ErrorIcon);
        QDir().mkpath(QStringLiteral(DEVICES_ARTEFACTS_DIR));
        EXPECT_TRUE(ind->HintWnd->grab().save(
            QStringLiteral(DEVICES_ARTEFACTS_DIR "/cut_lists_%1.png").arg(QLatin1String(c.name))));

        // A run with the lists mends the lists it writes; the rest stay named.
        log.Lines.clear();
        RunSync(*t, true);
        QCoreApplication::sendPostedEvents();
        const QStringList left = c.flags & TTerminal::FlagWriteAutos ? QStringList() : c.told.mid(1);
        EXPECT_EQ(ind->StateText,
                  left.isEmpty() ? QStringLiteral("Ожидание связи") : left.join(QStringLiteral("\n\n")));
        manager.reset();
        manager = std::make_unique<TDeviceManager>(&bar, DeviceIcons());
    }
}

TEST_F(TerminalIndicatorTest, IndicatorsFreedFirstLeaveNoListenerBehind)
{
    auto t = MakeTerminal();
    indicate(*t);
    indicate(*t);
    manager.reset();
    // Events of a later run reach only the listeners still alive.
    device.Journal << Trans(1);
    RunSync(*t);
    EXPECT_TRUE(log.Lines.contains(QStringLiteral("change")));
    EXPECT_EQ(StoredNumbers(), QList<int>{1});
}

}  // namespace
