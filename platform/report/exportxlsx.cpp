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
        const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                                .arg(fonts_.value(font))
                                .arg(fmtId)
                                .arg(int(item.style.align))
                                .arg(item.style.frame.any())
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
                       .arg(item.style.frame.any() ? 1 : 0)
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
            "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
            "<border><left style=\"thin\"/><right style=\"thin\"/><top style=\"thin\"/><bottom style=\"thin\"/><diagonal/></border></borders>"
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

}  // namespace

void exportXlsx(const PageStore &pages, const QString &path)
{
    // First pass: the columns, from the left edges of every text.
    QMap<double, double> columnWidth;  // left edge -> widest text starting there
    for (int n = 0; n < pages.count(); ++n)
        for (const PageItem &item : pages.page(n).items) {
            const double left = snap(item.rect.left(), kColumnSnap);
            columnWidth[left] = std::max(columnWidth.value(left), item.rect.width());
        }
    const QList<double> lefts = columnWidth.keys();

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
            const double next = c + 1 < lefts.size() ? lefts[c + 1] : lefts[c] + columnWidth[lefts[c]];
            // About 2.3 mm per character of the sheet's 10 point font.
            const double chars = std::max(2.0, (next - lefts[c]) / 2.3);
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
            for (const PageItem *i : items) height = std::max(height, i->rect.height());
            sheet += "<row r=\"" + QByteArray::number(row) + "\" ht=\"" +
                     QByteArray::number(height * 72.0 / 25.4, 'f', 2) + "\" customHeight=\"1\">";
            int lastColumn = 0;
            for (size_t k = 0; k < items.size(); ++k) {
                const PageItem *i = items[k];
                const int column = int(lefts.indexOf(snap(i->rect.left(), kColumnSnap))) + 1;
                if (column <= lastColumn) continue;  // one value per cell
                lastColumn = column;
                // A text wider than its column spans the columns up to the next text.
                const int nextColumn = k + 1 < items.size()
                                           ? int(lefts.indexOf(snap(items[k + 1]->rect.left(), kColumnSnap))) + 1
                                           : int(lefts.size()) + 1;
                int spanEnd = column;
                while (spanEnd < nextColumn - 1 && lefts[spanEnd] < i->rect.right() - 0.5) ++spanEnd;
                if (spanEnd > column) merges << cellRef(column, row) + u':' + cellRef(spanEnd, row);
                const QVariant &v = i->value;
                const int s = styles.cellStyle(*i, numberFormat(v, i->style.format));
                const QByteArray head =
                    "<c r=\"" + cellRef(column, row).toLatin1() + "\" s=\"" + QByteArray::number(s) + "\"";
                if (isNumber(v)) {
                    sheet += head + "><v>" + QByteArray::number(v.toDouble(), 'g', 17) + "</v></c>";
                } else if (isDate(v)) {
                    const QDateTime dt =
                        v.metaType().id() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
                    sheet += head + "><v>" + QByteArray::number(toSerial(dt), 'g', 17) + "</v></c>";
                } else {
                    const QString text = plainText(*i, pages.count());
                    if (!text.isEmpty())
                        sheet +=
                            head + " t=\"inlineStr\"><is><t xml:space=\"preserve\">" + xmlText(text) + "</t></is></c>";
                    else if (i->style.frame.any())
                        sheet += head + "/>";
                }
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
