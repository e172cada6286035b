/*
 * Fills the first worksheet of an Excel template with the rows of a report::RowSource and saves
 * the result as a new workbook. fillTemplate reads every package entry into memory and hands the
 * first sheet to a Filler. The Filler finds the row holding [tbl.field] markers and drops columns
 * whose title names a blank parameter or whose field is hidden. It then writes one copy of the
 * marker row per data row, moves the rows below down and rewrites formulas, merged ranges,
 * reference lists and the dimension to match. Other cells get their [name] parameters substituted,
 * rows are fitted to wrapped text and the page is set up through SheetPrint; added styles are
 * written back and the calculation chain is dropped. exportWorkbook checks the template, asks for
 * the target file and produces it through privatefile::produceFile.
 */
#include "platform/xlsx/templatefill.h"

#include "platform/base/exception.h"
#include "platform/base/privatefile.h"
#include "platform/base/readfile.h"
#include "platform/dialogs/dialogs.h"
#include "platform/report/rowsource.h"
#include "platform/report/textexpr.h"
#include "platform/ooxml/ooxml.h"
#include "platform/ooxml/package.h"
#include "platform/xlsx/sheetprint.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <functional>

namespace xlsx {

namespace {

using namespace ooxml;

// Matches a cell whose whole text, apart from surrounding blanks, is [tbl.X]; capture 1 is X,
// which callers trim and compare without case. For example " [tbl.Name] " gives "Name".
const QRegularExpression kDataMarker(QStringLiteral(R"(^\s*\[tbl\.([^\]]+)\]\s*$)"));
// Finds [name] anywhere in a text, name being an identifier; a marker such as [tbl.Name] does not
// match because the dot is outside the identifier characters.
const QRegularExpression kParamRef(QStringLiteral(R"(\[([A-Za-z_][A-Za-z0-9_]*)\])"));
// A cell or range reference outside strings and other sheets' names.
const QRegularExpression kRef(QStringLiteral(
    R"((?<![A-Za-z0-9_.!$"])(\$?)([A-Z]{1,3})(\$?)(\d+)(?::(\$?)([A-Z]{1,3})(\$?)(\d+))?(?![A-Za-z0-9_(]))"));

// Calls `visit` with each merged range of a sheet's list and its corners;
// `visit` may remove the element or add others, which it is not shown.
// The list's count follows.
template <class Visit>
void eachMergeCell(QDomElement &merges, Visit visit)
{
    // The ranges are collected first because `visit` may remove or append mergeCell elements,
    // which would break a walk along the live sibling chain.
    QList<QDomElement> list;
    for (QDomElement m = merges.firstChildElement(QStringLiteral("mergeCell")); !m.isNull();
         m = m.nextSiblingElement(QStringLiteral("mergeCell")))
        list << m;
    for (QDomElement &m : list) {
        int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        // A range whose ref does not parse is skipped and left unchanged.
        if (parseRangeRef(m.attribute(QStringLiteral("ref")), &c1, &r1, &c2, &r2)) visit(m, c1, r1, c2, r2);
    }
    // Recounted after all visits, so the count includes ranges that `visit` appended and leaves
    // out those it removed.
    merges.setAttribute(QStringLiteral("count"), merges.elementsByTagName(QStringLiteral("mergeCell")).size());
}

// Rewrites the reference lists ("sqref") of a sheet's conditional formats,
// validations and selections.
template <class Map>
void mapReferenceLists(QDomDocument &doc, Map map)
{
    // Each element of these kinds anywhere in the sheet has its whole sqref passed to `map`, so
    // `map` must cope with a blank-separated list of several references.
    for (const QString &tag :
         {QStringLiteral("conditionalFormatting"), QStringLiteral("dataValidation"), QStringLiteral("selection")}) {
        const QDomNodeList nodes = doc.elementsByTagName(tag);
        for (int i = 0; i < nodes.size(); ++i) {
            QDomElement e = nodes.at(i).toElement();
            if (e.hasAttribute(QStringLiteral("sqref")))
                e.setAttribute(QStringLiteral("sqref"), map(e.attribute(QStringLiteral("sqref"))));
        }
    }
}

// Rewrites each reference of a formula or a reference list (a match of
// kRef) into what `rewrite` makes of it; the text between stays.
QString rewriteRefs(const QString &text, const std::function<QString(const QRegularExpressionMatch &)> &rewrite)
{
    QString out;
    int from = 0;
    auto it = kRef.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // The text between matches is copied unchanged and each match becomes rewrite(m); in
        // "SUM(A5:B5)" only "A5:B5" goes to `rewrite`, and "SUM(" and ")" are kept.
        out += text.mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
        out += rewrite(m);
    }
    return out + text.mid(from);
}

// Rewrites the row numbers of the references in a formula or a reference
// list. `single` maps a row of a lone reference, `range` the two rows of a
// range; $-anchored rows keep their number where `keepAnchored`.
QString mapRefs(const QString &text, const std::function<int(int)> &single,
                const std::function<QPair<int, int>(int, int)> &range, bool keepAnchored)
{
    // kRef captures: 1 and 3 are the $ signs before the first cell's column and row, 2 its
    // letters, 4 its row; 5 to 8 are the same for the range's second cell and are empty for a lone
    // reference. Letters and $ signs are copied as they are; only row numbers change.
    return rewriteRefs(text, [&](const QRegularExpressionMatch &m) {
        const int r1 = m.captured(4).toInt();
        const bool anchored1 = keepAnchored && !m.captured(3).isEmpty();
        if (m.captured(6).isEmpty())
            return m.captured(1) + m.captured(2) + m.captured(3) + QString::number(anchored1 ? r1 : single(r1));
        // For example, with keepAnchored "A$5:B6" keeps 5 and takes the second number that
        // range(5, 6) returns.
        const int r2 = m.captured(8).toInt();
        const bool anchored2 = keepAnchored && !m.captured(7).isEmpty();
        const auto [n1, n2] = range(r1, r2);
        return m.captured(1) + m.captured(2) + m.captured(3) + QString::number(anchored1 ? r1 : n1) + u':' +
               m.captured(5) + m.captured(6) + m.captured(7) + QString::number(anchored2 ? r2 : n2);
    });
}

// Rewrites the columns of the references in a formula or a reference list:
// `single` maps a lone reference's column (0: gone), `range` a range's two
// columns ((0, 0): gone); a reference that is gone reads #REF!.
QString mapColumns(const QString &text, const std::function<int(int)> &single,
                   const std::function<QPair<int, int>(int, int)> &range)
{
    return rewriteRefs(text, [&](const QRegularExpressionMatch &m) {
        int c1 = 0, r1 = 0;
        // A reference whose cell does not parse is returned unchanged.
        if (!parseCellRef(m.captured(2) + m.captured(4), &c1, &r1)) return m.captured();
        if (m.captured(6).isEmpty()) {
            const int c = single(c1);
            // With column B dropped, single(2) is 0 and "B7" becomes "#REF!", while "C7" with
            // single(3) == 2 becomes "B7", keeping its $ signs and row.
            return c == 0 ? QStringLiteral("#REF!") : m.captured(1) + columnName(c) + m.captured(3) + m.captured(4);
        }
        int c2 = 0, r2 = 0;
        if (!parseCellRef(m.captured(6) + m.captured(8), &c2, &r2)) return m.captured();
        const auto [n1, n2] = range(c1, c2);
        // Only a 0 first end marks the range as gone, which is what `range` gives when none of its
        // columns stays.
        return n1 == 0 ? QStringLiteral("#REF!")
                       : m.captured(1) + columnName(n1) + m.captured(3) + m.captured(4) + u':' + m.captured(5) +
                             columnName(n2) + m.captured(7) + m.captured(8);
    });
}

QDomElement firstChild(const QDomElement &e, const QString &tag) { return e.firstChildElement(tag); }

// Holds the package entries, the parameters and the hidden fields by reference and edits the
// entries in place, so it must not outlive the caller's objects. The shared strings, the date base
// and the list of date styles are read once here; styles_ is edited as styles are added and is
// written back by fill.
class Filler {
public:
    Filler(QMap<QString, QByteArray> &entries, const Parameters &params, const QStringList &hiddenFields)
        : entries_(entries), params_(params), hiddenFields_(hiddenFields)
    {
        // strings_ lets cellText resolve shared-string cells; base1904_ decides the serial numbers
        // written for dates.
        strings_ = sharedStrings(entries.value(QStringLiteral("xl/sharedStrings.xml")));
        base1904_ = uses1904Dates(entries.value(QStringLiteral("xl/workbook.xml")));
        // Without a styles part, styles_ stays null and wrappingStyle and dateStyle hand back the
        // base style unchanged.
        if (entries.contains(QStringLiteral("xl/styles.xml"))) {
            styles_.setContent(entries.value(QStringLiteral("xl/styles.xml")));
            dateStyles_ = ooxml::dateStyles(entries.value(QStringLiteral("xl/styles.xml")));
        }
    }

