/*
 * Reorders and restyles a page's columns from a page file, one section per column field.
 * PositionOf finds a column's present slot by its field. The slot has to be looked up again for
 * each field because earlier moves shift the columns.
 */
#include "pages/pagefile.h"

#include "platform/ini/inifile.h"

namespace {

// Returns the first column whose field matches, ignoring case, or -1 when none does.
int PositionOf(const QVector<grid::Column> &columns, const QString &field)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].field.compare(field, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

}  // namespace

QStringList ApplyPageFile(const IniFile &pageFile, QVector<grid::Column> &columns)
{
    QStringList warnings;
    QStringList layoutOrder;
    // The fields are copied before any move. The loop then visits each column once, even though
    // columns.move reorders the vector under it.
    for (const grid::Column &c : columns) layoutOrder << c.field;
    for (const QString &field : layoutOrder) {
        if (field.isEmpty() || !pageFile.sectionExists(field)) continue;
        int at = PositionOf(columns, field);
        // The column's present slot is the default, so a section without "index" leaves the column
        // where it is.
        const int index = pageFile.readInteger(field, QStringLiteral("index"), at);
        if (index < 0 || index >= columns.size()) {
            warnings << QStringLiteral("%1: [%2] index=%3 is outside 0..%4; the column stays in place")
                            .arg(pageFile.path(), field)
                            .arg(index)
                            .arg(columns.size() - 1);
        } else if (index != at) {
            // Example: with five columns, a column at slot 1 with index=3 lands at slot 3, and the
            // columns that were at 2 and 3 shift down to 1 and 2.
            columns.move(at, index);
            at = index;
        }
        grid::Column &c = columns[at];
        c.visible = pageFile.readBool(field, QStringLiteral("visible"), c.visible);
        c.title = pageFile.readString(field, QStringLiteral("title"), c.title);
        c.footerFormat = pageFile.readString(field, QStringLiteral("footer.displayformat"), c.footerFormat);
        c.footerText = pageFile.readString(field, QStringLiteral("footer.value"), c.footerText);
    }
    return warnings;
}
