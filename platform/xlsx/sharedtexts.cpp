/*
 * Builds the Russian-language messages reported when a cell names a shared string that does not
 * exist, or when a shared string is longer than the cell text limit.
 */
#include "platform/xlsx/sharedtexts.h"

#include "platform/ooxml/ooxml.h"

namespace xlsx {

QString missingSharedText(int row, int column, const QString &index)
{
    return QStringLiteral("ячейка %1 ссылается на строку «%2», которой нет").arg(ooxml::cellRef(column, row), index);
}

QString sharedTextTooLong(qint64 index)
{
    return QStringLiteral("в общей строке %1 текст длиннее %2 знаков").arg(index).arg(ooxml::kMaxCellText);
}

}  // namespace xlsx
