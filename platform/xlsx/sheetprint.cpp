/*
 * Estimates how wide cells print and how tall rows must be to show wrapped text, then edits Open
 * XML sheet and workbook DOMs for printing. The constructor reads fonts and cell formats from the
 * styles XML into Private, which builds one Measure per font on first use and keeps it. linesOf
 * and rowHeightFor use those measures, and fitWrappedRow combines them with column widths and
 * merged ranges to raise a row's ht. setUpPage turns on fit-to-page at one page wide and chooses
 * landscape from the summed column widths. withPrintTitles adds a print-titles defined name for
 * one sheet unless a matching one exists.
 */
#include "platform/xlsx/sheetprint.h"

#include "platform/ooxml/ooxml.h"
#include "platform/ooxml/sheetprint.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace xlsx {

namespace {

using namespace ooxml;

// Measured at the spreadsheet's 96 dots per inch.
constexpr double kDpi = 96;
// Converts 96-dpi pixels to points, at 0.75 points per pixel.
constexpr double kPointsPerPx = 72 / kDpi;
// Another machine's font may run a little wider than the one measured.
constexpr double kWidthSafety = 1.08;
// A line of text takes at least this share of its font's size in height
// (the spreadsheet's 15 points for 11), and a row keeps a little room.
constexpr double kLineShare = 1.3;
constexpr double kRowRoomPoints = 2;
constexpr double kDefaultRowPoints = 15;
// The column width in characters used when the sheet gives neither defaultColWidth nor
// baseColWidth.
constexpr double kDefaultColumnChars = 8.43;

const QPaintDevice &measureDevice()
{
    // Built once, on first use, as a 1x1 image set to 96 dpi (3780 dots per metre after rounding),
    // so font metrics come in pixels at the spreadsheet's resolution whatever the screen.
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        img.setDotsPerMeterX(int(kDpi / 0.0254 + 0.5));
        img.setDotsPerMeterY(int(kDpi / 0.0254 + 0.5));
        return img;
    }();
    return device;
}

struct FontInfo {
    // These defaults apply to the first font when it omits name or size, and they serve as the
    // fallback for an out-of-range font index.
    QString family = QStringLiteral("Calibri");
    double size = 11;
    bool bold = false;
};

bool flagOn(const QDomElement &e)
{
    // A missing element means off, and an element without val means on. A val of "0", or "false"
    // in any letter case, means off.
    if (e.isNull()) return false;
    const QString v = e.attribute(QStringLiteral("val"), QStringLiteral("1"));
    return v != u"0" && v.compare(u"false", Qt::CaseInsensitive) != 0;
}

// One font's measures in pixels at 96 dpi: from the font itself where
// the program has fonts (a GUI), else from the font's size alone.
class Measure {
public:
    explicit Measure(const FontInfo &f) : info_(f)
    {
        // Without a QGuiApplication no font metrics are built, and the size-based estimates below
        // apply.
        if (!qGuiApp) return;
        QFont font(f.family);
        font.setPointSizeF(f.size);
        font.setBold(f.bold);
        fm_ = std::make_unique<QFontMetricsF>(font, &measureDevice());
    }
    double width(const QString &text) const
    {
        if (fm_) return fm_->horizontalAdvance(text) * kWidthSafety;
        // Without fonts: a wide font's letters (the bold ones wider still).
        return text.size() * info_.size * (info_.bold ? 0.62 : 0.58) / kPointsPerPx;
    }
    double digitWidth() const
    {
        // Scales 7 pixels at 11 points; for example, 22 points gives 14.
        if (!fm_) return std::round(7 * info_.size / 11);
        double w = 0;
        // The widest digit, rounded, is the unit in which column widths in characters are counted.
        for (char c = '0'; c <= '9'; ++c) w = std::max(w, fm_->horizontalAdvance(QChar::fromLatin1(c)));
        return std::max(1.0, std::round(w));
    }
    double linePoints() const
    {
        const double own = fm_ ? fm_->lineSpacing() * kPointsPerPx : 0;
        // At least 1.3 times the point size. For example, 11 points gives 14.3 points per line
        // even if the font's own spacing is smaller.
        return std::max(own, info_.size * kLineShare);
    }

private:
    FontInfo info_;
    std::unique_ptr<QFontMetricsF> fm_;
};

