#pragma once

#include "platform/grid/column.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

#include <optional>

class IniFile;

// Column widths in desktop.ini: keys "col_1" to "col_N" of a window's or
// page's section, by the columns' present order.

// Each column takes its stored width, keeping its own where there is no
// key. A stored width is kept between `minimum` (at least a width that can
// still be seen and grabbed) and the screen's width: a file edited by hand
// or written by a broken run neither hides a column nor makes one that
// never ends.
void ReadColumnWidths(const IniFile &desktop, const QString &section, QVector<grid::Column> &columns, int minimum = 0);
// A window's stored place and size (as desktop.ini holds them, any
// integers), kept on the screen's available area: no larger than it, no
// smaller than `minimum`, and moved inside it. Without a left or a top the
// bounded size is centred on the area that way.
QRect BoundWindowGeometry(std::optional<qint64> left, std::optional<qint64> top, qint64 width, qint64 height,
                          const QSize &minimum);
// A window's place and size from the keys "left", "top", "width" and
// "height" of its section, bounded as above. A missing key, or one that
// holds no integer, takes the given size or place; without a place the
// window is centred. Nothing is computed from a stored value before it is
// bounded: the file may hold any integer.
QRect ReadWindowGeometry(const IniFile &desktop, const QString &section, const QSize &size, std::optional<QPoint> place,
                         const QSize &minimum);

void WriteColumnWidths(IniFile &desktop, const QString &section, const QVector<grid::Column> &columns);
