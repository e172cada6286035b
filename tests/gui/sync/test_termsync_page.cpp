// The selection page and the run log's drawing.

#include "tests/gui/sync/syncfixture.h"

#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QTreeWidget>

namespace synctest {
namespace {

// Captions in column 0 of a station heading's direct children, in tree order.
QStringList Children(QTreeWidgetItem *group)
{
    QStringList names;
    for (int i = 0; i < group->childCount(); ++i) names << group->child(i)->text(0);
    return names;
}

TEST_F(SyncTest, SelectionPageListsActiveTerminalsUnderTheirStations)
{
    // A manual call shows the window at once and switches the main window's timer off.
    TfmTermSync::Execute(false);
    ASSERT_NE(fmTermSync, nullptr);
    EXPECT_TRUE(fmTermSync->isVisible());
    EXPECT_EQ(fmTermSync->windowTitle(), QStringLiteral("Синхронизация данных"));
    EXPECT_EQ(fmTermSync->size(), QSize(441, 557));
    EXPECT_EQ(hostCalls, QStringList{QStringLiteral("off")});

    // Stations sorted without regard to case; the inactive terminal is left out.
    QTreeWidget *list = TermList();
    // Of SetUp's four terminals "ТРК 4" is inactive, which leaves two stations with one and two
    // terminals.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("азс Северная"));
    EXPECT_EQ(Children(list->topLevelItem(0)), QStringList{QStringLiteral("ТРК 2")});
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("АЗС Южная"));
    EXPECT_EQ(Children(list->topLevelItem(1)), (QStringList{QStringLiteral("ТРК 1"), QStringLiteral("ТРК 3")}));

    EXPECT_TRUE(Check("cbReadTrans")->isChecked());
    EXPECT_FALSE(Check("cbReadTrans")->isEnabled());
    EXPECT_FALSE(Check("cbSaveLists")->isChecked());
    EXPECT_FALSE(Button("btn1")->isVisible());
    EXPECT_EQ(Button("btn2")->text(), QStringLiteral("Выполнить"));

    // The run button follows the ticks.
    EXPECT_FALSE(Button("btn2")->isEnabled());
    Tick(QStringLiteral("ТРК 3"), true);
    EXPECT_TRUE(Button("btn2")->isEnabled());
    Tick(QStringLiteral("ТРК 3"), false);
    EXPECT_FALSE(Button("btn2")->isEnabled());