QDomElement child(const QDomElement &e, const QString &tag) { return e.firstChildElement(tag); }

}  // namespace

struct SheetPrint::Private {
    std::vector<FontInfo> fonts;
    std::vector<int> xfFont;
    std::vector<bool> xfWraps;
    std::vector<std::unique_ptr<Measure>> measures;  // by font

    const FontInfo &font(int index) const
    {
        // An index past the fonts that were read, or a negative one, falls back to the defaults.
        static const FontInfo fallback;
        return index >= 0 && size_t(index) < fonts.size() ? fonts[size_t(index)] : fallback;
    }
    Measure &measure(int fontIndex)
    {
        // Any bad index shares slot 0's Measure. The vector grows to cover every font, so later
        // calls reuse the cached measures.
        const size_t i = fontIndex >= 0 && size_t(fontIndex) < fonts.size() ? size_t(fontIndex) : 0;
        if (measures.size() <= i) measures.resize(std::max(fonts.size(), i + 1));
        if (!measures[i]) measures[i] = std::make_unique<Measure>(font(int(i)));
        return *measures[i];
    }
    // Unknown styles use font 0.
    int fontOf(int style) const { return style >= 0 && size_t(style) < xfFont.size() ? xfFont[size_t(style)] : 0; }
    bool wraps(int style) const { return style >= 0 && size_t(style) < xfWraps.size() && xfWraps[size_t(style)]; }
};

SheetPrint::SheetPrint(const QByteArray &stylesXml) : d_(std::make_unique<Private>())
{
    QDomDocument styles;
    // With no styles, or styles that fail to parse, Private stays empty: every lookup uses the
    // fallback font and no style wraps.
    if (stylesXml.isEmpty() || !styles.setContent(stylesXml)) return;
    const QDomElement root = styles.documentElement();
    for (QDomElement f = child(child(root, QStringLiteral("fonts")), QStringLiteral("font")); !f.isNull();
         f = f.nextSiblingElement(QStringLiteral("font"))) {
        // A font without its own name or size takes the default font's.
        FontInfo info = d_->fonts.empty() ? FontInfo{} : d_->fonts.front();
        if (const QDomElement sz = child(f, QStringLiteral("sz")); !sz.isNull())
            info.size = std::clamp(sz.attribute(QStringLiteral("val")).toDouble(), 1.0, 409.0);
        if (const QDomElement name = child(f, QStringLiteral("name")); !name.isNull())
            info.family = name.attribute(QStringLiteral("val"));
        // Boldness is not inherited from the first font: an absent <b> gives false.
        info.bold = flagOn(child(f, QStringLiteral("b")));
        d_->fonts.push_back(info);
    }
    for (QDomElement x = child(child(root, QStringLiteral("cellXfs")), QStringLiteral("xf")); !x.isNull();
         x = x.nextSiblingElement(QStringLiteral("xf"))) {
        // An xf's position in cellXfs is the style number that cells name in their s attribute. A
        // missing fontId reads as 0.
        d_->xfFont.push_back(x.attribute(QStringLiteral("fontId")).toInt());
        // Only a wrapText of "1" or "true" counts as wrapping.
        d_->xfWraps.push_back(child(x, QStringLiteral("alignment")).attribute(QStringLiteral("wrapText")) == u"1" ||
                              child(x, QStringLiteral("alignment")).attribute(QStringLiteral("wrapText")) == u"true");
    }
}

SheetPrint::~SheetPrint() = default;

