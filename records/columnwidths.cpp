/*
 * Keeps window places, window sizes and column widths read from desktop.ini inside the primary
 * screen's available area. Window values are bounded in 64 bits before anything is added to them;
 * column widths are held between a floor and the screen width and are written back unchanged.
 */
#include "records/columnwidths.h"

#include "platform/ini/inifile.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// Keys are one-based: position 0 is "col_1".
QString WidthKey(int position) { return QStringLiteral("col_%1").arg(position + 1); }

constexpr int kMinColumnWidth = 8;

// Without a screen (none attached yet) a large desktop's.
QRect ScreenArea()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) return screen->availableGeometry();
    return QRect(0, 0, 3840, 2160);
}

}  // namespace

QRect BoundWindowGeometry(std::optional<qint64> left, std::optional<qint64> top, qint64 width, qint64 height,
                          const QSize &minimum)
{
    const QRect area = ScreenArea();
    // In 64 bits: a stored left of 2^31 - 1 plus a width must not wrap.
    const auto bound = [](qint64 value, qint64 low, qint64 high) { return int(qBound(low, value, qMax(low, high))); };
    const int w = bound(width, minimum.width(), area.width());
    const int h = bound(height, minimum.height(), area.height());
    // For example, on an area 0 to 1920 with w = 800, a missing left gives (1920 - 800) / 2 = 560,
    // and a stored left of 5000 is bounded to 1120.
    const int x =
        bound(left.value_or(area.left() + (area.width() - w) / 2), area.left(), qint64(area.left()) + area.width() - w);
    const int y =
        bound(top.value_or(area.top() + (area.height() - h) / 2), area.top(), qint64(area.top()) + area.height() - h);
    return QRect(x, y, w, h);
}

QRect ReadWindowGeometry(const IniFile &desktop, const QString &section, const QSize &size, std::optional<QPoint> place,
                         const QSize &minimum)
{
    const auto stored = [&](const QString &key) -> std::optional<qint64> {
        int value = 0;
        // A value parseInteger rejects counts as missing, so the given size or place takes its
        // place.
        if (IniFile::parseInteger(desktop.readString(section, key), value)) return value;
        return std::nullopt;
    };
    std::optional<qint64> left = stored(QStringLiteral("left"));
    std::optional<qint64> top = stored(QStringLiteral("top"));
    // The given place only fills in missing keys; stored ones win.
    if (place) {
        if (!left) left = place->x();
        if (!top) top = place->y();
    }
    return BoundWindowGeometry(left, top, stored(QStringLiteral("width")).value_or(size.width()),
                               stored(QStringLiteral("height")).value_or(size.height()), minimum);
}

void ReadColumnWidths(const IniFile &desktop, const QString &section, QVector<grid::Column> &columns, int minimum)
{
    for (int i = 0; i < columns.size(); ++i) {
        grid::Column &c = columns[i];
        // The floor is never below kMinColumnWidth, even with the default minimum of 0.
        const int low = qMax(minimum, kMinColumnWidth);
        // The current width is the default, so a missing key keeps it, and that width is bounded
        // as well.
        c.width = qBound(low, desktop.readInteger(section, WidthKey(i), c.width), qMax(low, ScreenArea().width()));
    }
}

void WriteColumnWidths(IniFile &desktop, const QString &section, const QVector<grid::Column> &columns)
{
    // Widths are written by present position, so after a reorder a key holds whichever column now
    // stands there.
    for (int i = 0; i < columns.size(); ++i) desktop.writeInteger(section, WidthKey(i), columns[i].width);
}
