// The spreadsheet export writes the Office Open XML parts itself, zipped by
// the same layer as the workbook fill. (libxlsxwriter cannot be used here:
// it and QuaZip both export minizip's zipOpen, and in one process one of
// them ends up calling the other's incompatible copy.)
#include "platform/base/exception.h"
#include "platform/report/export.h"
#include "platform/report/pagestore.h"
#include "platform/report/textexpr.h"
#include "platform/ooxml/ooxml.h"
#include "platform/ooxml/sheetprint.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>

#include <cmath>
#include <map>

namespace report {

namespace {

using namespace xlsx::ooxml;

// Left edges closer than this fall into one column.
constexpr double kColumnSnap = 1.0;  // mm

double snap(double v, double step) { return std::round(v / step) * step; }

bool isDate(const QVariant &v)
{
    const int t = v.metaType().id();
    return t == QMetaType::QDate || t == QMetaType::QDateTime;
}

// The spreadsheet number format for one of our display formats.
QString numberFormat(const QVariant &value, const QString &format)
{
    if (isDate(value)) {
        if (format.startsWith(u"d:")) return format.mid(2).replace(QStringLiteral("MM"), QStringLiteral("mm"));
        const bool hasTime = value.metaType().id() == QMetaType::QDateTime && value.toDateTime().time() != QTime(0, 0);
        return hasTime ? QStringLiteral("dd.mm.yyyy hh:mm") : QStringLiteral("dd.mm.yyyy");
    }
    if (isNumber(value) && format.size() >= 2 && (format[0] == u'n' || format[0] == u'f')) {
        const report::NumberFormat n = report::numberFormat(format);
        QString f = n.grouped ? QStringLiteral("#,##0") : QStringLiteral("0");
        if (n.decimals > 0) f += u'.' + QString(n.decimals, u'0');
        // The third section is the zero's: empty, as on the page.
        return n.blankZero ? f + u';' + u'-' + f + u';' : f;
    }
    return {};
}

QByteArray xmlText(const QString &s) { return s.toHtmlEscaped().toUtf8(); }

// Fonts, number formats and cell formats met while the sheet is written.
class Styles {
public:
    int cellStyle(const PageItem &item, const QString &numFmt)
    {
        const QString font = QStringLiteral("%1|%2|%3|%4")
                                 .arg(item.style.font.family)
                                 .arg(item.style.font.size)
                                 .arg(item.style.font.bold)
                                 .arg(item.style.font.italic);
        if (!fonts_.contains(font)) {
            fonts_.insert(font, int(fontList_.size()));
            fontList_.push_back(item.style.font);
        }
        int fmtId = 0;
        if (!numFmt.isEmpty()) {
            if (!numFmts_.contains(numFmt)) numFmts_.insert(numFmt, 164 + int(numFmts_.size()));
            fmtId = numFmts_.value(numFmt);
        }
        const Frame &frame = item.style.frame;
        const int sides = (frame.left ? 1 : 0) | (frame.right ? 2 : 0) | (frame.top ? 4 : 0) | (frame.bottom ? 8 : 0);
        const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                                .arg(fonts_.value(font))
                                .arg(fmtId)
                                .arg(int(item.style.align))
                                .arg(sides)
                                .arg(item.style.wrap);
        if (auto it = xfs_.constFind(key); it != xfs_.cend()) return *it;
        const int index = int(xfList_.size()) + 1;  // 0 is the default
        xfs_.insert(key, index);
        const char *h = item.style.align == Align::Right    ? "right"
                        : item.style.align == Align::Center ? "center"
                                                            : "left";
        xfList_ << QStringLiteral(
                       "<xf numFmtId=\"%1\" fontId=\"%2\" fillId=\"0\" borderId=\"%3\" xfId=\"0\" applyFont=\"1\"%4"
                       " applyAlignment=\"1\"><alignment horizontal=\"%5\" vertical=\"center\"%6/></xf>")
                       .arg(fmtId)
                       .arg(fonts_.value(font) + 1)
                       .arg(sides)
                       .arg(fmtId ? QStringLiteral(" applyNumberFormat=\"1\"") : QString(), QLatin1StringView(h),
                            item.style.wrap ? QStringLiteral(" wrapText=\"1\"") : QString());
        return index;
    }

