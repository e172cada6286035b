/*
 * Implements the status-bar device indicators. TDeviceManager owns the TDeviceController objects,
 * draws their icons on a panel widget and handles clicks and moves there, and each controller
 * keeps its state and an optional balloon tip. The panel's paint and mouse events reach the
 * manager only through the TDevicePanelEvents filter. DrawPanel records each icon's rectangle, and
 * MouseDown and MouseMove then hit-test against it, so a click before the first paint finds no
 * icon. Controllers refresh through Update, which repaints the whole panel and refreshes the tip
 * if one exists.
 */
#include "terminal/ui/devicemanager.h"

#include "terminal/ui/balloontip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>

// Takes over the panel's drawing and mouse events for the manager.
class TDevicePanelEvents : public QObject {
public:
    explicit TDevicePanelEvents(TDeviceManager *Manager) : Manager(Manager) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        auto *panel = static_cast<QWidget *>(Watched);
        switch (Event->type()) {
        case QEvent::Paint: {
            QPainter p(panel);
            // Returning true consumes the paint event, so the panel's own painting does not run
            // and the manager draws everything, background included.
            Manager->DrawPanel(p, panel->rect());
            return true;
        }
        case QEvent::MouseButtonPress:
            Manager->MouseDown(static_cast<QMouseEvent *>(Event)->position().toPoint());
            return true;
        case QEvent::MouseMove:
            Manager->MouseMove(static_cast<QMouseEvent *>(Event)->position().toPoint());
            return true;
        case QEvent::Leave:  // leaving the bar is a move off every icon
            Manager->MouseMove(QPoint(-1, -1));
            // Returning false lets the panel still receive the leave event after the tips are
            // dealt with.
            return false;
        default: return false;
        }
    }

private:
    TDeviceManager *Manager;
};

// ---------------------------------------------------------------------------

TDeviceController::~TDeviceController() { HideHint(); }

void TDeviceController::Update()
{
    if (Manager) Manager->Repaint();
    UpdateHint();
}

void TDeviceController::ShowHint()
{
    // Without a manager there is no panel to anchor the tip to, so an indicator not yet added
    // shows nothing.
    if (!Manager) return;
    // The tip tells the state as it is when the operator asks.
    Update();
    if (!HintWnd) {
        // The tip is a child of the panel and is held through a QPointer. If the panel is
        // destroyed first, Qt deletes the tip with it and HintWnd reads null.
        HintWnd = new TBalloonTip(Manager->Panel());
        UpdateHint();
    }
    const QWidget *panel = Manager->Panel();
    // Rect is kept in panel coordinates, so it is mapped to screen coordinates for the tip.
    HintWnd->Activate(QRect(panel->mapToGlobal(Rect.topLeft()), Rect.size()));
}

void TDeviceController::UpdateHint()
{
    if (!HintWnd) return;
    const auto icon = State == StateWarning ? TBalloonTip::WarningIcon
                      : State == StateError ? TBalloonTip::ErrorIcon
                                            : TBalloonTip::NoIcon;
    HintWnd->SetTitle(Caption, icon);
    HintWnd->SetText(StateText);
}

void TDeviceController::HideHint()
{
    // A tip already destroyed along with its panel reads null and is skipped. Deleting the tip
    // also nulls HintWnd, so the next ShowHint builds a fresh one.
    if (HintWnd) delete HintWnd.data();
}

// ---------------------------------------------------------------------------

TDeviceManager::TDeviceManager(QStatusBar *StatusBar, const QList<QPixmap> &Icons, QWidget *Panel)
    : StatusBar(StatusBar), Icons(Icons), FPanel(Panel), OwnPanel(Panel == nullptr)
{
    // Only a panel the manager makes itself is added to the bar and later deleted; a panel passed
    // in is borrowed.
    if (OwnPanel) {
        FPanel = new QWidget(StatusBar);
        FPanel->setObjectName(QStringLiteral("pnlDevices"));
        FPanel->setMinimumSize(50, 16);
        FPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        StatusBar->addWidget(FPanel, 1);
        FPanel->show();
    }
    Events = std::make_unique<TDevicePanelEvents>(this);
    FPanel->setMouseTracking(true);
    FPanel->installEventFilter(Events.get());
    FPanel->update();
}

TDeviceManager::~TDeviceManager()
{
    // Controllers are freed first, while the panel and their tips still exist, so the HideHint in
    // each destructor finds its tip.
    Controllers.clear();
    if (FPanel) {
        // The filter object dies with the manager, while a borrowed panel lives on, so the filter
        // must be detached here.
        FPanel->removeEventFilter(Events.get());
        if (OwnPanel)
            delete FPanel.data();
        else
            FPanel->update();
    }
}

QWidget *TDeviceManager::Panel() const { return FPanel; }

void TDeviceManager::Add(TDeviceController *Controller)
{
    // A controller already in the list is ignored, since a second unique_ptr to the same object
    // would free it twice.
    for (const auto &c : Controllers)
        if (c.get() == Controller) return;
    Controllers.emplace_back(Controller);
    Controller->Manager = this;
    Controller->Update();
    Repaint();
}

void TDeviceManager::Repaint()
{
    if (FPanel) FPanel->update();
}

void TDeviceManager::DrawPanel(QPainter &Painter, const QRect &R)
{
    // Icons as high as the bar; made again when the bar's height changes.
    if (Scaled.isEmpty() || Scaled.first().height() != R.height()) {
        Scaled.clear();
        for (const QPixmap &icon : Icons)
            Scaled << icon.scaled(R.height(), R.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (Scaled.isEmpty()) return;
    const int size = Scaled.first().width();
    // Right to left from the first indicator; one icon's room stays free at
    // the right edge for the size grip.
    int x = R.x() + R.width() - size - R.height() - 5;
    for (const auto &c : Controllers) {
        c->Rect = QRect(x, R.top(), size, R.height());
        Painter.fillRect(c->Rect, FPanel->palette().brush(FPanel->backgroundRole()));
        if (c->ImageIndex >= 0 && c->ImageIndex < Scaled.size())
            Painter.drawPixmap(x, R.top(), Scaled.at(c->ImageIndex));
        // The overlays are the last three icons, so State 1 to 3 maps to Scaled.size()-3 through
        // Scaled.size()-1. With six icons, StateWarning (2) gives 2+6-4 = 4, the warning triangle.
        const int overlay = c->State + int(Scaled.size()) - 4;
        if (c->State != 0 && overlay >= 0 && overlay < Scaled.size())
            Painter.drawPixmap(x, R.top(), Scaled.at(overlay));
        x -= size + 5;
    }
}

void TDeviceManager::MouseDown(const QPoint &Pos)
{
    // Only the first icon hit gets a tip; icons never overlap because 5 pixels separate each one
    // from the next.
    for (const auto &c : Controllers)
        if (c->Rect.contains(Pos)) {
            c->ShowHint();
            return;
        }
}

void TDeviceManager::MouseMove(const QPoint &Pos)
{
    // Every tip whose icon is not under the pointer is hidden, so moving off the clicked icon or
    // leaving the bar (point -1,-1) closes it. Moving the pointer never opens a tip.
    for (const auto &c : Controllers)
        if (!c->Rect.contains(Pos)) c->HideHint();
}
