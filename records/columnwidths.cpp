#include "records/columnwidths.h"

#include "platform/ini/inifile.h"

namespace {
QString WidthKey(int position) { return QStringLiteral("col_%1").arg(position + 1); }
}  // namespace

void ReadColumnWidths(const IniFile &desktop, const QString &section, QVector<grid::Column> &columns, int minimum)
{
    for (int i = 0; i < columns.size(); ++i) {
        grid::Column &c = columns[i];
        c.width = qMax(minimum, desktop.readInteger(section, WidthKey(i), c.width));
    }
}

void WriteColumnWidths(IniFile &desktop, const QString &section, const QVector<grid::Column> &columns)
{
    for (int i = 0; i < columns.size(); ++i)
        desktop.writeInteger(section, WidthKey(i), columns[i].width);
}
