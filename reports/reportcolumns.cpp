#include "reports/reportcolumns.h"

#include "platform/report/fitting.h"
#include "platform/report/template.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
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

// Turns the page: what ran to the right margin runs to the new one.
void turnToLandscape(report::ReportTemplate &t)
{
    const double before = t.page.pageWidth() - t.page.marginLeft - t.page.marginRight;
    t.page.landscape = true;
    const double after = t.page.pageWidth() - t.page.marginLeft - t.page.marginRight;
    for (report::Band *b : {&t.title, &t.pageHeader, &t.pageFooter, &t.summary})
        for (report::TextObject &o : b->objects) {
            if (std::abs(o.rect.right() - before) > kEps) continue;
            if (o.rect.left() < kEps)
                o.rect.setWidth(after);
            else
                o.rect.translate(after - before, 0);
        }
}

}  // namespace

double minimumColumnWidth(const report::ReportTemplate &layout, const QStringList &stems)
{
    if (!qGuiApp) return kMinColumn;
    report::ReportTemplate t = layout;
    const std::vector<QRegularExpression> first = firstTokens(stems);
    report::TextFitter fitter;
    double need = 0;
    for (report::Band *b : tableBands(t))
        for (const report::TextObject &o : b->objects) {
            if (!namesColumn(first, o) || o.style.format.isEmpty() || o.style.format.startsWith(u'd')) continue;
            report::FontSpec font = o.style.font;
            font.size = report::TextFitter::floorSize(font.size);
            need = std::max(need, fitter.textWidth(font, kWidestFigure) + 2 * report::TextFitter::kPadding);
        }
    return need > 0 ? std::ceil(need * 10) / 10 : kMinColumn;
}

void repeatColumn(report::ReportTemplate &t, const QStringList &stems, int count)
{
    const std::vector<QRegularExpression> first = firstTokens(stems);
    const auto isColumn = [&first](const report::TextObject &o) { return namesColumn(first, o); };

    // The prototype column and the width the objects take now.
    double left = -1, width = 0;
    for (report::Band *b : tableBands(t))
        for (const report::TextObject &o : b->objects)
            if (left < 0 && isColumn(o)) {
                left = o.rect.left();
                width = o.rect.width();
            }
    if (left < 0) return;
    // The table's right edge: what the columns push right (titles that span
    // the page widen at most to the page).
    double right = left + width;
    for (report::Band *b : tableBands(t))
        for (const report::TextObject &o : b->objects)
            if (o.rect.left() >= left - kEps) right = std::max(right, o.rect.right());
    const double rest = right - width;  // what is not the repeated columns
    const double minWidth = std::min(width, minimumColumnWidth(t, stems));
    const auto avail = [&t] { return t.page.pageWidth() - t.page.marginLeft - t.page.marginRight; };

    // How many columns side by side, and how many rows of them.
    if (count > 0 && rest + count * minWidth > avail() + kEps && !t.page.landscape) turnToLandscape(t);
    int perRow = std::max(1, count);
    if (count > 0 && rest + count * minWidth > avail() + kEps) {
        const int fit = std::max(1, int((avail() - rest + kEps) / minWidth));
        const int rows = (count + fit - 1) / fit;
        perRow = (count + rows - 1) / rows;
    }
    const int rows = count > 0 ? (count + perRow - 1) / perRow : 1;
    double w = width;
    if (count > 0 && rest + perRow * w > avail() + kEps) w = (avail() - rest) / perRow;
    const double delta = (count > 0 ? perRow : 0) * w - width;
    const double end = left + width;
    const double pageRight = avail();

    for (report::Band *b : tableBands(t)) {
        const bool hasColumn = std::any_of(b->objects.begin(), b->objects.end(), isColumn);
        const double rowHeight = b->height;
        std::vector<report::TextObject> out;
        for (const report::TextObject &o : b->objects) {
            if (std::abs(o.rect.left() - left) < kEps && std::abs(o.rect.right() - end) < kEps) {
                // The prototype and anything drawn exactly over it.
                for (int n = 1; n <= count; ++n) {
                    report::TextObject c = o;
                    for (const QString &s : stems)
                        c.text.replace(tokenOf(s, QStringLiteral("1")), s + QString::number(n));
                    c.rect.setLeft(left + ((n - 1) % perRow) * w);
                    c.rect.setWidth(w);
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
    const std::vector<report::Band *> bands = tableBands(t);
    double left = -1, width = 0;
    for (report::Band *b : bands)
        for (const report::TextObject &o : b->objects)
            if (left < 0 && o.text.contains(token)) {
                left = o.rect.left();
                width = o.rect.width();
            }
    if (left < 0) return;
    const double end = left + width;
    for (report::Band *b : bands) {
        std::vector<report::TextObject> out;
        for (const report::TextObject &o : b->objects) {
            if (std::abs(o.rect.left() - left) < kEps && std::abs(o.rect.right() - end) < kEps) continue;
            report::TextObject c = o;
            if (o.rect.left() >= end - kEps)
                c.rect.translate(-width, 0);
            else if (o.rect.left() < left + kEps && o.rect.right() > end - kEps)
                c.rect.setWidth(o.rect.width() - width);
            out.push_back(c);
        }
        b->objects = std::move(out);
    }
}
