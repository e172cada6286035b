/*
 * Keeps stored window geometry and grid column widths within the primary screen's available area.
 * Column widths are read from and written to an ini section under keys that count from 1, so the
 * column at position 0 is stored as col_1.
 */
#include "dictionaries/columnwidths.h"

#include "platform/ini/inifile.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

QString WidthKey(int position) { return QStringLiteral("col_%1").arg(position + 1); }

constexpr int kMinColumnWidth = 8;

// Without a screen (none attached yet) a large desktop's.
QRect ScreenArea() {
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return QRect(0, 0, 3840, 2160);
}

}  // namespace

QRect BoundWindowGeometry(const QRect &stored, const QSize &minimum) {
    const QRect area = ScreenArea();
    // In 64 bits: a stored left of 2^31 - 1 plus a width must not wrap.
    const auto bound = [](qint64 value, qint64 low, qint64 high) { return int(qBound(low, value, qMax(low, high))); };
    // When the minimum is wider than the area, qMax(low, high) lets the minimum win, so the window
    // may be wider than the screen.
    const int width = bound(stored.width(), minimum.width(), area.width());
    const int height = bound(stored.height(), minimum.height(), area.height());
    // Example: an area 1920 wide at 0, a width of 800 and a stored left of 1500 give a left of
    // 1920 - 800 = 1120, so the right edge stays on screen.
    const int left = bound(stored.left(), area.left(), qint64(area.left()) + area.width() - width);
    const int top = bound(stored.top(), area.top(), qint64(area.top()) + area.height() - height);
    return QRect(left, top, width, height);
}

void ReadColumnWidths(const IniFile &desktop, const QString &section, QVector<grid::Column> &columns, int minimum)
{
    for (int i = 0; i < columns.size(); ++i) {
        grid::Column &c = columns[i];
        const int low = qMax(minimum, kMinColumnWidth);
        // An absent key keeps the column's current width; the floor is never below 8, and the
        // ceiling is the screen width.
        c.width = qBound(low, desktop.readInteger(section, WidthKey(i), c.width), qMax(low, ScreenArea().width()));
    }
}

void WriteColumnWidths(IniFile &desktop, const QString &section, const QVector<grid::Column> &columns)
{
    for (int i = 0; i < columns.size(); ++i)
        desktop.writeInteger(section, WidthKey(i), columns[i].width);
}
