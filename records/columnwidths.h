#pragma once

#include "platform/grid/column.h"

#include <QString>
#include <QVector>

class IniFile;

// Column widths in desktop.ini: keys "col_1" to "col_N" of a window's or
// page's section, by the columns' present order.

// Each column takes its stored width, keeping its own where there is no
// key; a width below `minimum` becomes `minimum`.
void ReadColumnWidths(const IniFile &desktop, const QString &section, QVector<grid::Column> &columns,
                      int minimum = 0);
void WriteColumnWidths(IniFile &desktop, const QString &section, const QVector<grid::Column> &columns);
