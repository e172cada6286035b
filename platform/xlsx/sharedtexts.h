#pragma once

// Both workbook formats keep most texts once, in a table of shared
// strings, and let cells name them by index (see Sheet::setSharedText).
// The causes said for a damaged table or reference:

#include <QString>

namespace xlsx {

QString missingSharedText(int row, int column, const QString &index);
QString sharedTextTooLong(qint64 index);

}  // namespace xlsx
