#include "records/columnwidths.h"

#include "platform/ini/inifile.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

QString WidthKey(int position) { return QStringLiteral("col_%1").arg(position + 1); }

constexpr int kMinColumnWidth = 8;

// Without a screen (none attached yet) a large desktop's.
QRect ScreenArea()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) return screen->availableGeometry();
    return QRect(0, 0, 3840, 2160);
}

}  // namespace

QRect BoundWindowGeometry(qint64 left, qint64 top, qint64 width, qint64 height, const QSize &minimum)
{
    const QRect area = ScreenArea();
    // In 64 bits: a stored left of 2^31 - 1 plus a width must not wrap.
    const auto bound = [](qint64 value, qint64 low, qint64 high) { return int(qBound(low, value, qMax(low, high))); };
    const int w = bound(width, minimum.width(), area.width());
    const int h = bound(height, minimum.height(), area.height());
    const int x = bound(left, area.left(), qint64(area.left()) + area.width() - w);
    const int y = bound(top, area.top(), qint64(area.top()) + area.height() - h);
    return QRect(x, y, w, h);
}

void ReadColumnWidths(const IniFile &desktop, const QString &section, QVector<grid::Column> &columns, int minimum)
{
    for (int i = 0; i < columns.size(); ++i) {
        grid::Column &c = columns[i];
        const int low = qMax(minimum, kMinColumnWidth);
        c.width = qBound(low, desktop.readInteger(section, WidthKey(i), c.width), qMax(low, ScreenArea().width()));
    }
}

void WriteColumnWidths(IniFile &desktop, const QString &section, const QVector<grid::Column> &columns)
{
    for (int i = 0; i < columns.size(); ++i) desktop.writeInteger(section, WidthKey(i), columns[i].width);
}
