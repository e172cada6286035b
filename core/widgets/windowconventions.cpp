#include "core/widgets/windowconventions.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScreen>
#include <QStyleHints>

namespace {

// Room of the frame's buttons and edges beside the title text.
constexpr int kFrameRoom = 150;

class WindowConventions : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            // Before the first show, so the frame is made with these flags.
            if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && dialog->isWindow()) {
                const Qt::WindowFlags kept = dialog->windowFlags() & Qt::WindowStaysOnTopHint;
                dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | kept);
            }
            break;
        case QEvent::Show:
            if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && dialog->isWindow()) {
                int wanted = TitleWidth(dialog);
                if (const QScreen *screen = dialog->screen())
                    wanted = qMin(wanted, screen->availableGeometry().width());
                if (dialog->width() < wanted && dialog->maximumWidth() >= wanted)
                    dialog->resize(wanted, dialog->height());
            }
            break;
        case QEvent::KeyPress: {
            auto *edit = qobject_cast<QDateTimeEdit *>(watched);
            const auto *key = static_cast<QKeyEvent *>(event);
            if (!edit || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ||
                (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab))
                break;
            // The window moves the focus from the field as it does from any
            // other; the field itself would step through its sections.
            QKeyEvent forWindow(QEvent::KeyPress, key->key(), key->modifiers());
            QCoreApplication::sendEvent(edit->window(), &forWindow);
            return true;
        }
        default: break;
        }
        return false;
    }
};

}  // namespace

int TitleWidth(const QWidget *window)
{
    // The desktop shows the program's name after the window's own title.
    QString shown = window->windowTitle();
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && !shown.contains(program)) shown += QStringLiteral(" \u2014 ") + program;
    // Desktops draw titles bold and often larger than the window's text.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.15);
    return QFontMetrics(font).horizontalAdvance(shown) + kFrameRoom;
}

void InstallWindowConventions()
{
    static WindowConventions *conventions = nullptr;
    if (conventions || !qApp) return;
    conventions = new WindowConventions(qApp);
    qApp->installEventFilter(conventions);
    // Some desktops leave the shortcuts out of context menus; the grids'
    // menus are where the operator learns them.
    QGuiApplication::styleHints()->setShowShortcutsInContextMenus(true);
}
