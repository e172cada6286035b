#include "reports/reportcolumns.h"

#include "platform/report/fitting.h"
#include "platform/report/template.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kEps = 0.05;
// Without fonts to measure with (no GUI): what "9 999 999,99" takes in a
// small font.
constexpr double kMinColumn = 18;
// The largest figure a fuel column shows: a total of many of the largest
// single figures (9 999 999,99).
const QString kWidestFigure = QStringLiteral("9 999 999 999,99");

QRegularExpression tokenOf(const QString &stem, const QString &n)
{
    return QRegularExpression(QStringLiteral("(?<![\\w.])") + QRegularExpression::escape(stem) + n +
                              QStringLiteral("(?!\\w)"));
}

std::vector<QRegularExpression> firstTokens(const QStringList &stems)
{
    std::vector<QRegularExpression> first;
    for (const QString &s : stems) first.push_back(tokenOf(s, QStringLiteral("1")));
    return first;
}

bool namesColumn(const std::vector<QRegularExpression> &first, const report::TextObject &o)
{
    return std::any_of(first.begin(), first.end(), [&o](const QRegularExpression &re) { return o.text.contains(re); });
}

// The bands a table runs through; the title and the page bands keep their
// layout.
std::vector<report::Band *> tableBands(report::ReportTemplate &t)
{
    std::vector<report::Band *> bands{&t.summary};
    for (report::DataBlock &b : t.blocks) {
        bands.insert(bands.end(), {&b.header, &b.data, &b.footer});
        for (report::Group &g : b.groups) bands.insert(bands.end(), {&g.header, &g.footer});
    }
    return bands;
}

// Turns the page: what ran to the right margin runs to the new one. A
// text that stood edge to edge with one that moves widens to meet it, so
// a line drawn along both (the page footer's rule, its date on the left
// and the page number on the right) stays whole.
void turnToLandscape(report::ReportTemplate &t)
{
    const double before = t.page.pageWidth() - t.page.marginLeft - t.page.marginRight;
    t.page.landscape = true;
    const double after = t.page.pageWidth() - t.page.marginLeft - t.page.marginRight;
    const double by = after - before;
    for (report::Band *b : {&t.title, &t.pageHeader, &t.pageFooter, &t.summary}) {
        std::vector<QRectF> moved;  // where the moving texts stood
        for (report::TextObject &o : b->objects) {
            if (std::abs(o.rect.right() - before) > kEps) continue;
            if (o.rect.left() < kEps) {
                o.rect.setWidth(after);
                continue;
            }
            moved.push_back(o.rect);
            o.rect.translate(by, 0);
        }
        for (report::TextObject &o : b->objects) {
            if (std::abs(o.rect.right() - before - by) <= kEps) continue;
            const bool meets = std::any_of(moved.begin(), moved.end(), [&o](const QRectF &m) {
                return std::abs(o.rect.right() - m.left()) <= kEps && o.rect.top() < m.bottom() - kEps &&
                       m.top() < o.rect.bottom() - kEps;
            });
            if (meets) o.rect.setWidth(o.rect.width() + by);
        }
    }
}

// The narrowest a name column may get while making room for figures: a
// name then still shows its first words before the "…".
constexpr double kLeastNameColumn = 25;
constexpr double kLeastNameShare = 0.5;

// The objects of a band that lie within [left, end].
bool within(const report::TextObject &o, double left, double end)
{
    return o.rect.left() >= left - kEps && o.rect.right() <= end + kEps;
}

// The extent of the repeated column: every object naming the first
// column, side by side (a figure and its neighbour under one title).
struct Block {
    double left = -1, end = -1;
    double width() const { return end - left; }
};

Block prototypeBlock(report::ReportTemplate &t, const std::vector<QRegularExpression> &first)
{
    Block b;
    for (report::Band *band : tableBands(t))
        for (const report::TextObject &o : band->objects) {
            if (!namesColumn(first, o)) continue;
            if (b.left < 0 || o.rect.left() < b.left) b.left = o.rect.left();
            b.end = std::max(b.end, o.rect.right());
        }
    return b;
}

// Narrows the column [left, end] by `by` (all of it: the column goes):
// what stands on it narrows (or goes), what stands right of it moves
// left, what spans it narrows.
void narrowColumn(report::ReportTemplate &t, double left, double end, double by)
{
    const bool drop = by >= end - left - kEps;
    for (report::Band *b : tableBands(t)) {
        std::vector<report::TextObject> out;
        for (const report::TextObject &o : b->objects) {
            report::TextObject c = o;
            if (std::abs(o.rect.left() - left) < kEps && std::abs(o.rect.right() - end) < kEps) {
                if (drop) continue;
                c.rect.setWidth(o.rect.width() - by);
            } else if (o.rect.left() >= end - kEps) {
                c.rect.translate(-by, 0);
            } else if (o.rect.left() < left + kEps && o.rect.right() > end - kEps) {
                c.rect.setWidth(o.rect.width() - by);
            }
            out.push_back(c);
        }
        b->objects = std::move(out);
    }
}