    // Works in a fixed order: find the marker row, drop columns while cells still hold their
    // template positions, detach all rows, then put them back in order, with data rows in place of
    // the marker row and later rows shifted. Sheet-wide references, print set-up and the dimension
    // come after that. Throws when the sheet part is not well-formed XML.
    void fill(const QString &sheetPath, report::RowSource &tbl)
    {
        QDomDocument doc;
        if (!doc.setContent(entries_.value(sheetPath))) throw Exception(QStringLiteral("Шаблон книги поврежден"));
        QDomElement sheetData = doc.documentElement().firstChildElement(QStringLiteral("sheetData"));
        QList<QDomElement> rows;
        for (QDomElement r = sheetData.firstChildElement(QStringLiteral("row")); !r.isNull();
             r = r.nextSiblingElement(QStringLiteral("row")))
            rows << r;
        // The marker row is the first row with a cell matching kDataMarker; with none, markerIndex
        // stays -1 and the sheet only gets parameter substitution and print set-up.
        int markerIndex = -1;
        for (int i = 0; i < rows.size() && markerIndex < 0; ++i)
            for (QDomElement c = rows[i].firstChildElement(QStringLiteral("c")); !c.isNull();
                 c = c.nextSiblingElement(QStringLiteral("c")))
                if (kDataMarker.match(cellText(c)).hasMatch()) {
                    markerIndex = i;
                    break;
                }

        const int markerRow = markerIndex >= 0 ? rows[markerIndex].attribute(QStringLiteral("r")).toInt() : -1;
        // Columns are dropped only when a row numbered markerRow - 1 is present; with the marker
        // in row 1, or no row right above it, not even hidden fields' columns go.
        for (const QDomElement &r : rows)
            if (markerRow > 1 && r.attribute(QStringLiteral("r")).toInt() == markerRow - 1) {
                // Merged into one ascending list without duplicates, as dropColumns needs; blank
                // titles {3, 5} and hidden {5} give {3, 5}.
                QList<int> dropped = blankTitledColumns(r) + hiddenColumns(rows[markerIndex]);
                std::sort(dropped.begin(), dropped.end());
                dropped.erase(std::unique(dropped.begin(), dropped.end()), dropped.end());
                dropColumns(doc, rows, dropped);
                break;
            }
        // All rows are detached and appended again in the same order, so sheetData stays in
        // ascending order with the data rows where the marker row was.
        for (QDomElement &r : rows) sheetData.removeChild(r);
        int copies = 0, lastRow = 0;
        QList<QDomElement> fixedRows;  // all but the data rows
        for (int i = 0; i < rows.size(); ++i) {
            if (i == markerIndex) {
                copies = writeDataRows(doc, sheetData, rows[i], markerRow, tbl);
                continue;
            }
            const int rowNo = rows[i].attribute(QStringLiteral("r")).toInt();
            // Rows below the marker move down by copies - 1: with marker row 6 and 4 data rows,
            // row 8 becomes row 11. With no data rows std::max keeps the shift at 0, since the
            // emptied marker row stays.
            const int delta = markerRow > 0 && rowNo > markerRow ? std::max(copies, 1) - 1 : 0;
            QDomElement row = rows[i];
            moveRow(row, rowNo + delta, markerRow, copies);
            substituteParams(row);
            sheetData.appendChild(row);
            fixedRows << row;
            // The rows come in ascending order, so lastRow ends as the highest fixed row's new
            // number.
            lastRow = rowNo + delta;
        }
        // The data rows count too: marker row 6 with 4 copies reaches row 9. Without a marker this
        // gives -1 + 1 - 1 = -1, and lastRow is kept.
        lastRow = std::max(lastRow, markerRow + std::max(copies, 1) - 1);
        if (markerRow > 0) adjustSheetRefs(doc, markerRow, copies);
        preparePrint(doc, fixedRows, markerRow);
        // Only the end cell's row is raised to lastRow; the start cell is kept and the range never
        // shrinks, so "A1:F10" with lastRow 14 becomes "A1:F14". A ref without ':' does not parse
        // and is left unchanged.
        QDomElement dim = doc.documentElement().firstChildElement(QStringLiteral("dimension"));
        if (!dim.isNull()) {
            const QString ref = dim.attribute(QStringLiteral("ref"));
            const QString end = ref.section(u':', 1, 1);
            int col = 0, row = 0;
            if (parseCellRef(end, &col, &row))
                dim.setAttribute(QStringLiteral("ref"),
                                 ref.section(u':', 0, 0) + u':' + cellRef(col, std::max(row, lastRow)));
        }
        // toByteArray(-1) writes the XML without indentation or added line breaks.
        entries_[sheetPath] = doc.toByteArray(-1);
        if (!styles_.isNull()) entries_[QStringLiteral("xl/styles.xml")] = styles_.toByteArray(-1);
        // Runs after the sheet is stored, because it also edits the workbook part that
        // preparePrint may have rewritten.
        dropCalcChain();
    }

private:
    // Titles as tall as their wrapped lines (a long fuel name takes three),
    // the page turned and fitted to the paper's width, and the table's
    // title row (the row above the data, with the rows merged into it) on
    // every printed page.
    void preparePrint(QDomDocument &doc, QList<QDomElement> &fixedRows, int markerRow)
    {
        SheetPrint print(entries_.value(QStringLiteral("xl/styles.xml")));
        const auto text = [this](const QDomElement &c) { return cellText(c); };
        // Only rows outside the table are fitted here; data rows got their heights in
        // writeDataRows.
        for (QDomElement &row : fixedRows) print.fitWrappedRow(doc, row, text);
        SheetPrint::setUpPage(doc);
        // Titles repeat only when a row above the marker exists.
        if (markerRow <= 1) return;
        // The title block widens upward to the top of any merged range ending in the title row: a
        // heading merged over rows 3 to 5 above marker row 6 makes rows 3 to 5 repeat. Rows above
        // the marker keep their numbers, so these refs match the template.
        int first = markerRow - 1;
        const QDomElement merges = doc.documentElement().firstChildElement(QStringLiteral("mergeCells"));
        for (QDomElement m = merges.firstChildElement(QStringLiteral("mergeCell")); !m.isNull();
             m = m.nextSiblingElement(QStringLiteral("mergeCell"))) {
            int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
            if (parseRangeRef(m.attribute(QStringLiteral("ref")), &c1, &r1, &c2, &r2) && r1 < markerRow - 1 &&
                r2 == markerRow - 1)
                first = std::min(first, r1);
        }
        // The title row must be present and hold at least one cell; an empty or missing row gets
        // no print titles.
        const bool titled = std::any_of(fixedRows.cbegin(), fixedRows.cend(), [markerRow](const QDomElement &r) {
            return r.attribute(QStringLiteral("r")).toInt() == markerRow - 1 &&
                   !r.firstChildElement(QStringLiteral("c")).isNull();
        });
        if (!titled) return;
        QString sheetName;
        // Only the name is used here; it is passed to withPrintTitles.
        firstSheetPath(entries_, &sheetName);
        entries_[QStringLiteral("xl/workbook.xml")] = SheetPrint::withPrintTitles(
            entries_.value(QStringLiteral("xl/workbook.xml")), sheetName, first, markerRow - 1);
    }