    QByteArray xml() const
    {
        QByteArray out =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        if (!numFmts_.isEmpty()) {
            out += "<numFmts count=\"" + QByteArray::number(numFmts_.size()) + "\">";
            for (auto it = numFmts_.cbegin(); it != numFmts_.cend(); ++it)
                out += "<numFmt numFmtId=\"" + QByteArray::number(it.value()) + "\" formatCode=\"" + xmlText(it.key()) +
                       "\"/>";
            out += "</numFmts>";
        }
        out += "<fonts count=\"" + QByteArray::number(fontList_.size() + 1) +
               "\"><font><sz val=\"10\"/><name val=\"DejaVu Sans\"/></font>";
        for (const FontSpec &f : fontList_)
            out += QByteArray("<font>") + (f.bold ? "<b/>" : "") + (f.italic ? "<i/>" : "") + "<sz val=\"" +
                   QByteArray::number(f.size) + "\"/><name val=\"" + xmlText(f.family) + "\"/></font>";
        out +=
            "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
            "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
            "<borders count=\"16\">";
        // Border n draws the sides of the bits of n: 1 left, 2 right, 4 top, 8 bottom.
        for (int n = 0; n < 16; ++n) {
            out += "<border>";
            for (const auto &[bit, side] : {std::pair{1, "left"}, {2, "right"}, {4, "top"}, {8, "bottom"}})
                out += n & bit ? QByteArray("<") + side + " style=\"thin\"/>" : QByteArray("<") + side + "/>";
            out += "<diagonal/></border>";
        }
        out +=
            "</borders>"
            "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
            "<cellXfs count=\"" +
            QByteArray::number(xfList_.size() + 1) +
            "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
        for (const QString &xf : xfList_) out += xf.toUtf8();
        out +=
            "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";
        return out;
    }

private:
    QHash<QString, int> fonts_;
    std::vector<FontSpec> fontList_;
    QMap<QString, int> numFmts_;
    QHash<QString, int> xfs_;
    QStringList xfList_;
};

const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";
const char kRootRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
    "</Relationships>";
const QString kSheetName = QStringLiteral("Отчет");

// The workbook; the table's title rows (first..last, 0: none) print on
// every page.
QByteArray workbookXml(int titleFirst, int titleLast)
{
    QByteArray out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"" +
        xmlText(kSheetName) + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
    if (titleFirst > 0)
        out += QByteArray("<definedNames><definedName name=\"") + kPrintTitlesName + "\" localSheetId=\"0\">" +
               xmlText(printTitlesRef(kSheetName, titleFirst, titleLast)) + "</definedName></definedNames>";
    return out + "</workbook>";
}
const char kWorkbookRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "</Relationships>";

// Bands whose texts stand in the table's columns; titles, page headers and
// a summary take the columns the table has. The page footer does not go to
// the sheet.
bool isTableBand(BandKind band)
{
    return band == BandKind::Header || band == BandKind::GroupHeader || band == BandKind::Data ||
           band == BandKind::GroupFooter || band == BandKind::Footer;
}

// The sheet's columns: one per left edge of the table's texts (edges
// closer than kColumnSnap are one), so that a figure has a column of its
// own; a report without a table takes the edges of all its texts.
struct SheetColumns {
    QList<double> lefts;
    QList<double> reach;  // the right edge of the widest text starting in each column

    explicit SheetColumns(const PageStore &pages)
    {
        std::vector<double> edges[2];  // the table's, all
        for (int n = 0; n < pages.count(); ++n)
            for (const PageItem &item : pages.page(n).items) {
                if (item.band == BandKind::PageFooter) continue;
                edges[1].push_back(item.rect.left());
                if (isTableBand(item.band)) edges[0].push_back(item.rect.left());
            }
        std::vector<double> &chosen = edges[0].empty() ? edges[1] : edges[0];
        std::sort(chosen.begin(), chosen.end());
        for (const double left : chosen)
            if (lefts.isEmpty() || left - lefts.back() >= kColumnSnap) lefts << left;
        reach = lefts;
        for (int n = 0; n < pages.count(); ++n)
            for (const PageItem &item : pages.page(n).items) {
                if (item.band == BandKind::PageFooter) continue;
                if (const int c = columnOf(item.rect.left()); c > 0)
                    reach[c - 1] = std::max(reach[c - 1], item.rect.right());
            }
    }