// Makes up to `needed` mm of room by narrowing the columns of names that
// end in "…" where they are too long, each by its share of what they may
// give; returns the room made.
double narrowNameColumns(report::ReportTemplate &t, const Block &block, double needed)
{
    struct Column {
        double left, end, spare;
    };
    std::vector<Column> columns;
    for (const report::DataBlock &d : t.blocks)
        for (const report::TextObject &o : d.data.objects) {
            if (!o.style.elide || within(o, block.left, block.end)) continue;
            const double w = o.rect.width();
            const double least = std::max(kLeastNameColumn, w * kLeastNameShare);
            const bool known = std::any_of(columns.begin(), columns.end(), [&o](const Column &c) {
                return std::abs(c.left - o.rect.left()) < kEps && std::abs(c.end - o.rect.right()) < kEps;
            });
            if (w > least + kEps && !known) columns.push_back({o.rect.left(), o.rect.right(), w - least});
        }
    double spare = 0;
    for (const Column &c : columns) spare += c.spare;
    if (spare <= 0 || needed <= 0) return 0;
    const double share = std::min(1.0, needed / spare);
    // From the right, so the columns left of one keep their places.
    std::sort(columns.begin(), columns.end(), [](const Column &a, const Column &b) { return a.left > b.left; });
    for (const Column &c : columns) narrowColumn(t, c.left, c.end, c.spare * share);
    return spare * share;
}

}  // namespace

double minimumColumnWidth(const report::ReportTemplate &layout, const QStringList &stems)
{
    report::ReportTemplate t = layout;
    const std::vector<QRegularExpression> first = firstTokens(stems);
    const Block block = prototypeBlock(t, first);
    if (block.left < 0) return kMinColumn;
    report::TextFitter fitter;
    // The share of its width the tightest figure of the column needs.
    double share = 0;
    for (report::Band *b : tableBands(t))
        for (const report::TextObject &o : b->objects) {
            if (!within(o, block.left, block.end) || o.rect.width() <= 0) continue;
            if (o.style.format.isEmpty() || o.style.format.startsWith(u'd')) continue;
            double need = kMinColumn;
            if (qGuiApp) {
                report::FontSpec font = o.style.font;
                font.size = report::TextFitter::floorSize(font.size);
                need = fitter.textWidth(font, kWidestFigure) + 2 * report::TextFitter::kPadding;
            }
            share = std::max(share, need / o.rect.width());
        }
    return share > 0 ? std::ceil(block.width() * share * 10) / 10 : kMinColumn;
}

