/*
 * Tests the device panel that the manager draws on a status bar. The tests cover where the icons
 * are placed, how each state changes the icon's lower-right corner, which tip a click opens and
 * how that tip tracks later updates, and what is removed when the manager is destroyed. The panel
 * is also tested when it is supplied by the caller, and with a card reader whose port does not
 * exist. The panel must be drawn before any icon's Rect is read, because drawing is what places
 * the icons.
 */
#include "core/globals.h"
#include "platform/xml/xmltree.h"
#include "terminal/ui/cardreadercontroller.h"
#include "tests/gui/devices/indicatorfixture.h"
#include "tests/sim/pty/ptyline.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

namespace {

// Builds a bare controller with a state text of caption plus " text". The tests hand it to the
// manager and never delete it themselves.
TDeviceController *device(int image, const QString &caption)
{
    auto *c = new TDeviceController;
    c->ImageIndex = image;
    c->Caption = caption;
    c->StateText = caption + QStringLiteral(" text");
    return c;
}

TEST_F(IndicatorTest, FirstIndicatorStandsRightOthersFollowLeftwards)
{
    manager->Add(device(TDeviceController::ImageTerminal, "T1"));
    manager->Add(device(TDeviceController::ImageTerminal, "T2"));
    manager->Add(device(TDeviceController::ImageCardReader, "CR"));
    // Adding a controller that is already present leaves the count at 3.
    manager->Add(manager->Controller(1));  // already there: nothing changes
    ASSERT_EQ(manager->Count(), 3);
    drawn();

    const int h = panel()->height();
    const QRect r0 = manager->Controller(0)->Rect, r1 = manager->Controller(1)->Rect, r2 = manager->Controller(2)->Rect;
    // Each icon is a square as tall as the panel. With h = 24 and panel width W, the first icon
    // ends at W - 29, and each later icon ends 5 pixels left of the previous one's start.
    EXPECT_EQ(r0.size(), QSize(h, h));
    // One icon's room and 5 pixels stay free at the right edge.
    EXPECT_EQ(r0.right() + 1, panel()->width() - h - 5);
    EXPECT_EQ(r1.right() + 1 + 5, r0.left());
    EXPECT_EQ(r2.right() + 1 + 5, r1.left());
}

TEST_F(IndicatorTest, StateOverlayKeepsToTheLowerRightCorner)
{
    TDeviceController *c = device(TDeviceController::ImageCardReader, "CR");
    manager->Add(c);
    QList<QImage> looks;
    // Each state from 0 to 3 is drawn in turn, and the icon's own rectangle is cut out of the
    // whole panel.
    for (uint8_t state = 0; state <= 3; ++state) {
        c->State = state;
        const QImage all = drawn();
        looks << all.copy(c->Rect);
    }
    // For a 24-pixel icon, corner is (14,14,10,10), the lower-right quarter less 2 pixels, and
    // rest is (0,0,8,8). States 1 to 3 must differ from state 0 and from each other in corner, and
    // must match state 0 in rest.
    const QRect corner(looks[0].width() / 2 + 2, looks[0].height() / 2 + 2, looks[0].width() / 2 - 2,
                       looks[0].height() / 2 - 2);
    const QRect rest(0, 0, looks[0].width() / 3, looks[0].height() / 3);
    for (int state = 1; state <= 3; ++state) {
        EXPECT_NE(looks[state].copy(corner), looks[0].copy(corner)) << "state " << state;
        EXPECT_EQ(looks[state].copy(rest), looks[0].copy(rest)) << "state " << state;
        for (int other = 1; other < state; ++other)
            EXPECT_NE(looks[state].copy(corner), looks[other].copy(corner)) << state << " vs " << other;
    }
    // The error overlay is red.
    const QColor mid = looks[3].pixelColor(looks[3].width() * 3 / 4, looks[3].height() * 3 / 4 - 3);
    EXPECT_GT(mid.red(), 150);
    EXPECT_LT(mid.green(), 100);
}

TEST_F(IndicatorTest, ClickShowsTheTipOfThatIconWithItsStateIcon)
{
    manager->Add(device(TDeviceController::ImageTerminal, "T1"));
    manager->Add(device(TDeviceController::ImageTerminal, "T2"));
    drawn();
    TDeviceController *t1 = manager->Controller(0), *t2 = manager->Controller(1);

    // A press in the 5-pixel gap, and another at (2,2), hits no icon and opens no tip.
    click(QPoint(t2->Rect.right() + 3, t2->Rect.center().y()));  // in the gap between the icons
    click(QPoint(2, 2));
    EXPECT_FALSE(t1->HintWnd);
    EXPECT_FALSE(t2->HintWnd);

    const struct {
        uint8_t state;
        TBalloonTip::TitleIcon icon;
    } cases[] = {
        {0, TBalloonTip::NoIcon}, {1, TBalloonTip::NoIcon}, {2, TBalloonTip::WarningIcon}, {3, TBalloonTip::ErrorIcon}};
    for (const auto &c : cases) {
        t2->State = c.state;
        click(t2->Rect.center());
        ASSERT_TRUE(t2->HintWnd) << int(c.state);
        EXPECT_FALSE(t1->HintWnd);
        EXPECT_TRUE(t2->HintWnd->isVisible());
        EXPECT_EQ(t2->HintWnd->Title(), QStringLiteral("T2"));
        EXPECT_EQ(t2->HintWnd->Text(), QStringLiteral("T2 text"));
        EXPECT_EQ(t2->HintWnd->Icon(), c.icon) << int(c.state);
        // The stem points at the middle of the icon.
        EXPECT_EQ(t2->HintWnd->StemTip().x(), panel()->mapToGlobal(t2->Rect.center()).x());
        // After a move onto no icon, the controller's HintWnd must be null again.
        move(QPoint(0, 0));
        EXPECT_FALSE(t2->HintWnd) << "moving off the icon hides its tip";
    }
}

TEST_F(IndicatorTest, ShownTipFollowsTheIndicatorsUpdates)
{
    manager->Add(device(TDeviceController::ImageTerminal, "T1"));
    drawn();
    TDeviceController *t = manager->Controller(0);
    click(t->Rect.center());
    move(t->Rect.center());  // moving within the icon keeps the tip
    ASSERT_TRUE(t->HintWnd);
    t->State = TDeviceController::StateError;
    t->StateText = QStringLiteral("Нет связи");
    // Update refreshes the tip that is already open with the new text and icon.
    t->Update();
    EXPECT_EQ(t->HintWnd->Text(), QStringLiteral("Нет связи"));
    EXPECT_EQ(t->HintWnd->Icon(), TBalloonTip::ErrorIcon);

    // The guarded pointers become null once their widgets are deleted, so resetting the manager
    // must delete both the tip and the panel it created.
    QPointer<TBalloonTip> tip = t->HintWnd;
    QPointer<QWidget> panelWidget = panel();
    manager.reset();
    EXPECT_FALSE(tip);
    EXPECT_FALSE(panelWidget);
}

TEST(DevicePanelTest, ManagerDrawsOnAGivenPanelAndGivesItBack)
{
    QStatusBar bar;
    auto *panel = new QWidget(&bar);
    panel->setFixedWidth(120);
    bar.addWidget(panel);
    bar.resize(400, 24);
    bar.show();
    const QImage blank = panel->grab().toImage();
    // The manager draws on the supplied panel, which was captured blank beforehand, and places the
    // first icon by the same rule as on its own panel.
    auto manager = std::make_unique<TDeviceManager>(&bar, DeviceIcons(), panel);
    manager->Add(device(TDeviceController::ImageTerminal, "T1"));
    EXPECT_NE(panel->grab().toImage(), blank);
    const QRect r = manager->Controller(0)->Rect;
    EXPECT_EQ(r.right() + 1, panel->width() - panel->height() - 5);

    QMouseEvent press(QEvent::MouseButtonPress, r.center(), panel->mapToGlobal(r.center()), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &press);
    EXPECT_TRUE(manager->Controller(0)->HintWnd);

    // Destroying the manager must remove every tip, leave the panel on its bar and leave it drawn
    // blank again.
    manager.reset();
    EXPECT_EQ(bar.findChildren<TBalloonTip *>().size(), 0);
    EXPECT_EQ(panel->parent(), &bar) << "a given panel stays with its bar";
    EXPECT_EQ(panel->grab().toImage(), blank);
}

TEST_F(IndicatorTest, CardReaderWhosePortCannotBeOpenedShowsTheSystemsText)
{
    QTemporaryDir dir;
    SetAppDataDir(dir.path() + QLatin1Char('/'));
    // COM9 is mapped to a file that does not exist in the temporary directory, so opening the port
    // fails with ENOENT.
    sim::mapComPort(9, dir.filePath(QStringLiteral("no-such-tty")));
    XmlElement config(QStringLiteral("cardreader"));
    config.setAttribute(QStringLiteral("conn"), QStringLiteral("COM9"));
    auto *reader = new TCardReaderController(&config);
    manager->Add(reader);
    EXPECT_EQ(reader->ImageIndex, TDeviceController::ImageCardReader);
    // The reader reaches its error state asynchronously, and the test waits up to 15 seconds for
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->State == TDeviceController::StateError; }, 15000));
    drawn();
    click(reader->Rect.center());
    ASSERT_TRUE(reader->HintWnd);
    EXPECT_EQ(reader->HintWnd->Title(), QStringLiteral("Считыватель карт"));
    // The tip text is the port-not-found line for COM9 followed by the system's text for ENOENT.
    EXPECT_EQ(reader->HintWnd->Text(), QStringLiteral("COM9: порт не найден\n") + SerialPort::errorText(ENOENT));
    EXPECT_EQ(reader->HintWnd->Icon(), TBalloonTip::ErrorIcon);
}

}  // namespace
