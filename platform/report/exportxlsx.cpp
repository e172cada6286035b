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
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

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
        // A shaded field (a table's captions) is shaded in its cell too.
        int fillId = 0;
        if (item.style.background.isValid() && item.style.background.alpha() > 0) {
            const QString rgb = item.style.background.name(QColor::HexArgb).mid(1).toUpper();
            if (!fills_.contains(rgb)) {
                fills_.insert(rgb, 2 + int(fillList_.size()));
                fillList_ << rgb;
            }
            fillId = fills_.value(rgb);
        }
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                                .arg(fonts_.value(font))
                                .arg(fmtId)
                                .arg(int(item.style.align))
                                .arg(sides)
                                .arg(item.style.wrap)
                                .arg(fillId);
        if (auto it = xfs_.constFind(key); it != xfs_.cend()) return *it;
        const int index = int(xfList_.size()) + 1;  // 0 is the default
        xfs_.insert(key, index);
        const char *h = item.style.align == Align::Right    ? "right"
                        : item.style.align == Align::Center ? "center"
                                                            : "left";
        xfList_ << QStringLiteral(
                       "<xf numFmtId=\"%1\" fontId=\"%2\" fillId=\"%3\" borderId=\"%4\" xfId=\"0\" applyFont=\"1\"%5"
                       " applyAlignment=\"1\"><alignment horizontal=\"%6\" vertical=\"center\"%7/></xf>")
                       .arg(fmtId)
                       .arg(fonts_.value(font) + 1)
                       .arg(fillId)
                       .arg(sides)
                       .arg((fmtId ? QStringLiteral(" applyNumberFormat=\"1\"") : QString()) +
                                (fillId ? QStringLiteral(" applyFill=\"1\"") : QString()),
                            QLatin1StringView(h), item.style.wrap ? QStringLiteral(" wrapText=\"1\"") : QString());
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
        out += "</fonts><fills count=\"" + QByteArray::number(fillList_.size() + 2) +
               "\"><fill><patternFill patternType=\"none\"/></fill>"
               "<fill><patternFill patternType=\"gray125\"/></fill>";
        for (const QString &rgb : fillList_)
            out += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + rgb.toLatin1() +
                   "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
        out += "</fills><borders count=\"16\">";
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
    QHash<QString, int> fills_;
    QStringList fillList_;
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
// a summary fit in among them. The page footer goes to the sheet's footer.
bool isTableBand(BandKind band)
{
    return band == BandKind::Header || band == BandKind::GroupHeader || band == BandKind::Data ||
           band == BandKind::GroupFooter || band == BandKind::Footer;
}

// A text the paper shows as a figure: a number with something printed.
bool isFigure(const PageItem &item, int totalPages)
{
    return isNumber(item.value) && !plainText(item, totalPages).trimmed().isEmpty();
}

// The sheet's columns: one per left edge of the paper's texts (edges
// closer than kColumnSnap are one), so that each text starts where it
// starts on paper, and one where a framed text ends. A left edge of a
// title, a page header or a summary (a signature line), or a right edge,
// that falls inside a figure's field is left out, so that a table's
// figure keeps one column, as wide as its field; the text stands in the
// next column instead.
struct SheetColumns {
    QList<double> lefts;
    QList<double> reach;  // the right edge of the widest text starting in each column