void repeatColumn(report::ReportTemplate &t, const QStringList &stems, int count)
{
    const std::vector<QRegularExpression> first = firstTokens(stems);
    Block block = prototypeBlock(t, first);
    if (block.left < 0) return;
    const auto tableRight = [&t, &block] {
        // What the columns push right (titles that span the page widen at
        // most to the page).
        double right = block.end;
        for (report::Band *b : tableBands(t))
            for (const report::TextObject &o : b->objects)
                if (o.rect.left() >= block.left - kEps) right = std::max(right, o.rect.right());
        return right;
    };
    const double width = block.width();
    double rest = tableRight() - width;  // what is not the repeated columns
    const double minWidth = std::min(width, minimumColumnWidth(t, stems));
    const auto avail = [&t] { return t.page.pageWidth() - t.page.marginLeft - t.page.marginRight; };
    const auto tooWide = [&] { return count > 0 && rest + count * minWidth > avail() + kEps; };

    // Room for the columns side by side: a landscape page, then names
    // shortened, and only then a second row of columns.
    if (tooWide() && !t.page.landscape) turnToLandscape(t);
    const auto rowsBeside = [&](double others) {
        const int fit = std::max(1, int((avail() - others + kEps) / minWidth));
        return (count + fit - 1) / fit;
    };
    if (tooWide()) {
        // Only when that saves a row of columns, and only as much as that
        // row needs: otherwise the names keep their room.
        report::ReportTemplate trial = t;
        const double spare = narrowNameColumns(trial, block, std::numeric_limits<double>::max());
        if (const int rows = rowsBeside(rest - spare); rows < rowsBeside(rest)) {
            const int perRow = (count + rows - 1) / rows;
            narrowNameColumns(t, block, rest + perRow * minWidth - avail());
            block = prototypeBlock(t, first);
            rest = tableRight() - width;
        }
    }
    int perRow = std::max(1, count);
    if (tooWide()) {
        const int fit = std::max(1, int((avail() - rest + kEps) / minWidth));
        const int rows = (count + fit - 1) / fit;
        perRow = (count + rows - 1) / rows;
    }
    const int rows = count > 0 ? (count + perRow - 1) / perRow : 1;
    double w = width;
    // Rows of columns take the page's width: a second row is there for
    // want of room, so none is left over beside the first.
    if (count > 0 && (rows > 1 || rest + perRow * w > avail() + kEps)) w = (avail() - rest) / perRow;
    const double scale = w / width;
    const double delta = (count > 0 ? perRow : 0) * w - width;
    const double left = block.left, end = block.end;
    const double pageRight = avail();
    const auto isColumn = [&first](const report::TextObject &o) { return namesColumn(first, o); };

    for (report::Band *b : tableBands(t)) {
        const bool hasColumn = std::any_of(b->objects.begin(), b->objects.end(), isColumn);
        const double rowHeight = b->height;
        std::vector<report::TextObject> out;
        for (const report::TextObject &o : b->objects) {
            if (within(o, left, end)) {
                // The prototype and anything drawn within it.
                for (int n = 1; n <= count; ++n) {
                    report::TextObject c = o;
                    for (const QString &s : stems)
                        c.text.replace(tokenOf(s, QStringLiteral("1")), s + QString::number(n));
                    c.rect.setLeft(left + ((n - 1) % perRow) * w + (o.rect.left() - left) * scale);
                    c.rect.setWidth(o.rect.width() * scale);
                    c.rect.translate(0, ((n - 1) / perRow) * rowHeight);
                    out.push_back(c);
                }
                continue;
            }
            report::TextObject c = o;
            if (o.rect.left() >= end - kEps)
                c.rect.translate(delta, 0);
            else if (o.rect.left() < left + kEps && o.rect.right() > end - kEps)
                c.rect.setWidth(std::max(o.rect.width(), std::min(o.rect.width() + delta, pageRight - o.rect.left())));
            // Beside rows of columns, a cell that filled the band fills them all.
            if (hasColumn && rows > 1 && o.rect.top() < kEps && std::abs(o.rect.height() - rowHeight) < kEps)
                c.rect.setHeight(rowHeight * rows);
            out.push_back(c);
        }
        if (hasColumn) b->height = rowHeight * rows;
        b->objects = std::move(out);
    }
}

void dropColumn(report::ReportTemplate &t, const QString &name)
{
    const QRegularExpression token = tokenOf(name, QString());
    double left = -1, width = 0;
    for (report::Band *b : tableBands(t))
        for (const report::TextObject &o : b->objects)
            if (left < 0 && o.text.contains(token)) {
                left = o.rect.left();
                width = o.rect.width();
            }
    if (left >= 0) narrowColumn(t, left, left + width, width);
}

void spanPageWidth(report::ReportTemplate &t)
{
    const double avail = t.page.pageWidth() - t.page.marginLeft - t.page.marginRight;
    double right = 0;
    for (report::Band *b : tableBands(t))
        for (const report::TextObject &o : b->objects) right = std::max(right, o.rect.right());
    const double spare = avail - right;
    if (right <= 0 || spare <= kEps) return;
    struct Column {
        double left, end;
    };
    std::vector<Column> names;
    for (const report::DataBlock &d : t.blocks)
        for (const report::TextObject &o : d.data.objects) {
            if (!o.style.elide) continue;
            const bool known = std::any_of(names.begin(), names.end(), [&o](const Column &c) {
                return std::abs(c.left - o.rect.left()) < kEps && std::abs(c.end - o.rect.right()) < kEps;
            });
            if (!known) names.push_back({o.rect.left(), o.rect.right()});
        }
    double namesWidth = 0;
    for (const Column &c : names) namesWidth += c.end - c.left;
    if (namesWidth > kEps) {
        // From the right, so the columns left of one keep their places.
        std::sort(names.begin(), names.end(), [](const Column &a, const Column &b) { return a.left > b.left; });
        for (const Column &c : names) narrowColumn(t, c.left, c.end, -spare * (c.end - c.left) / namesWidth);
        return;
    }
    const double scale = avail / right;
    for (report::Band *b : tableBands(t))
        for (report::TextObject &o : b->objects)
            o.rect = QRectF(o.rect.left() * scale, o.rect.top(), o.rect.width() * scale, o.rect.height());
}
