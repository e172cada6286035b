#include "platform/xlsx/sharedtexts.h"

#include "platform/ooxml/ooxml.h"

#include <algorithm>

namespace xlsx {

std::vector<qint64> SharedTextRefs::wanted() const
{
    std::vector<qint64> out;
    out.reserve(refs_.size());
    for (const Ref &r : refs_) out.push_back(r.index);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QString SharedTextRefs::resolve(const QHash<qint64, QString> &texts, Sheet *sheet) const
{
    for (const Ref &r : refs_)
        if (!texts.contains(r.index)) return missingSharedText(r.row, r.column, QString::number(r.index));
    for (const Ref &r : refs_) sheet->set(r.row, r.column, texts.value(r.index));
    return {};
}

QString missingSharedText(int row, int column, const QString &index)
{
    return QStringLiteral("ячейка %1 ссылается на строку «%2», которой нет").arg(ooxml::cellRef(column, row), index);
}

QString sharedTextTooLong(qint64 index)
{
    return QStringLiteral("в общей строке %1 текст длиннее %2 знаков").arg(index).arg(ooxml::kMaxCellText);
}

}  // namespace xlsx