int SheetPrint::linesOf(const QString &text, int style, double widthChars)
{
    Measure &m = d_->measure(d_->fontOf(style));
    // The room is counted in the digit widths of font 0, the unit column widths are given in,
    // while the text is measured in the style's own font.
    const double room = widthChars * d_->measure(0).digitWidth();
    int lines = 0;
    // Each line break starts a new line. Within a paragraph, words are rejoined with single
    // spaces, and runs of spaces collapse because empty parts are skipped.
    for (const QString &paragraph : text.split(u'\n')) {
        ++lines;
        QString run;
        for (const QString &word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            const QString joined = run.isEmpty() ? word : run + u' ' + word;
            // A word that would push the run past the room starts a new line. The first word of a
            // line is always taken.
            if (!run.isEmpty() && m.width(joined) > room) {
                ++lines;
                run = word;
            } else {
                run = joined;
            }
            // A word longer than the cell breaks where the cell ends.
            while (m.width(run) > room && run.size() > 1) {
                int fit = 1;
                while (fit < run.size() && m.width(run.left(fit + 1)) <= room) ++fit;
                run = run.mid(fit);
                ++lines;
            }
        }
    }
    return std::max(1, lines);
}

double SheetPrint::rowHeightFor(int style, int lines)
{
    // For example, 2 lines in an 11-point font without metrics give 2 * 14.3 + 2 = 30.6 points.
    return lines * d_->measure(d_->fontOf(style)).linePoints() + kRowRoomPoints;
}

double SheetPrint::columnChars(const QDomDocument &sheet, int column)
{
    const QDomElement root = sheet.documentElement();
    for (QDomElement c = child(child(root, QStringLiteral("cols")), QStringLiteral("col")); !c.isNull();
         c = c.nextSiblingElement(QStringLiteral("col"))) {
        // The first col range that covers the column decides. A hidden column has width 0, and one
        // without a width falls through to the sheet's defaults.
        if (column < c.attribute(QStringLiteral("min")).toInt() || column > c.attribute(QStringLiteral("max")).toInt())
            continue;
        const QString hidden = c.attribute(QStringLiteral("hidden"));
        if (hidden == u"1" || hidden == u"true") return 0;
        if (c.hasAttribute(QStringLiteral("width"))) return c.attribute(QStringLiteral("width")).toDouble();
        break;
    }
    const QDomElement format = child(root, QStringLiteral("sheetFormatPr"));
    if (format.hasAttribute(QStringLiteral("defaultColWidth")))
        return format.attribute(QStringLiteral("defaultColWidth")).toDouble();
    if (format.hasAttribute(QStringLiteral("baseColWidth")))
        return format.attribute(QStringLiteral("baseColWidth")).toDouble() + 0.71;
    return kDefaultColumnChars;
}

double SheetPrint::shownColumnsPoints(const QDomDocument &sheet, int lastColumn)
{
    double points = 0;
    // Adds up every column from 1 to the last used one, with hidden columns at zero characters,
    // each converted to points by columnWidthPoints.
    for (int c = 1; c <= lastColumn; ++c) points += columnWidthPoints(columnChars(sheet, c));
    return points;
}