    // Returns the text of shared-string cells (an index outside strings_ gives an empty text), of
    // inline strings with all their runs joined, and of formula strings. Numbers, booleans and
    // other cells give an empty text, so markers and parameters are found only in text cells.
    QString cellText(const QDomElement &c) const
    {
        const QString type = c.attribute(QStringLiteral("t"));
        if (type == u"s") return strings_.value(c.firstChildElement(QStringLiteral("v")).text().toInt());
        if (type == u"inlineStr") {
            QString text;
            const QDomNodeList ts = c.firstChildElement(QStringLiteral("is")).elementsByTagName(QStringLiteral("t"));
            for (int i = 0; i < ts.size(); ++i) text += ts.at(i).toElement().text();
            return text;
        }
        if (type == u"str") return c.firstChildElement(QStringLiteral("v")).text();
        return {};
    }

    // A table's column whose title (the row above the marker row) names a
    // parameter that is blank stands for nothing (a fuel the site does not
    // have): the sheet leaves it out, as the page shows no such column.
    QList<int> blankTitledColumns(const QDomElement &titleRow) const
    {
        // A title holding several [name] references is blank when any one of them names a found
        // parameter whose formatted value is blank; names that are not parameters never make it
        // blank.
        QList<int> blank;
        for (QDomElement c = titleRow.firstChildElement(QStringLiteral("c")); !c.isNull();
             c = c.nextSiblingElement(QStringLiteral("c"))) {
            bool isBlank = false;
            for (auto it = kParamRef.globalMatch(cellText(c)); it.hasNext();) {
                bool found = false;
                const QVariant v = param(it.next().captured(1), &found);
                isBlank = isBlank || (found && report::formatValue(v, {}).trimmed().isEmpty());
            }
            int col = 0, row = 0;
            // The column comes from the cell's own reference, so a cell whose r does not parse is
            // never dropped.
            if (isBlank && parseCellRef(c.attribute(QStringLiteral("r")), &col, &row)) blank << col;
        }
        std::sort(blank.begin(), blank.end());
        return blank;
    }