    explicit SheetColumns(const PageStore &pages)
    {
        // Kept in hundredths of a millimetre, each edge and field once,
        // however many rows repeat them.
        const auto key = [](double mm) { return qint64(std::llround(mm * 100)); };
        std::set<qint64> edges, others;
        std::set<std::pair<qint64, qint64>> figures;
        for (int n = 0; n < pages.count(); ++n)
            for (const PageItem &item : pages.page(n).items) {
                if (item.band == BandKind::PageFooter) continue;
                (isTableBand(item.band) ? edges : others).insert(key(item.rect.left()));
                // A line drawn under a field ends where it ends on paper,
                // apart from the next one.
                if (item.style.frame.any()) others.insert(key(item.rect.right()));
                if (isFigure(item, pages.count())) figures.emplace(key(item.rect.left()), key(item.rect.right()));
            }
        const qint64 half = key(kColumnSnap / 2);
        for (const qint64 edge : others)
            if (std::none_of(figures.cbegin(), figures.cend(),
                             [&](const auto &f) { return edge > f.first + half && edge < f.second - half; }))
                edges.insert(edge);
        for (const qint64 edge : edges)
            if (lefts.isEmpty() || edge / 100.0 - lefts.back() >= kColumnSnap) lefts << edge / 100.0;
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

// The sheet's width unit for a column `mm` wide on paper: at least as
// wide, so that what fits its field on paper fits its cell.
double columnChars(double mm)
{
    const double pixels = std::ceil(mm / 25.4 * 96);
    return std::max(0.2, std::ceil((pixels - 5) / 7 * 100 + 1) / 100);
}

// One line of a page: the texts whose tops meet.
struct Line {
    double top = 0;
    std::vector<const PageItem *> items;
    BandKind band = BandKind::Data;
    int row = 0;  // the sheet's row, 0: left out (a header the paper repeats)
    QString signature;
    double height = 0;  // mm
    double gap = 0;     // the blank below it on paper before the next line, mm
};

// Blanks between lines smaller than this close up.
constexpr double kSmallestGap = 0.5;  // mm

double lineBottom(const Line &line)
{
    double bottom = line.top;
    for (const PageItem *i : line.items) bottom = std::max(bottom, i->rect.bottom());
    return bottom;
}

QString lineSignature(const Line &line, int totalPages)
{
    QString s;
    for (const PageItem *i : line.items)
        s += QString::number(qRound(i->rect.left())) + u'\x1e' + plainText(*i, totalPages) + u'\x1f';
    return s;
}

// A number as the paper shows it: to the decimals its format prints, so
// that no binary remainder shows in the cell.
QByteArray shownNumber(const QVariant &value, const QString &format)
{
    double v = value.toDouble();
    if (format.size() >= 2 && (format[0] == u'n' || format[0] == u'f')) {
        const double scale = std::pow(10.0, report::numberFormat(format).decimals);
        v = std::round(v * scale) / scale;
    }
    return QByteArray::number(v, 'g', 15);
}

// The sheet's footer from the paper's page footer: each text in the
// section its alignment puts it in, the page number and count as the
// spreadsheet's own fields.
QByteArray footerXml(const Page &first)
{
    QString sections[3];
    double size = 0;
    std::vector<const PageItem *> items;
    for (const PageItem &item : first.items)
        if (item.band == BandKind::PageFooter && !item.text.trimmed().isEmpty()) items.push_back(&item);
    std::sort(items.begin(), items.end(), [](auto *a, auto *b) { return a->rect.left() < b->rect.left(); });
    static const QRegularExpression pageNumber(QStringLiteral("(?<!\\d)1(?!\\d)(?=\\D*\\x{E000})"));
    for (const PageItem *i : items) {
        QString text = withoutBoldTags(i->text);
        text.replace(u'&', QStringLiteral("&&"));
        text.replace(pageNumber, QStringLiteral("&P"));
        text.replace(kTotalPagesMark, QStringLiteral("&N"));
        text.replace(u'\n', u' ');
        QString &section = sections[i->style.align == Align::Left ? 0 : i->style.align == Align::Center ? 1 : 2];
        section += (section.isEmpty() ? QString() : QStringLiteral("  ")) + text;
        size = std::max(size, i->style.font.size);
    }
    if (items.empty()) return {};
    const QString font = QStringLiteral("&%1").arg(qRound(size));
    QString footer;
    for (int k = 0; k < 3; ++k)
        if (!sections[k].isEmpty()) footer += QStringLiteral("&") + QChar("LCR"[k]) + font + sections[k];
    return "<headerFooter><oddFooter>" + xmlText(footer) + "</oddFooter></headerFooter>";
}

// The paper's margins, as far as its texts show them, so that the sheet
// prints as wide and as tall as the report did.
struct PaperMargins {
    double left = 15, right = 10, top = 10, bottom = 10, footer = 0;  // mm

    explicit PaperMargins(const Page &first)
    {
        double l = first.width, r = 0, t = first.height, footerTop = first.height, footerBottom = 0;
        for (const PageItem &item : first.items) {
            l = std::min(l, item.rect.left());
            r = std::max(r, item.rect.right());
            if (item.band == BandKind::PageFooter) {
                footerTop = std::min(footerTop, item.rect.top());
                footerBottom = std::max(footerBottom, item.rect.bottom());
            } else {
                t = std::min(t, item.rect.top());
            }
        }
        if (r <= l) return;
        left = std::max(0.0, l);
        right = std::max(0.0, first.width - r);
        top = std::max(0.0, t);
        if (footerBottom > 0) {
            footer = std::max(0.0, first.height - footerBottom);
            bottom = first.height - footerTop;
        }
    }
    QByteArray xml() const
    {
        const auto in = [](double mm) { return QByteArray::number(mm / 25.4, 'f', 3); };
        return "<pageMargins left=\"" + in(left) + "\" right=\"" + in(right) + "\" top=\"" + in(top) + "\" bottom=\"" +
               in(bottom) + "\" header=\"" + in(top / 2) + "\" footer=\"" + in(footer) + "\"/>";
    }
};

// A row's start, `mm` tall.
QByteArray rowXml(int row, double mm)
{
    return "<row r=\"" + QByteArray::number(row) + "\" ht=\"" + QByteArray::number(mm * 72.0 / 25.4, 'f', 2) +
           "\" customHeight=\"1\">";
}

// A run of table header lines: captions over the columns of the rows that
// follow them.
struct HeaderRun {
    QString signature;
    int firstRow = 0, lastRow = 0;
};

// Whether header lines stand over a table: the first row after them (past
// group headings) has its texts under the headers' left edges.
bool headsTable(const std::vector<Line> &lines, size_t first, size_t end)
{
    QList<double> edges;
    for (size_t k = first; k < end; ++k)
        for (const PageItem *i : lines[k].items) edges << i->rect.left();
    for (size_t k = end; k < lines.size(); ++k) {
        if (lines[k].band == BandKind::GroupHeader) continue;
        if (lines[k].band != BandKind::Data || lines[k].items.size() < 2) return false;
        return std::all_of(lines[k].items.cbegin(), lines[k].items.cend(), [&](const PageItem *i) {
            return std::any_of(edges.cbegin(), edges.cend(),
                               [&](double e) { return std::abs(e - i->rect.left()) < kColumnSnap; });
        });
    }
    return false;
}

}  // namespace

void exportXlsx(const PageStore &pages, const QString &path)
{
    const SheetColumns columns(pages);
    const QList<double> &lefts = columns.lefts;
    const int totalPages = pages.count();

    QByteArray sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        // Printed, the sheet fits the paper's width as the report did.
        "<sheetPr>" +
        fitToPageSetUpPr() + "</sheetPr>";
    if (!lefts.isEmpty()) {
        sheet += "<cols>";
        for (int c = 0; c < lefts.size(); ++c)
            sheet += "<col min=\"" + QByteArray::number(c + 1) + "\" max=\"" + QByteArray::number(c + 1) +
                     "\" width=\"" + QByteArray::number(columnChars(columns.width(c)), 'f', 2) +
                     "\" customWidth=\"1\"/>";
        sheet += "</cols>";
    }
    sheet += "<sheetData>";

    Styles styles;
    QStringList merges;
    // Header lines a page has shown, each with its count on that page: a
    // later page that repeats them adds no row, while a header line met
    // twice on one page (the captions of a second row of columns) is a
    // row each time.
    QSet<QString> headersSeen;
    std::vector<HeaderRun> tableHeaders;
    QSet<QString> headersRepeated;
    // Cells a merged text covers in the rows below its first: their part
    // of its frame.
    std::map<int, std::map<int, QByteArray>> covered;
    int row = 0;
    for (int n = 0; n < totalPages; ++n) {
        const Page page = pages.page(n);
        std::map<double, Line> byTop;
        for (const PageItem &item : page.items) {
            if (item.band == BandKind::PageFooter) continue;
            Line &line = byTop[snap(item.rect.top(), 0.1)];
            line.top = item.rect.top();
            line.items.push_back(&item);
        }
        std::vector<Line> lines;
        QHash<QString, int> onThisPage;
        QSet<QString> seenHere;
        for (auto &[top, line] : byTop) {
            std::sort(line.items.begin(), line.items.end(),
                      [](auto *a, auto *b) { return a->rect.left() < b->rect.left(); });
            line.band = line.items.front()->band;
            if (line.band == BandKind::PageHeader || line.band == BandKind::Header) {
                const QString s = lineSignature(line, totalPages);
                line.signature = s + QString::number(onThisPage[s]++);
                seenHere.insert(line.signature);
                if (headersSeen.contains(line.signature)) {
                    headersRepeated.insert(line.signature);
                    line.row = -1;
                    lines.push_back(std::move(line));
                    continue;
                }
            }
            lines.push_back(std::move(line));
        }
        headersSeen.unite(seenHere);
        // Each line as tall as on paper; a text taller than its line (a
        // caption over several header lines) reaches down over the lines
        // it covers. A blank between lines is a row of its own, so that a
        // line drawn under a text stays apart from a frame below it.
        for (size_t k = 0; k < lines.size(); ++k) {
            Line &line = lines[k];
            if (line.row < 0) continue;
            const double nextTop = k + 1 < lines.size() ? lines[k + 1].top : 1e9;
            for (const PageItem *i : line.items)
                line.height = std::max(line.height, std::min(i->rect.height(), nextTop - line.top));
            if (k + 1 < lines.size()) line.gap = nextTop - line.top - line.height;
        }
        for (Line &line : lines) {
            if (line.row < 0) {
                line.row = 0;
                continue;
            }
            line.row = ++row;
            if (line.gap >= kSmallestGap) ++row;
        }
        // The table headers among them: the lines of one header band.
        for (size_t k = 0; k < lines.size();) {
            if (lines[k].band != BandKind::Header) {
                ++k;
                continue;
            }
            size_t end = k;
            HeaderRun run;
            while (end < lines.size() && lines[end].band == BandKind::Header &&
                   lines[end].items.front()->bandNo == lines[k].items.front()->bandNo)
                run.signature += lines[end++].signature;
            run.firstRow = lines[k].row;
            run.lastRow = lines[end - 1].row;
            if (run.firstRow > 0 && headsTable(lines, k, end)) tableHeaders.push_back(run);
            k = end;
        }

        for (size_t k = 0; k < lines.size(); ++k) {
            const Line &line = lines[k];
            if (line.row == 0) continue;
            const std::vector<const PageItem *> &items = line.items;
            bool figures = false;
            for (const PageItem *i : items) figures = figures || isFigure(*i, totalPages);
            std::map<int, QByteArray> cells = std::move(covered[line.row]);
            covered.erase(line.row);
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
            for (size_t m = 0; m < items.size(); ++m) {
                const PageItem *i = items[m];
                int column = startColumn(i);
                // One value per cell: a text that starts in a column taken
                // already moves to the next one it reaches.
                if (column <= lastColumn) {
                    column = lastColumn + 1;
                    if (column > lefts.size() || lefts[column - 1] >= i->rect.right() - 0.5) continue;
                }
                lastColumn = column;
                // A text wider than its column spans the columns up to the
                // next text. A figure's cell, and a text centred or right
                // aligned in its field, is merged over its whole field, so
                // that it shows where it does on paper; a caption in a row
                // of figures keeps one cell per column, so that its columns
                // sort and sum, and runs on over the empty columns on one
                // line instead.
                const int nextColumn = m + 1 < items.size() ? startColumn(items[m + 1]) : int(lefts.size()) + 1;
                int spanEnd = column;
                while (spanEnd < nextColumn - 1 && lefts[spanEnd] < i->rect.right() - 0.5) ++spanEnd;
                int rowEnd = line.row;
                // It reaches down over the lines below that end within it
                // (the captions under a tall one's side, a row's second
                // line of columns).
                for (size_t below = k + 1; below < lines.size() && lines[below].top < i->rect.bottom() - 0.5 &&
                                           lineBottom(lines[below]) < i->rect.bottom() + 0.5;
                     ++below)
                    if (lines[below].row > 0) rowEnd = lines[below].row;
                PageItem cell = *i;
                const bool merged =
                    (spanEnd > column && (!figures || isFigure(*i, totalPages) || i->style.align != Align::Left)) ||
                    rowEnd > line.row;
                if (merged) {
                    merges << cellRef(column, line.row) + u':' + cellRef(spanEnd, rowEnd);
                    cell.style.frame.right = i->style.frame.right && spanEnd == column;
                    cell.style.frame.bottom = i->style.frame.bottom && rowEnd == line.row;
                    // The frame goes round the merged cells: each covered
                    // cell on its edge draws its part.
                    for (int r = line.row; r <= rowEnd; ++r)
                        for (int c = column; c <= spanEnd; ++c) {
                            if (r == line.row && c == column) continue;
                            PageItem part = *i;
                            Frame &f = part.style.frame;
                            f.left = f.left && c == column;
                            f.right = f.right && c == spanEnd;
                            f.top = f.top && r == line.row;
                            f.bottom = f.bottom && r == rowEnd;
                            if (!f.any()) continue;
                            const QByteArray xml = "<c r=\"" + cellRef(c, r).toLatin1() + "\" s=\"" +
                                                   QByteArray::number(styles.cellStyle(part, {})) + "\"/>";
                            if (r == line.row)
                                cells[c] = xml;
                            else
                                covered[r][c] = xml;
                        }
                    lastColumn = spanEnd;
                } else if (spanEnd > column) {
                    cell.style.wrap = false;
                    cell.style.frame.right = false;
                    PageItem over = cell;
                    over.style.frame.left = false;
                    for (int c = column + 1; c <= spanEnd; ++c) {
                        over.style.frame.right = c == spanEnd && i->style.frame.right;
                        if (!over.style.frame.any()) continue;
                        cells[c] = "<c r=\"" + cellRef(c, line.row).toLatin1() + "\" s=\"" +
                                   QByteArray::number(styles.cellStyle(over, {})) + "\"/>";
                    }
                    lastColumn = spanEnd;
                }
                const QVariant &v = i->value;
                const int s = styles.cellStyle(cell, numberFormat(v, i->style.format));
                const QByteArray head =
                    "<c r=\"" + cellRef(column, line.row).toLatin1() + "\" s=\"" + QByteArray::number(s) + "\"";
                // What the paper shows: where it leaves a blank (a sum of
                // nothing, a zero shown as nothing) the cell holds none.
                const QString text = plainText(*i, totalPages);
                if (text.trimmed().isEmpty()) {
                    if (i->style.frame.any()) cells[column] = head + "/>";
                } else if (isNumber(v)) {
                    cells[column] = head + "><v>" + shownNumber(v, i->style.format) + "</v></c>";
                } else if (isDate(v)) {
                    const QDateTime dt =
                        v.metaType().id() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
                    cells[column] = head + "><v>" + QByteArray::number(toSerial(dt), 'g', 15) + "</v></c>";
                } else {
                    cells[column] =
                        head + " t=\"inlineStr\"><is><t xml:space=\"preserve\">" + xmlText(text) + "</t></is></c>";
                }
            }
            sheet += rowXml(line.row, line.height);
            for (const auto &[c, xml] : cells) sheet += xml;
            sheet += "</row>";
            if (line.gap >= kSmallestGap) sheet += rowXml(line.row + 1, line.gap) + "</row>";
        }
    }
    sheet += "</sheetData>";
    if (!merges.isEmpty()) {
        sheet += "<mergeCells count=\"" + QByteArray::number(merges.size()) + "\">";
        for (const QString &m : merges) sheet += "<mergeCell ref=\"" + m.toLatin1() + "\"/>";
        sheet += "</mergeCells>";
    }
    // The table's header rows print on every page: those of the one table
    // the sheet holds, or of the last of several when the paper repeats
    // them on its next page; never another table's above the one that
    // follows it.
    int titleFirst = 0, titleLast = 0;
    QSet<QString> distinct;
    for (const HeaderRun &h : tableHeaders) distinct.insert(h.signature);
    if (!tableHeaders.empty()) {
        const HeaderRun &last = tableHeaders.back();
        bool repeated = false;
        for (const QString &s : headersRepeated) repeated = repeated || last.signature.contains(s);
        if (distinct.size() == 1 || repeated) {
            const auto first = std::find_if(tableHeaders.cbegin(), tableHeaders.cend(),
                                            [&](const HeaderRun &h) { return h.signature == last.signature; });
            titleFirst = first->firstRow;
            titleLast = first->lastRow;
        }
    }
    // Turned as the paper is; its page footer is the sheet's.
    const Page first = totalPages > 0 ? pages.page(0) : Page();
    sheet += PaperMargins(first).xml() + pageSetupXml(first.width > first.height) + footerXml(first) + "</worksheet>";

    writeZip(path, {{QStringLiteral("[Content_Types].xml"), QByteArray(kContentTypes)},
                    {QStringLiteral("_rels/.rels"), QByteArray(kRootRels)},
                    {QStringLiteral("xl/workbook.xml"), workbookXml(titleFirst, titleLast)},
                    {QStringLiteral("xl/_rels/workbook.xml.rels"), QByteArray(kWorkbookRels)},
                    {QStringLiteral("xl/styles.xml"), styles.xml()},
                    {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
}

}  // namespace report