    // The column (1-based) a text starting at `left` stands in: the last
    // one starting at or before it.
    int columnOf(double left) const
    {
        const auto it = std::upper_bound(lefts.cbegin(), lefts.cend(), left + kColumnSnap / 2);
        return std::max(1, int(it - lefts.cbegin()));
    }

    // A column's width, mm: up to the next column, the last one as far as
    // its widest text reaches.
    double width(int c) const { return c + 1 < lefts.size() ? lefts[c + 1] - lefts[c] : reach[c] - lefts[c]; }
};

}  // namespace

void exportXlsx(const PageStore &pages, const QString &path)
{
    const SheetColumns columns(pages);
    const QList<double> &lefts = columns.lefts;

    QByteArray sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        // Printed, the sheet fits the paper's width as the report did.
        "<sheetPr>" +
        fitToPageSetUpPr() + "</sheetPr>";
    double columnsPoints = 0;
    if (!lefts.isEmpty()) {
        sheet += "<cols>";
        for (int c = 0; c < lefts.size(); ++c) {
            // About 2.3 mm per character of the sheet's 10 point font.
            const double chars = std::max(2.0, columns.width(c) / 2.3);
            columnsPoints += columnWidthPoints(chars);
            sheet += "<col min=\"" + QByteArray::number(c + 1) + "\" max=\"" + QByteArray::number(c + 1) +
                     "\" width=\"" + QByteArray::number(chars, 'f', 2) + "\" customWidth=\"1\"/>";
        }
        sheet += "</cols>";
    }
    sheet += "<sheetData>";

    Styles styles;
    QStringList merges;
    QSet<QString> repeatedRowsSeen;
    int row = 0;
    // The rows of the first table header: the title rows of every page.
    int titleFirst = 0, titleLast = 0;
    bool titlesDone = false;
    for (int n = 0; n < pages.count(); ++n) {
        const Page page = pages.page(n);
        std::map<double, std::vector<const PageItem *>> lines;
        for (const PageItem &item : page.items) {
            if (item.band == BandKind::PageFooter) continue;
            lines[snap(item.rect.top(), 0.1)].push_back(&item);
        }
        for (auto &[top, items] : lines) {
            // Page and table headers that pages repeat go to the sheet once.
            const BandKind band = items.front()->band;
            if (band == BandKind::PageHeader || band == BandKind::Header) {
                QString signature;
                for (const PageItem *i : items) signature += i->text + u'\x1f';
                if (repeatedRowsSeen.contains(signature)) continue;
                repeatedRowsSeen.insert(signature);
            }
            std::sort(items.begin(), items.end(), [](auto *a, auto *b) { return a->rect.left() < b->rect.left(); });
            ++row;
            if (band == BandKind::Header && !titlesDone) {
                if (titleFirst == 0) titleFirst = row;
                titleLast = row;
            } else if (titleFirst > 0) {
                titlesDone = true;
            }
            double height = 0;
            bool figures = false;
            for (const PageItem *i : items) {
                height = std::max(height, i->rect.height());
                figures = figures || (isNumber(i->value) && !plainText(*i, pages.count()).trimmed().isEmpty());
            }
            sheet += "<row r=\"" + QByteArray::number(row) + "\" ht=\"" +
                     QByteArray::number(height * 72.0 / 25.4, 'f', 2) + "\" customHeight=\"1\">";
            // A text of the table starts in its own column; another (a
            // signature line beside its caption) in the first column that
            // starts at or after it, so that the text before it keeps the
            // room it has on paper.
            const auto startColumn = [&](const PageItem *i) {
                int c = columns.columnOf(i->rect.left());
                if (!isTableBand(i->band) && lefts[c - 1] < i->rect.left() - kColumnSnap / 2 && c < lefts.size() &&
                    lefts[c] < i->rect.right() - 0.5)
                    ++c;
                return c;
            };
            int lastColumn = 0;
            for (size_t k = 0; k < items.size(); ++k) {
                const PageItem *i = items[k];
                int column = startColumn(i);
                // One value per cell: a text that starts in a column taken
                // already moves to the next one it reaches.
                if (column <= lastColumn) {
                    column = lastColumn + 1;
                    if (column > lefts.size() || lefts[column - 1] >= i->rect.right() - 0.5) continue;
                }
                lastColumn = column;
                // A title wider than its column spans the columns up to the
                // next text. A row of figures keeps one cell per column, so
                // that its columns sort and sum: its text runs on over the
                // empty columns on one line instead.
                const int nextColumn = k + 1 < items.size() ? startColumn(items[k + 1]) : int(lefts.size()) + 1;
                int spanEnd = column;
                while (spanEnd < nextColumn - 1 && lefts[spanEnd] < i->rect.right() - 0.5) ++spanEnd;
                PageItem cell = *i;
                // The empty cells a text of a row of figures runs over: its
                // frame goes round them with it.
                QByteArray runOver;
                if (spanEnd > column && !figures) {
                    merges << cellRef(column, row) + u':' + cellRef(spanEnd, row);
                } else if (spanEnd > column) {
                    cell.style.wrap = false;
                    cell.style.frame.right = false;
                    PageItem over = cell;
                    over.style.frame.left = false;
                    for (int c = column + 1; c <= spanEnd; ++c) {
                        over.style.frame.right = c == spanEnd && i->style.frame.right;
                        if (!over.style.frame.any()) continue;
                        runOver += "<c r=\"" + cellRef(c, row).toLatin1() + "\" s=\"" +
                                   QByteArray::number(styles.cellStyle(over, {})) + "\"/>";
                    }
                    lastColumn = spanEnd;
                }
                const QVariant &v = i->value;
                const int s = styles.cellStyle(cell, numberFormat(v, i->style.format));
                const QByteArray head =
                    "<c r=\"" + cellRef(column, row).toLatin1() + "\" s=\"" + QByteArray::number(s) + "\"";
                // What the paper shows: where it leaves a blank (a sum of
                // nothing, a zero shown as nothing) the cell holds none.
                const QString text = plainText(*i, pages.count());
                if (text.trimmed().isEmpty()) {
                    if (i->style.frame.any()) sheet += head + "/>";
                } else if (isNumber(v)) {
                    sheet += head + "><v>" + QByteArray::number(v.toDouble(), 'g', 17) + "</v></c>";
                } else if (isDate(v)) {
                    const QDateTime dt =
                        v.metaType().id() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
                    sheet += head + "><v>" + QByteArray::number(toSerial(dt), 'g', 17) + "</v></c>";
                } else {
                    sheet += head + " t=\"inlineStr\"><is><t xml:space=\"preserve\">" + xmlText(text) + "</t></is></c>";
                }
                sheet += runOver;
            }
            sheet += "</row>";
        }
    }
    sheet += "</sheetData>";
    if (!merges.isEmpty()) {
        sheet += "<mergeCells count=\"" + QByteArray::number(merges.size()) + "\">";
        for (const QString &m : merges) sheet += "<mergeCell ref=\"" + m.toLatin1() + "\"/>";
        sheet += "</mergeCells>";
    }
    // Turned when the columns are wider than a portrait page holds, as a
    // turned report's are.
    sheet += pageMarginsXml() + pageSetupXml(wantsLandscape(columnsPoints)) + "</worksheet>";

    writeZip(path, {{QStringLiteral("[Content_Types].xml"), QByteArray(kContentTypes)},
                    {QStringLiteral("_rels/.rels"), QByteArray(kRootRels)},
                    {QStringLiteral("xl/workbook.xml"), workbookXml(titleFirst, titleLast)},
                    {QStringLiteral("xl/_rels/workbook.xml.rels"), QByteArray(kWorkbookRels)},
                    {QStringLiteral("xl/styles.xml"), styles.xml()},
                    {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
}

}  // namespace report