void SheetPrint::fitWrappedRow(const QDomDocument &sheet, QDomElement &row, const CellText &text)
{
    const int rowNo = row.attribute(QStringLiteral("r")).toInt();
    // Merged cells within this row: from their first column to their last.
    QHash<int, int> mergedTo;
    // A merge within this one row maps its first column to its last, so wrapped text there gets
    // their combined width. A merge spanning several rows marks each of its columns with -1, and
    // the cells there are skipped.
    for (QDomElement m =
             child(child(sheet.documentElement(), QStringLiteral("mergeCells")), QStringLiteral("mergeCell"));
         !m.isNull(); m = m.nextSiblingElement(QStringLiteral("mergeCell"))) {
        int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        if (!parseRangeRef(m.attribute(QStringLiteral("ref")), &c1, &r1, &c2, &r2)) continue;
        if (r1 == rowNo && r2 == rowNo) mergedTo.insert(c1, c2);
        if (r1 <= rowNo && rowNo <= r2 && r1 != r2)
            for (int c = c1; c <= c2; ++c) mergedTo.insert(c, -1);  // its height is the rows'
    }
    double wanted = 0;
    for (QDomElement c = child(row, QStringLiteral("c")); !c.isNull(); c = c.nextSiblingElement(QStringLiteral("c"))) {
        const int style = c.attribute(QStringLiteral("s")).toInt();
        // Only cells whose style wraps can need more height.
        if (!d_->wraps(style)) continue;
        const QString shown = text(c);
        if (shown.trimmed().isEmpty()) continue;
        int column = 0, r = 0;
        if (!parseCellRef(c.attribute(QStringLiteral("r")), &column, &r)) continue;
        // A column outside any merge maps to itself.
        const int last = mergedTo.value(column, column);
        if (last < 0) continue;
        double chars = 0;
        for (int k = column; k <= last; ++k) chars += columnChars(sheet, k);
        // Text in hidden or zero-width columns adds no height.
        if (chars <= 0) continue;
        // The row takes the greatest height that any of its wrapped cells needs.
        wanted = std::max(wanted, rowHeightFor(style, linesOf(shown, style, chars)));
    }
    if (wanted <= 0) return;
    const QDomElement format = child(sheet.documentElement(), QStringLiteral("sheetFormatPr"));
    // The current height is the row's ht if it has one, else the sheet's defaultRowHeight, else 15
    // points.
    const double current =
        row.hasAttribute(QStringLiteral("ht"))
            ? row.attribute(QStringLiteral("ht")).toDouble()
            : format.attribute(QStringLiteral("defaultRowHeight"), QString::number(kDefaultRowPoints)).toDouble();
    // A row is only raised here, never lowered. The 0.01 margin leaves a row alone when its height
    // already matches.
    if (wanted <= current + 0.01) return;
    // Rounds up to a quarter point, so 30.6 is written as "30.75". customHeight keeps that height
    // fixed.
    row.setAttribute(QStringLiteral("ht"), QString::number(std::ceil(wanted * 4) / 4, 'f', 2));
    row.setAttribute(QStringLiteral("customHeight"), QStringLiteral("1"));
}

