#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class QStatusBar;
class QWidget;
class TBalloonTip;
class TDeviceManager;
class TDevicePanelEvents;

// The status-bar indicator of one device: an icon with an overlay for its
// state and a balloon tip with its name and state text. Main thread only;
// other threads ask for a refresh through queued calls.
class TDeviceController : public QObject {
    Q_OBJECT
public:
    enum : uint8_t { StateNormal = 0, StateBusy = 1, StateWarning = 2, StateError = 3 };
    // Images of the icon list the manager is given.
    enum : int { ImageTerminal = 0, ImageCardReader = 2 };

    TDeviceController() = default;
    ~TDeviceController() override;

    TDeviceManager *Manager = nullptr;  // set when added
    QRect Rect;                         // where the icon was last drawn, in the panel
    QPointer<TBalloonTip> HintWnd;      // none until first shown
    int ImageIndex = 0;
    uint8_t State = StateNormal;
    QString Caption;
    QString StateText;

    // Repaints the bar and refreshes the tip. Overrides set Caption, State
    // and StateText first and then call this.
    virtual void Update();

    void ShowHint();
    void HideHint();
    void UpdateHint();
};

// Owner of the indicators: draws them right to left from the right edge of
// the status bar's device panel, and shows a tip when one is clicked.
class TDeviceManager {
public:
    // Icons: the device images followed by three overlays for the states
    // busy, warning and error (DeviceIcons() of deviceicons.h). Panel: the
    // bar's widget to draw on, whose drawing and mouse events the manager
    // takes over; without one the manager puts a panel of its own on the bar,
    // stretching over its width. A panel too narrow for the icons shows only
    // the first ones (each takes the bar's height plus 5 pixels, and one such
    // room stays free at the right edge).
    TDeviceManager(QStatusBar *StatusBar, const QList<QPixmap> &Icons, QWidget *Panel = nullptr);
    // Frees every indicator and gives the panel back (or removes its own).
    ~TDeviceManager();
    TDeviceManager(const TDeviceManager &) = delete;
    TDeviceManager &operator=(const TDeviceManager &) = delete;

    // Takes ownership; an indicator already in the list is left alone.
    void Add(TDeviceController *Controller);
    TDeviceController *Controller(int Index) const { return Controllers.at(size_t(Index)).get(); }
    int Count() const { return int(Controllers.size()); }

    // The panel's own events (its rectangle R; points in panel coordinates).
    void DrawPanel(QPainter &Painter, const QRect &R);
    void MouseDown(const QPoint &Pos);
    void MouseMove(const QPoint &Pos);
    void Repaint();

    QStatusBar *const StatusBar;
    QWidget *Panel() const;
    const QList<QPixmap> Icons;

private:
    std::vector<std::unique_ptr<TDeviceController>> Controllers;
    QList<QPixmap> Scaled;  // the icons at the panel's height
    QPointer<QWidget> FPanel;
    const bool OwnPanel;
    std::unique_ptr<TDevicePanelEvents> Events;
};