    // The columns whose marker names a field the page does not show.
    QList<int> hiddenColumns(const QDomElement &markerRow) const
    {
        QList<int> hidden;
        // With no hidden fields the marker row is not scanned at all.
        if (hiddenFields_.isEmpty()) return hidden;
        for (QDomElement c = markerRow.firstChildElement(QStringLiteral("c")); !c.isNull();
             c = c.nextSiblingElement(QStringLiteral("c"))) {
            const auto m = kDataMarker.match(cellText(c));
            int col = 0, row = 0;
            if (m.hasMatch() && hiddenFields_.contains(m.captured(1).trimmed(), Qt::CaseInsensitive) &&
                parseCellRef(c.attribute(QStringLiteral("r")), &col, &row))
                hidden << col;
        }
        return hidden;
    }

    // Takes the columns `dropped` (1-based, ascending) out of the sheet:
    // their cells, widths and merged parts go, the columns to their right
    // move left, and references follow them (a range loses the columns it
    // held of them).
    static void dropColumns(QDomDocument &doc, const QList<QDomElement> &rows, const QList<int> &dropped)
    {
        // Columns are moved here while they still have their template positions, before any row is
        // renumbered.
        if (dropped.isEmpty()) return;
        // The column a column becomes; 0 for a dropped one.
        const auto moved = [&dropped](int col) {
            // With {2, 4} dropped: column 1 stays 1, column 3 becomes 2, column 5 becomes 3, and
            // columns 2 and 4 give 0.
            if (dropped.contains(col)) return 0;
            return col - int(std::count_if(dropped.cbegin(), dropped.cend(), [col](int d) { return d < col; }));
        };
        // A range's new ends: its first and last columns that stay.
        const auto movedRange = [&](int c1, int c2) -> QPair<int, int> {
            // Both ends are walked inward in template numbering until they reach a kept column;
            // with {2, 4} dropped, 2..4 gives (2, 2) and 2..2 gives (0, 0).
            int a = c1, b = c2;
            while (a <= b && moved(a) == 0) ++a;
            while (b >= a && moved(b) == 0) --b;
            return a <= b ? qMakePair(moved(a), moved(b)) : qMakePair(0, 0);
        };
        // A merged range that loses its first column keeps its text: the
        // first cell goes to the range's new first column in place of the
        // cell there, which the range hid.
        QHash<QPair<int, int>, int> anchors;  // (column, row) -> new column
        QSet<QPair<int, int>> hidden;
        QDomElement root = doc.documentElement();
        QDomElement merges = root.firstChildElement(QStringLiteral("mergeCells"));
        for (QDomElement m = merges.firstChildElement(QStringLiteral("mergeCell")); !m.isNull();
             m = m.nextSiblingElement(QStringLiteral("mergeCell"))) {
            int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
            if (!parseRangeRef(m.attribute(QStringLiteral("ref")), &c1, &r1, &c2, &r2)) continue;
            const int first = movedRange(c1, c2).first;
            // Only ranges whose first column is dropped and that still keep some column need their
            // text carried over.
            if (moved(c1) != 0 || first == 0) continue;
            anchors.insert({c1, r1}, first);
            int keptColumn = c1;
            while (moved(keptColumn) == 0) ++keptColumn;
            hidden.insert({keptColumn, r1});
        }
        const QString kR = QStringLiteral("r");
        for (const QDomElement &row : rows) {
            QList<QDomElement> cells;
            for (QDomElement c = row.firstChildElement(QStringLiteral("c")); !c.isNull();
                 c = c.nextSiblingElement(QStringLiteral("c")))
                cells << c;
            for (QDomElement &c : cells) {
                int col = 0, r = 0;
                if (!parseCellRef(c.attribute(kR), &col, &r)) continue;
                // An anchor wins over moved(col), so a dropped first cell of a merge survives at
                // the range's new first column.
                const int to = anchors.value({col, r}, moved(col));
                if (to == 0 || hidden.contains({col, r})) {
                    // Qt's DOM classes share their nodes, so removing through a copy of the const
                    // row handle detaches the cell from the sheet row.
                    QDomElement(row).removeChild(c);
                    continue;
                }
                c.setAttribute(kR, cellRef(to, r));
                QDomElement f = firstChild(c, QStringLiteral("f"));
                if (f.isNull()) continue;
                // The cached result is removed because the formula's references change; the value
                // is worked out again on opening.
                dropCachedValue(c);
                setText(f, mapColumns(f.text(), moved, movedRange));
            }
        }
        // Widths: one entry per column that stays, in order.
        QDomElement cols = root.firstChildElement(QStringLiteral("cols"));
        // Each col entry covering min..max is split into one entry per kept column, each a clone
        // keeping the width and other attributes, inserted before the original, which is then
        // removed. With column 3 dropped, an entry 2..4 becomes entries 2 and 3, the latter from
        // old column 4.
        if (!cols.isNull()) {
            QList<QDomElement> entries;
            for (QDomElement e = cols.firstChildElement(QStringLiteral("col")); !e.isNull();
                 e = e.nextSiblingElement(QStringLiteral("col")))
                entries << e;
            for (QDomElement &e : entries) {
                const int lo = e.attribute(QStringLiteral("min")).toInt(),
                          hi = e.attribute(QStringLiteral("max")).toInt();
                for (int col = lo; col <= hi; ++col) {
                    if (moved(col) == 0) continue;
                    QDomElement one = e.cloneNode(true).toElement();
                    one.setAttribute(QStringLiteral("min"), moved(col));
                    one.setAttribute(QStringLiteral("max"), moved(col));
                    cols.insertBefore(one, e);
                }
                cols.removeChild(e);
            }
        }
        // A merge left with no kept column, or reduced to a single cell, is removed; the others
        // get their new columns and keep their rows.
        if (!merges.isNull())
            eachMergeCell(merges, [&](QDomElement &m, int c1, int r1, int c2, int r2) {
                const auto [n1, n2] = movedRange(c1, c2);
                if (n1 == 0 || (n1 == n2 && r1 == r2))
                    merges.removeChild(m);
                else
                    m.setAttribute(QStringLiteral("ref"), cellRef(n1, r1) + u':' + cellRef(n2, r2));
            });
        // Both ends of the dimension go through movedRange; when no column of it stays it is left
        // unchanged.
        QDomElement dim = root.firstChildElement(QStringLiteral("dimension"));
        if (!dim.isNull()) {
            const QString ref = dim.attribute(QStringLiteral("ref"));
            int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
            if (parseRangeRef(ref, &c1, &r1, &c2, &r2)) {
                const auto [n1, n2] = movedRange(c1, c2);
                if (n1 > 0) dim.setAttribute(QStringLiteral("ref"), cellRef(n1, r1) + u':' + cellRef(n2, r2));
            }
        }
        // Conditional formats, validations and selections lose the dropped columns in the same way
        // as formulas.
        mapReferenceLists(doc, [&](const QString &refs) { return mapColumns(refs, moved, movedRange); });
    }