    // The first click ticks all three terminal rows, the second unticks them all again.
    Check("cbSelAll")->click();
    for (const char *name : {"ТРК 1", "ТРК 2", "ТРК 3"}) EXPECT_TRUE(Ticked(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(Button("btn2")->isEnabled());
    Check("cbSelAll")->click();
    for (const char *name : {"ТРК 1", "ТРК 2", "ТРК 3"}) EXPECT_FALSE(Ticked(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(Button("btn2")->isEnabled());

    // Closing before any run destroys the window and refreshes the data.
    fmTermSync->close();
    ASSERT_TRUE(WaitFor([] { return fmTermSync == nullptr; }));
    EXPECT_EQ(hostCalls, kWholeLife);
    EXPECT_EQ(refreshed, 1);
}

TEST_F(SyncTest, StationWithoutActiveTerminalShowsNoHeading)
{
    // The station heading is still built, so the count stays 2, but it is hidden.
    terminals[1]->Flags = 0;  // "ТРК 2": now no terminal of "азс Северная" is active
    TfmTermSync::Execute(false);
    QTreeWidget *list = TermList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_TRUE(list->topLevelItem(0)->isHidden());
    EXPECT_FALSE(list->topLevelItem(1)->isHidden());
    EXPECT_EQ(Children(list->topLevelItem(1)), (QStringList{QStringLiteral("ТРК 1"), QStringLiteral("ТРК 3")}));
}

TEST_F(SyncTest, LogLineKindsDrawnInTheirColoursAndWeights)
{
    struct Case {
        uint8_t kind;
        int image;
        bool bold;
        QColor colour;
    };
    // Bold goes with a failure image even for KindInfo, with KindError and with KindBold; a
    // warning is drawn dark red (128, 0, 0), not bold.
    const Case cases[] = {
        {TfmTermSync::KindInfo, TfmTermSync::ImageNone, false, QColor(0, 0, 0)},
        {TfmTermSync::KindInfo, TfmTermSync::ImageSuccess, false, QColor(0, 0, 0)},
        {TfmTermSync::KindInfo, TfmTermSync::ImageFailure, true, QColor(0, 0, 0)},
        {TfmTermSync::KindError, TfmTermSync::ImageNone, true, QColor(255, 0, 0)},
        {TfmTermSync::KindWarning, TfmTermSync::ImageNone, false, QColor(128, 0, 0)},
        {TfmTermSync::KindBold, TfmTermSync::ImageNone, true, QColor(0, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " image " << c.image);
        EXPECT_EQ(TfmTermSync::LogBold(c.kind, c.image), c.bold);
        EXPECT_EQ(TfmTermSync::LogColor(c.kind), c.colour);
    }
}

// Pixels of a row of the log whose colour is (near) the given one.
int CountPixels(const QImage &img, const QRect &rect, const QColor &colour)
{
    // A pixel counts when each channel is within 39 of the target: for (220, 0, 0), a pixel (255,
    // 30, 10) counts, with differences 35, 30 and 10. The rectangle's bottom and right edges are
    // included.
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40)
                ++n;
        }
    return n;
}

TEST_F(SyncTest, FailedStepShowsTheFailureImageAndTheErrorInRed)
{
    // Three identifications answer the foreign serial 99999, so initialisation fails; the test
    // expects the finishing step next, numbered 2.
    Device(1).WrongIds = 3;
    TfmTermSync::Execute(false);
    fmTermSync->resize(441, 557);
    StartManual({QStringLiteral("ТРК 1")});
    ASSERT_TRUE(WaitRunOver());

    int failedStep = -1, goodStep = -1, error = -1;
    for (int i = 0; i < fmTermSync->LogCount(); ++i) {
        const TfmTermSync::TLogLine l = fmTermSync->LogLine(i);
        if (l.Text == QStringLiteral("  1 Инициализация") && failedStep < 0) failedStep = i;
        if (l.Text == QStringLiteral("  2 Завершение") && goodStep < 0) goodStep = i;
        if (l.Text == QStringLiteral("Неверный серийный номер 99999") && error < 0) error = i;
    }
    ASSERT_GE(failedStep, 0);
    ASSERT_GE(goodStep, 0);
    ASSERT_GE(error, 0);
    EXPECT_EQ(fmTermSync->LogLine(failedStep).Image, TfmTermSync::ImageFailure);
    EXPECT_EQ(fmTermSync->LogLine(failedStep).Kind, TfmTermSync::KindError);
    EXPECT_EQ(fmTermSync->LogLine(goodStep).Image, TfmTermSync::ImageSuccess);
    EXPECT_EQ(fmTermSync->LogLine(error).Kind, TfmTermSync::KindError);

    // What is drawn: the images in the second column, the error's text red.
    auto *log = fmTermSync->findChild<QTreeWidget *>(QStringLiteral("lvLog"));
    // Scrolling and one event pass bring the view up to date before the grab; visual rects are in
    // viewport coordinates, and intersecting with the image clips rows that lie outside it.
    log->scrollToTop();
    QCoreApplication::processEvents();
    const QImage img = log->viewport()->grab().toImage();
    auto rowRect = [&](int row, int column) {
        return log->visualRect(log->model()->index(row, column)).intersected(img.rect());
    };
    ASSERT_FALSE(rowRect(goodStep, 1).isEmpty());
    // Column 1 holds the images: the failure image has red and no green, the success image green
    // and no red.
    EXPECT_GT(CountPixels(img, rowRect(failedStep, 1), QColor(220, 0, 0)), 10);
    EXPECT_EQ(CountPixels(img, rowRect(failedStep, 1), QColor(0, 150, 0)), 0);
    EXPECT_GT(CountPixels(img, rowRect(goodStep, 1), QColor(0, 150, 0)), 10);
    EXPECT_EQ(CountPixels(img, rowRect(goodStep, 1), QColor(220, 0, 0)), 0);
    EXPECT_GT(CountPixels(img, rowRect(error, 0), QColor(255, 0, 0)), 10);
    EXPECT_EQ(CountPixels(img, rowRect(goodStep, 0), QColor(255, 0, 0)), 0);
    // The failed step's own line is a KindError line, so its text is red as well.
    EXPECT_GT(CountPixels(img, rowRect(failedStep, 0), QColor(255, 0, 0)), 10);
}

}  // namespace
}  // namespace synctest