void SheetPrint::setUpPage(QDomDocument &sheet)
{
    QDomElement root = sheet.documentElement();
    // The last used column comes from the cells' references.
    int lastColumn = 0;
    for (QDomElement r = child(child(root, QStringLiteral("sheetData")), QStringLiteral("row")); !r.isNull();
         r = r.nextSiblingElement(QStringLiteral("row")))
        for (QDomElement c = child(r, QStringLiteral("c")); !c.isNull();
             c = c.nextSiblingElement(QStringLiteral("c"))) {
            int column = 0, row = 0;
            if (parseCellRef(c.attribute(QStringLiteral("r")), &column, &row))
                lastColumn = std::max(lastColumn, column);
        }
    QDomElement margins = child(root, QStringLiteral("pageMargins"));
    // Side margins are in inches; a pageMargins element that lacks an attribute gives 0.7 for that
    // side.
    const double left = margins.isNull() ? kDefaultSideMarginInches
                                         : margins.attribute(QStringLiteral("left"), QStringLiteral("0.7")).toDouble();
    const double right = margins.isNull()
                             ? kDefaultSideMarginInches
                             : margins.attribute(QStringLiteral("right"), QStringLiteral("0.7")).toDouble();

    // <sheetPr> opens the sheet; its <pageSetUpPr> comes last in it.
    QDomElement sheetPr = child(root, QStringLiteral("sheetPr"));
    // A missing sheetPr is inserted as the root's first child.
    if (sheetPr.isNull()) {
        sheetPr = sheet.createElement(QStringLiteral("sheetPr"));
        root.insertBefore(sheetPr, root.firstChild());
    }
    QDomElement fit = child(sheetPr, QStringLiteral("pageSetUpPr"));
    if (fit.isNull()) fit = sheetPr.appendChild(sheet.createElement(QStringLiteral("pageSetUpPr"))).toElement();
    // fitToPage turns on the fitToWidth and fitToHeight values set below.
    fit.setAttribute(QStringLiteral("fitToPage"), QStringLiteral("1"));

    QDomElement setup = child(root, QStringLiteral("pageSetup"));
    if (setup.isNull()) {
        setup = sheet.createElement(QStringLiteral("pageSetup"));
        if (!margins.isNull()) {
            // pageSetup is placed right after pageMargins.
            root.insertAfter(setup, margins);
        } else {
            // Before the parts that follow it in the sheet.
            static const char *const after[] = {"headerFooter",  "rowBreaks",       "colBreaks",  "customProperties",
                                                "cellWatches",   "ignoredErrors",   "smartTags",  "drawing",
                                                "legacyDrawing", "legacyDrawingHF", "picture",    "oleObjects",
                                                "controls",      "webPublishItems", "tableParts", "extLst"};
            QDomElement before;
            // Takes the first of these tags that is present, so pageSetup goes before it, or is
            // appended when none is present.
            for (const char *tag : after)
                if (before.isNull()) before = child(root, QString::fromLatin1(tag));
            if (before.isNull())
                root.appendChild(setup);
            else
                root.insertBefore(setup, before);
        }
    }
    // An existing landscape setting is kept. Otherwise wantsLandscape decides from the used
    // columns' total width and the side margins, so an existing portrait setting may become
    // landscape.
    const bool landscape = setup.attribute(QStringLiteral("orientation")) == u"landscape" ||
                           wantsLandscape(shownColumnsPoints(sheet, lastColumn), left, right);
    // An existing paper size is kept; only a missing one becomes kPaperA4.
    if (!setup.hasAttribute(QStringLiteral("paperSize"))) setup.setAttribute(QStringLiteral("paperSize"), kPaperA4);
    setup.setAttribute(QStringLiteral("orientation"),
                       landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    // Fits one page wide, with any number of pages down (0 sets no limit).
    setup.setAttribute(QStringLiteral("fitToWidth"), QStringLiteral("1"));
    setup.setAttribute(QStringLiteral("fitToHeight"), QStringLiteral("0"));
}

QByteArray SheetPrint::withPrintTitles(const QByteArray &workbookXml, const QString &sheetName, int firstRow,
                                       int lastRow)
{
    QDomDocument wb;
    // A bad row range, a workbook that fails to parse or an unknown sheet name returns the input
    // unchanged.
    if (firstRow <= 0 || lastRow < firstRow || !wb.setContent(workbookXml)) return workbookXml;
    QDomElement root = wb.documentElement();
    const QDomElement sheets = child(root, QStringLiteral("sheets"));
    // localSheetId is the sheet's zero-based position in sheets, not its sheetId attribute; for
    // example, the third sheet gives 2.
    int index = 0, sheetId = -1;
    for (QDomElement s = child(sheets, QStringLiteral("sheet")); !s.isNull();
         s = s.nextSiblingElement(QStringLiteral("sheet")), ++index)
        if (s.attribute(QStringLiteral("name")) == sheetName) {
            sheetId = index;
            break;
        }
    if (sheetId < 0) return workbookXml;
    QDomElement names = child(root, QStringLiteral("definedNames"));
    if (names.isNull()) {
        names = wb.createElement(QStringLiteral("definedNames"));
        // definedNames goes before the first of these elements present in the workbook, or is
        // appended when none is present.
        static const char *const after[] = {
            "calcPr",        "oleSize",       "customWorkbookViews", "pivotCaches",       "smartTagPr",
            "smartTagTypes", "webPublishing", "fileRecoveryPr",      "webPublishObjects", "extLst"};
        QDomElement before;
        for (const char *tag : after)
            if (before.isNull()) before = child(root, QString::fromLatin1(tag));
        if (before.isNull())
            root.appendChild(names);
        else
            root.insertBefore(names, before);
    }
    for (QDomElement n = child(names, QStringLiteral("definedName")); !n.isNull();
         n = n.nextSiblingElement(QStringLiteral("definedName")))
        if (n.attribute(QStringLiteral("name")).compare(QLatin1String(kPrintTitlesName), Qt::CaseInsensitive) == 0 &&
            n.attribute(QStringLiteral("localSheetId")).toInt() == sheetId)
            return workbookXml;  // the template's own
    QDomElement name = wb.createElement(QStringLiteral("definedName"));
    name.setAttribute(QStringLiteral("name"), QString::fromLatin1(kPrintTitlesName));
    name.setAttribute(QStringLiteral("localSheetId"), sheetId);
    name.appendChild(wb.createTextNode(printTitlesRef(sheetName, firstRow, lastRow)));
    names.appendChild(name);
    // An indent of -1 writes the XML without any added whitespace.
    return wb.toByteArray(-1);
}

}  // namespace xlsx