    // Names are compared without case and the first matching parameter wins; `found` tells a
    // missing name from a parameter whose value is null.
    QVariant param(const QString &name, bool *found) const
    {
        for (const auto &p : params_)
            if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
                *found = true;
                return p.second;
            }
        *found = false;
        return {};
    }

    int writeDataRows(QDomDocument &doc, QDomElement &sheetData, const QDomElement &marker, int markerRow,
                      report::RowSource &tbl)
    {
        const QStringList fields = tbl.fields();
        // Measures with the styles as edited so far, including ones added earlier in this fill.
        SheetPrint measure(styles_.isNull() ? QByteArray() : styles_.toByteArray(-1));
        // Caches each column's width, in the sheet's character units, for all data rows.
        QHash<int, double> columnChars;
        const QDomElement format = doc.documentElement().firstChildElement(QStringLiteral("sheetFormatPr"));
        // 15 points is used when the sheet has no sheetFormatPr or no defaultRowHeight.
        const double defaultHeight =
            format.attribute(QStringLiteral("defaultRowHeight"), QStringLiteral("15")).toDouble();
        // Rewound so the rows are read from the first, however far the source was read before.
        tbl.rewind();
        int n = 0;
        while (tbl.next()) {
            // Each data row is a deep copy of the template's marker row; the marker row itself is
            // never appended.
            QDomElement row = marker.cloneNode(true).toElement();
            moveRowAsCopy(row, markerRow, n);
            double height = 0;
            for (QDomElement c = row.firstChildElement(QStringLiteral("c")); !c.isNull();
                 c = c.nextSiblingElement(QStringLiteral("c"))) {
                const auto m = kDataMarker.match(cellText(c));
                if (m.hasMatch()) {
                    const QString field = m.captured(1).trimmed();
                    // A marker naming a field the source lacks throws and ends the whole fill
                    // before anything is written.
                    if (!fields.contains(field, Qt::CaseInsensitive))
                        throw Exception(QStringLiteral("В данных нет поля \"%1\" шаблона книги").arg(field));
                    const QVariant value = tbl.value(field);
                    setValue(doc, c, value);
                    // Only text values are measured and wrapped; numbers, dates and booleans keep
                    // their cell as it is.
                    if (value.metaType().id() == QMetaType::QString)
                        height = std::max(height, wrapWhenWider(doc, c, value.toString(), measure, columnChars));
                } else {
                    // Cells of the marker row without a marker get parameter substitution in every
                    // copy.
                    substituteParam(doc, c);
                }
            }
            // As tall as its longest name's lines.
            if (height > defaultHeight && height > row.attribute(QStringLiteral("ht")).toDouble()) {
                // Rounded up to a quarter point: 31.1 gives ceil(124.4) / 4 = 31.25, written as
                // "31.25". The row only grows, never below its default or its own height.
                row.setAttribute(QStringLiteral("ht"), QString::number(std::ceil(height * 4) / 4, 'f', 2));
                row.setAttribute(QStringLiteral("customHeight"), QStringLiteral("1"));
            }
            sheetData.appendChild(row);
            ++n;
        }
        if (n == 0) {
            // No rows: the marker row stays in place without its markers.
            QDomElement row = marker.cloneNode(true).toElement();
            for (QDomElement c = row.firstChildElement(QStringLiteral("c")); !c.isNull();
                 c = c.nextSiblingElement(QStringLiteral("c")))
                if (kDataMarker.match(cellText(c)).hasMatch()) setValue(doc, c, QVariant());
            sheetData.appendChild(row);
        }
        return n;
    }

    // A copy of the marker row: its own references follow it down.
    void moveRowAsCopy(QDomElement &row, int markerRow, int index)
    {
        // Copy n lands on markerRow + n, so the first copy takes the marker row's own number.
        const int rowNo = markerRow + index;
        row.setAttribute(QStringLiteral("r"), rowNo);
        for (QDomElement c = row.firstChildElement(QStringLiteral("c")); !c.isNull();
             c = c.nextSiblingElement(QStringLiteral("c"))) {
            int col = 0, r = 0;
            if (parseCellRef(c.attribute(QStringLiteral("r")), &col, &r))
                c.setAttribute(QStringLiteral("r"), cellRef(col, rowNo));
            QDomElement f = firstChild(c, QStringLiteral("f"));
            if (f.isNull()) continue;
            dropCachedValue(c);
            // Only references to the marker row follow the copy, and $-anchored rows stay: in the
            // copy at row 8 of marker row 6, "B6*C6" becomes "B8*C8" while "B$6" and "B2" stay.
            const auto shift = [&](int x) { return x == markerRow ? rowNo : x; };
            setText(f, mapRefs(
                           f.text(), shift, [&](int a, int b) { return qMakePair(shift(a), shift(b)); }, true));
        }
    }

    // A row above or below the table: moves with the table's growth.
    void moveRow(QDomElement &row, int rowNo, int markerRow, int copies)
    {
        row.setAttribute(QStringLiteral("r"), rowNo);
        for (QDomElement c = row.firstChildElement(QStringLiteral("c")); !c.isNull();
             c = c.nextSiblingElement(QStringLiteral("c"))) {
            int col = 0, r = 0;
            if (parseCellRef(c.attribute(QStringLiteral("r")), &col, &r))
                c.setAttribute(QStringLiteral("r"), cellRef(col, rowNo));
            QDomElement f = firstChild(c, QStringLiteral("f"));
            // Without a marker, formulas keep both their text and their cached value.
            if (f.isNull() || markerRow <= 0) continue;
            dropCachedValue(c);
            setText(f, shiftBelow(f.text(), markerRow, copies));
        }
    }

