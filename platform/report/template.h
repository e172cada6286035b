#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

namespace report {

// The layout of a report as its template file holds it. Lengths are in
// millimetres, font sizes in points.

enum class Align { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

struct FontSpec {
    QString family = QStringLiteral("DejaVu Sans");
    double size = 9;
    bool bold = false;
    bool italic = false;
    bool operator==(const FontSpec &) const = default;
};

// Which sides of an object's rectangle get a line.
struct Frame {
    bool left = false, top = false, right = false, bottom = false;
    double width = 0.2;  // mm
    bool any() const { return left || top || right || bottom; }
    bool operator==(const Frame &) const = default;
};

// How a text shows: shared by the template's objects and the built pages.
struct TextStyle {
    FontSpec font;
    Align align = Align::Left;
    VAlign valign = VAlign::Center;
    bool wrap = false;
    // A text too long for its cell even in the smallest font allowed may
    // end in "…" (after the lines that fit, when it wraps).
    bool elide = false;
    // A wrapped text may make its band taller, up to this many lines (0 or
    // 1: the band keeps the height the template gives it). The band's
    // cells that run its whole height grow with it, so its frame stays one.
    int lines = 0;
    Frame frame;
    // Display format of the values it shows: "" as they come, "n2" grouped
    // with 2 decimals, "f3" 3 decimals, "d:dd.MM.yyyy" a date pattern.
    QString format;
    QColor background;  // invalid: none
    // The text may carry <b>…</b> (a filter line with its values in bold);
    // every other markup shows as typed.
    bool boldTags = false;
};

// A text object: fixed text with [field] and [variable] references.
struct TextObject {
    QRectF rect;  // relative to its band
    QString text;
    TextStyle style;

    static TextObject at(const QRectF &rect, const QString &text)
    {
        TextObject o;
        o.rect = rect;
        o.text = text;
        return o;
    }
};

enum class BandKind {
    Title,        // once, at the top of the first page
    PageHeader,   // at the top of every page
    Header,       // above the rows of a data block, repeated on every page it runs over
    GroupHeader,  // when a group's value changes
    Data,         // once per row
    GroupFooter,  // after the last row of a group
    Footer,       // after the last row of a data block
    Summary,      // once, after all data
    PageFooter,   // at the bottom of every page
};

struct Band {
    BandKind kind = BandKind::Data;
    double height = 6;
    // Hides the band unless it holds, e.g. "[group] = 1", "[flt_org] <> ''"
    // or "[showTotals]" (not empty and not 0). Empty: always shown.
    QString condition;
    bool startNewPage = false;  // group headers: each group on its own page
    std::vector<TextObject> objects;
};

struct Group {
    QString expression;  // "[OrgName]" or "[OrgName] [Date]"
    Band header;
    Band footer;
    bool hasHeader = false, hasFooter = false;
};

// Rows of one data set laid out with its bands.
struct DataBlock {
    QString dataSet;  // the name the data set is bound under
    bool currentRowOnly = false;
    Band header, data, footer;
    bool hasHeader = false, hasFooter = false;
    std::vector<Group> groups;  // outermost first
};

struct PageSetup {
    double width = 210, height = 297;  // portrait; landscape swaps them
    bool landscape = false;
    double marginLeft = 15, marginTop = 10, marginRight = 10, marginBottom = 10;
    double pageWidth() const { return landscape ? height : width; }
    double pageHeight() const { return landscape ? width : height; }
};

struct Variable {
    QString name;
    QString value;  // an expression of the template: a literal in apostrophes, or other text
};

struct ReportTemplate {
    QString name;
    PageSetup page;
    std::vector<Variable> variables;
    Band title, pageHeader, summary, pageFooter;
    bool hasTitle = false, hasPageHeader = false, hasSummary = false, hasPageFooter = false;
    std::vector<DataBlock> blocks;

    bool isEmpty() const { return !hasTitle && !hasPageHeader && !hasSummary && !hasPageFooter && blocks.empty(); }
    const Variable *variable(const QString &name) const;
    Variable *variable(const QString &name);
};

}  // namespace report
