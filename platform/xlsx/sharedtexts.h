#pragma once

// Both workbook formats keep most texts once, in a table of shared
// strings, and let cells name them by index. A cell that names one gets its
// text once the sheet is read, so that only the strings some kept cell uses
// are decoded and kept, however large the table.

#include "platform/xlsx/workbook.h"

#include <QHash>
#include <QString>

#include <vector>

namespace xlsx {

class SharedTextRefs {
public:
    // 1-based, as a spreadsheet counts.
    void add(int row, int column, qint64 index) { refs_.push_back({row, column, index}); }
    bool empty() const { return refs_.empty(); }
    // The indices named, ascending, each once.
    std::vector<qint64> wanted() const;
    // Gives every cell its text. A cell naming a text that `texts` does not
    // hold leaves the sheet as it is; the cause is returned (empty when
    // every text was there).
    QString resolve(const QHash<qint64, QString> &texts, Sheet *sheet) const;

private:
    struct Ref {
        int row, column;
        qint64 index;
    };
    std::vector<Ref> refs_;
};

// The causes said for a damaged table or reference.
QString missingSharedText(int row, int column, const QString &index);
QString sharedTextTooLong(qint64 index);

}  // namespace xlsx