    // Rows below the marker move by copies - 1, anchored or not. A range's start moves only when
    // below the marker, its end when at or below it, so a range ending on the marker row grows
    // over all data rows. Marker 6 with 4 copies: "SUM(C6:C6)" becomes "SUM(C6:C9)", "C10" becomes
    // "C13", "C2:C5" stays.
    static QString shiftBelow(const QString &text, int markerRow, int copies)
    {
        const int delta = std::max(copies, 1) - 1;
        auto single = [=](int r) { return r > markerRow ? r + delta : r; };
        auto range = [=](int a, int b) {
            return qMakePair(a > markerRow ? a + delta : a, b >= markerRow ? b + delta : b);
        };
        return mapRefs(text, single, range, false);
    }

    void adjustSheetRefs(QDomDocument &doc, int markerRow, int copies)
    {
        const QDomElement root = doc.documentElement();
        QDomElement merges = root.firstChildElement(QStringLiteral("mergeCells"));
        if (!merges.isNull())
            eachMergeCell(merges, [&](QDomElement &m, int c1, int r1, int c2, int r2) {
                // A merge lying in the marker row alone is copied to each further data row; with 0
                // or 1 copies none is added.
                if (r1 == markerRow && r2 == markerRow) {
                    // A merge within the marker row repeats on every data row.
                    for (int i = 1; i < copies; ++i) {
                        QDomElement copy = m.cloneNode(true).toElement();
                        copy.setAttribute(QStringLiteral("ref"),
                                          cellRef(c1, markerRow + i) + u':' + cellRef(c2, markerRow + i));
                        merges.appendChild(copy);
                    }
                    return;
                }
                // Other merges move like formula ranges, so one spanning down onto the marker row
                // grows with the table.
                m.setAttribute(QStringLiteral("ref"),
                               shiftBelow(m.attribute(QStringLiteral("ref")), markerRow, copies));
            });
        // Reference lists follow the same shift as formulas and merges.
        mapReferenceLists(doc, [&](const QString &refs) { return shiftBelow(refs, markerRow, copies); });
    }

    void substituteParams(QDomElement &row)
    {
        QDomDocument doc = row.ownerDocument();
        for (QDomElement c = row.firstChildElement(QStringLiteral("c")); !c.isNull();
             c = c.nextSiblingElement(QStringLiteral("c")))
            substituteParam(doc, c);
    }

    void substituteParam(QDomDocument &doc, QDomElement &c)
    {
        // Formula cells are never substituted.
        if (!firstChild(c, QStringLiteral("f")).isNull()) return;
        const QString text = cellText(c);
        // Texts without a bracket are skipped without any matching.
        if (!text.contains(u'[')) return;
        // A text that is a single [name] alone takes the parameter's own value and type, so a
        // number or date stays one in the sheet; an unknown name leaves the cell unchanged.
        const auto whole = QRegularExpression(QStringLiteral(R"(^\s*\[([A-Za-z_][A-Za-z0-9_]*)\]\s*$)")).match(text);
        bool found = false;
        if (whole.hasMatch()) {
            const QVariant v = param(whole.captured(1), &found);
            if (found) setValue(doc, c, v);
            return;
        }
        // Otherwise each known [name] is replaced by its formatted value and unknown ones stay as
        // written: "Site [A], [B]" with A = "North" and no B gives "Site North, [B]".
        QString out;
        int from = 0;
        bool changed = false;
        auto it = kParamRef.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            const QVariant v = param(m.captured(1), &found);
            if (!found) continue;
            out += text.mid(from, m.capturedStart() - from) + report::formatValue(v, {});
            from = m.capturedEnd();
            changed = true;
        }
        // The cell is rewritten only when some name was found, so a text with brackets but no
        // known parameter keeps its shared string.
        if (changed) setValue(doc, c, out + text.mid(from));
    }

    // Replaces every child of `e` with one text node.
    static void setText(QDomElement &e, const QString &text)
    {
        while (!e.firstChild().isNull()) e.removeChild(e.firstChild());
        e.appendChild(e.ownerDocument().createTextNode(text));
    }

    static void dropCachedValue(QDomElement &c)
    {
        QDomElement v = firstChild(c, QStringLiteral("v"));
        if (!v.isNull()) c.removeChild(v);
    }

    // The old value, inline text, formula and type are removed first; an invalid or null value
    // leaves the cell empty with its style.
    void setValue(QDomDocument &doc, QDomElement &c, const QVariant &value)
    {
        for (const QString &tag : {QStringLiteral("v"), QStringLiteral("is"), QStringLiteral("f")})
            for (QDomElement e = firstChild(c, tag); !e.isNull(); e = firstChild(c, tag)) c.removeChild(e);
        c.removeAttribute(QStringLiteral("t"));
        if (!value.isValid() || value.isNull()) return;
        auto addV = [&](const QString &text) {
            QDomElement v = doc.createElement(QStringLiteral("v"));
            v.appendChild(doc.createTextNode(text));
            c.appendChild(v);
        };
        if (isNumber(value)) {
            // 17 significant digits let a double be read back exactly.
            addV(QString::number(value.toDouble(), 'g', 17));
            return;
        }
        switch (value.metaType().id()) {
        case QMetaType::Bool:
            c.setAttribute(QStringLiteral("t"), QStringLiteral("b"));
            addV(value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
            return;
        case QMetaType::QDate:
        case QMetaType::QDateTime: {
            // A QDate becomes midnight; a date-time whose time is exactly 00:00 gets the date-only
            // format, as withTime is false for it.
            const QDateTime dt =
                value.metaType().id() == QMetaType::QDate ? value.toDate().startOfDay() : value.toDateTime();
            const bool withTime = value.metaType().id() == QMetaType::QDateTime && dt.time() != QTime(0, 0);
            c.setAttribute(QStringLiteral("s"), dateStyle(c.attribute(QStringLiteral("s")).toInt(), withTime));
            // The serial counts from the workbook's date base, 1900 or 1904, as base1904_ says.
            addV(QString::number(toSerial(dt, base1904_), 'g', 17));
            return;
        }
        default: {
            // Any other type is written as inline text with xml:space preserve, so leading and
            // trailing blanks are kept.
            c.setAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
            QDomElement is = doc.createElement(QStringLiteral("is"));
            QDomElement t = doc.createElement(QStringLiteral("t"));
            t.setAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            t.appendChild(doc.createTextNode(value.toString()));
            is.appendChild(t);
            c.appendChild(is);
        }
        }
    }

    // A text wider than its column wraps in it, whole, rather than being
    // cut off at the next cell: the cell takes a style like its own that
    // wraps. Returns the height its lines want (points), 0 when it fits.
    double wrapWhenWider(QDomDocument &doc, QDomElement &c, const QString &text, SheetPrint &measure,
                         QHash<int, double> &columnChars)
    {
        int col = 0, r = 0;
        // An empty text or a cell whose reference does not parse asks for no height.
        if (text.isEmpty() || !parseCellRef(c.attribute(QStringLiteral("r")), &col, &r)) return 0;
        auto width = columnChars.constFind(col);
        if (width == columnChars.cend()) width = columnChars.insert(col, SheetPrint::columnChars(doc, col));
        // A hidden or zero-width column never wraps.
        if (*width <= 0) return 0;
        const int style = c.attribute(QStringLiteral("s")).toInt();
        const int lines = measure.linesOf(text, style, *width);
        // A text that fits on one line keeps its style and adds no height.
        if (lines <= 1) return 0;
        c.setAttribute(QStringLiteral("s"), wrappingStyle(style));
        // The height uses the original style's font; the wrapping style differs from it only in
        // alignment.
        return measure.rowHeightFor(style, lines);
    }

    // A cell style like `base` whose text wraps.
    int wrappingStyle(int base)
    {
        // Each base style gets at most one wrapping copy per fill; madeStyles_ hands back the
        // index made before.
        const QString key = QStringLiteral("%1/wrap").arg(base);
        if (auto it = madeStyles_.constFind(key); it != madeStyles_.cend()) return *it;
        if (styles_.isNull()) return base;
        QDomElement xfs = styles_.documentElement().firstChildElement(QStringLiteral("cellXfs"));
        QList<QDomElement> list;
        for (QDomElement x = xfs.firstChildElement(QStringLiteral("xf")); !x.isNull();
             x = x.nextSiblingElement(QStringLiteral("xf")))
            list << x;
        // A base outside cellXfs gets a new empty xf instead of a copy.
        QDomElement xf = base >= 0 && base < list.size() ? list[base].cloneNode(true).toElement()
                                                         : styles_.createElement(QStringLiteral("xf"));
        QDomElement alignment = xf.firstChildElement(QStringLiteral("alignment"));
        if (alignment.isNull())
            alignment = xf.appendChild(styles_.createElement(QStringLiteral("alignment"))).toElement();
        alignment.setAttribute(QStringLiteral("wrapText"), 1);
        xf.setAttribute(QStringLiteral("applyAlignment"), 1);
        xfs.appendChild(xf);
        // The new xf's index is the old count, which is also returned.
        xfs.setAttribute(QStringLiteral("count"), list.size() + 1);
        // dateStyles_ grows in step with cellXfs; the new style shows a date only when its base
        // did.
        dateStyles_.resize(list.size() + 1);
        dateStyles_[list.size()] = base >= 0 && base < list.size() && dateStyles_.value(base);
        madeStyles_.insert(key, int(list.size()));
        return int(list.size());
    }

    // A cell style like `base` that shows a date (and time).
    int dateStyle(int base, bool withTime)
    {
        // A style that already shows a date is kept as it is.
        if (base >= 0 && base < dateStyles_.size() && dateStyles_[base]) return base;
        // Separate keys for the date and date-time copies of each base.
        const QString key = QStringLiteral("%1/%2").arg(base).arg(withTime);
        if (auto it = madeStyles_.constFind(key); it != madeStyles_.cend()) return *it;
        if (styles_.isNull()) return base;
        QDomElement root = styles_.documentElement();
        QDomElement numFmts = root.firstChildElement(QStringLiteral("numFmts"));
        // numFmts is created as the styles root's first child, where the spreadsheet schema puts
        // it.
        if (numFmts.isNull()) {
            numFmts = styles_.createElement(QStringLiteral("numFmts"));
            root.insertBefore(numFmts, root.firstChild());
        }
        // The new format takes one above the highest existing numFmtId, at least 164: existing 164
        // and 170 give 171, none gives 164.
        int id = 163;
        for (QDomElement f = numFmts.firstChildElement(QStringLiteral("numFmt")); !f.isNull();
             f = f.nextSiblingElement(QStringLiteral("numFmt")))
            id = std::max(id, f.attribute(QStringLiteral("numFmtId")).toInt());
        ++id;
        QDomElement fmt = styles_.createElement(QStringLiteral("numFmt"));
        fmt.setAttribute(QStringLiteral("numFmtId"), id);
        fmt.setAttribute(QStringLiteral("formatCode"),
                         withTime ? QStringLiteral("dd.mm.yyyy hh:mm") : QStringLiteral("dd.mm.yyyy"));
        numFmts.appendChild(fmt);
        numFmts.setAttribute(QStringLiteral("count"), numFmts.elementsByTagName(QStringLiteral("numFmt")).size());
        QDomElement xfs = root.firstChildElement(QStringLiteral("cellXfs"));
        QList<QDomElement> list;
        for (QDomElement x = xfs.firstChildElement(QStringLiteral("xf")); !x.isNull();
             x = x.nextSiblingElement(QStringLiteral("xf")))
            list << x;
        QDomElement xf = base >= 0 && base < list.size() ? list[base].cloneNode(true).toElement()
                                                         : styles_.createElement(QStringLiteral("xf"));
        xf.setAttribute(QStringLiteral("numFmtId"), id);
        xf.setAttribute(QStringLiteral("applyNumberFormat"), 1);
        xfs.appendChild(xf);
        xfs.setAttribute(QStringLiteral("count"), list.size() + 1);
        dateStyles_.resize(list.size() + 1);
        // Marked as a date style, so a later date in a cell of this style reuses it.
        dateStyles_[list.size()] = true;
        madeStyles_.insert(key, int(list.size()));
        return int(list.size());
    }

    // Formulas are worked out afresh on opening; the old calculation order
    // would name cells that moved.
    void dropCalcChain()
    {
        // The part, its content-type override and its relationship are removed from the raw texts
        // by pattern.
        entries_.remove(QStringLiteral("xl/calcChain.xml"));
        QString types = QString::fromUtf8(entries_.value(QStringLiteral("[Content_Types].xml")));
        types.remove(QRegularExpression(QStringLiteral(R"(<Override[^>]*calcChain[^>]*/>)")));
        entries_[QStringLiteral("[Content_Types].xml")] = types.toUtf8();
        QString rels = QString::fromUtf8(entries_.value(QStringLiteral("xl/_rels/workbook.xml.rels")));
        rels.remove(QRegularExpression(QStringLiteral(R"(<Relationship[^>]*calcChain[^>]*/>)")));
        entries_[QStringLiteral("xl/_rels/workbook.xml.rels")] = rels.toUtf8();
        QString wb = QString::fromUtf8(entries_.value(QStringLiteral("xl/workbook.xml")));
        static const QRegularExpression calcPr(QStringLiteral(R"(<calcPr\b)"));
        // An existing calcPr gets fullCalcOnLoad unless that word already appears anywhere in the
        // workbook text; otherwise a new calcPr is inserted before extLst or, without one, before
        // the last closing tag.
        if (wb.contains(calcPr)) {
            if (!wb.contains(QStringLiteral("fullCalcOnLoad")))
                wb.replace(calcPr, QStringLiteral("<calcPr fullCalcOnLoad=\"1\""));
        } else {
            const int at = wb.contains(QStringLiteral("<extLst")) ? wb.indexOf(QStringLiteral("<extLst"))
                                                                  : wb.lastIndexOf(QStringLiteral("</"));
            if (at > 0) wb.insert(at, QStringLiteral("<calcPr fullCalcOnLoad=\"1\"/>"));
        }
        entries_[QStringLiteral("xl/workbook.xml")] = wb.toUtf8();
    }

    QMap<QString, QByteArray> &entries_;
    const Parameters &params_;
    const QStringList &hiddenFields_;
    QStringList strings_;
    bool base1904_ = false;
    QDomDocument styles_;
    // One flag per cellXfs index: whether that style shows a date.
    QVector<bool> dateStyles_;
    // Styles made in this fill, keyed by base index and variant, mapped to their new index.
    QHash<QString, int> madeStyles_;
};

}  // namespace

void fillTemplate(const QString &templatePath, report::RowSource &tbl, const Parameters &params, const QString &outPath,
                  const QStringList &hiddenFields)
{
    // The canonical path is empty for a missing file, hence the exists check; the output may not
    // be the template itself.
    if (QFileInfo(templatePath).canonicalFilePath() == QFileInfo(outPath).canonicalFilePath() &&
        QFileInfo::exists(outPath))
        throw Exception(QStringLiteral("Книга не может быть записана поверх шаблона %1")
                            .arg(QDir::toNativeSeparators(templatePath)));
    // The whole package is read into memory and edited there.
    auto entries = readZip(templatePath);
    if (!entries.contains(QStringLiteral("xl/workbook.xml")))
        throw Exception(
            QStringLiteral("Файл %1 не является шаблоном книги Excel").arg(QDir::toNativeSeparators(templatePath)));
    // Only the first sheet is filled; other sheets are written back as they are.
    const QString sheet = firstSheetPath(entries);
    if (!entries.contains(sheet))
        throw Exception(
            QStringLiteral("Файл %1 не является шаблоном книги Excel").arg(QDir::toNativeSeparators(templatePath)));
    // The output is written only after a fill that did not throw.
    Filler(entries, params, hiddenFields).fill(sheet, tbl);
    writeZip(outPath, entries);
}

QString exportWorkbook(const QString &templatePath, report::RowSource &tbl, const Parameters &params, QWidget *parent,
                       const QString &documentName, const QStringList &hiddenFields)
{
    // Looked at before the export's file is asked: a template that is
    // missing, or no regular file, is refused at once.
    std::unique_ptr<QIODevice> found;
    // Errors while opening are rethrown with the template's path; a null device means the template
    // was not found.
    try {
        found = readfile::open(templatePath, ooxml::kTemplateFile);
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("Не удалось открыть шаблон книги %1: %2")
                            .arg(QDir::toNativeSeparators(templatePath), e.message()));
    }
    if (!found)
        throw Exception(QStringLiteral("Не найден шаблон книги %1").arg(QDir::toNativeSeparators(templatePath)));
    // The device is only a check; readZip opens the template again.
    found.reset();
    // Without a document name, the template's complete base name, an underscore and the current
    // date and time as yyyyMMdd_hhmmss.
    const QString stem = !documentName.isEmpty()
                             ? documentName
                             : QFileInfo(templatePath).completeBaseName() + u'_' +
                                   QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    const QString path = AskExportFile(parent, stem + QStringLiteral(".xlsx"), QStringLiteral("Книга Excel (*.xlsx)"),
                                       QStringLiteral("xlsx"));
    // An empty path means the user cancelled; nothing is written and an empty path is returned.
    if (path.isEmpty()) return {};
    // Checked again against the path the user chose.
    if (QFileInfo::exists(path) && QFileInfo(templatePath).canonicalFilePath() == QFileInfo(path).canonicalFilePath())
        throw Exception(QStringLiteral("Книга не может быть записана поверх шаблона %1")
                            .arg(QDir::toNativeSeparators(templatePath)));
    // The rows are the operator's card data: the book is the user's alone.
    privatefile::produceFile(path,
                             [&](const QString &work) { fillTemplate(templatePath, tbl, params, work, hiddenFields); });
    // Shown only after produceFile returned without throwing; the chosen path is returned.
    ShowExported(path, parent);
    return path;
}

}  // namespace xlsx
