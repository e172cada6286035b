#include "reports/reportcolumns.h"

#include "platform/report/template.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

constexpr double kEps = 0.05;
constexpr double kMinColumn = 9;  // mm: "1 234,56" in a small font

QRegularExpression tokenOf(const QString &stem, const QString &n) {
    return QRegularExpression(QStringLiteral("(?<![\\w.])") + QRegularExpression::escape(stem) + n +
                              QStringLiteral("(?!\\w)"));
}

// The bands a table runs through; the title and the page bands keep their
// layout.
std::vector<report::Band *> tableBands(report::ReportTemplate &t) {
    std::vector<report::Band *> bands{&t.summary};
    for (report::DataBlock &b : t.blocks) {
        bands.insert(bands.end(), {&b.header, &b.data, &b.footer});
        for (report::Group &g : b.groups) bands.insert(bands.end(), {&g.header, &g.footer});
    }
    return bands;
}

}  // namespace

void repeatColumn(report::ReportTemplate &t, const QStringList &stems, int count) {
    std::vector<QRegularExpression> first;
    for (const QString &s : stems) first.push_back(tokenOf(s, QStringLiteral("1")));
    const auto namesColumn = [&first](const report::TextObject &o) {
        return std::any_of(first.begin(), first.end(), [&o](const QRegularExpression &re) { return o.text.contains(re); });
    };
    const std::vector<report::Band *> bands = tableBands(t);

    // The prototype column and the width the objects take now.
    double left = -1, width = 0;
    for (report::Band *b : bands)
        for (const report::TextObject &o : b->objects)
            if (left < 0 && namesColumn(o)) {
                left = o.rect.left();
                width = o.rect.width();
            }
    if (left < 0) return;
    // The table's right edge: what the columns push right (titles that span
    // the page widen at most to the page).
    double right = left + width;
    for (report::Band *b : bands)
        for (const report::TextObject &o : b->objects)
            if (o.rect.left() >= left - kEps) right = std::max(right, o.rect.right());
    const double avail = t.page.pageWidth() - t.page.marginLeft - t.page.marginRight;
    double w = width;
    if (count > 0 && right - width + count * w > avail + kEps)
        w = std::max(kMinColumn, (avail - (right - width)) / count);
    const double delta = count * w - width;
    const double end = left + width;

    for (report::Band *b : bands) {
        std::vector<report::TextObject> out;
        for (const report::TextObject &o : b->objects) {
            if (std::abs(o.rect.left() - left) < kEps && std::abs(o.rect.right() - end) < kEps) {
                // The prototype and anything drawn exactly over it.
                for (int n = 1; n <= count; ++n) {
                    report::TextObject c = o;
                    for (const QString &s : stems) c.text.replace(tokenOf(s, QStringLiteral("1")), s + QString::number(n));
                    c.rect.setLeft(left + (n - 1) * w);
                    c.rect.setWidth(w);
                    out.push_back(c);
                }
                continue;
            }
            report::TextObject c = o;
            if (o.rect.left() >= end - kEps)
                c.rect.translate(delta, 0);
            else if (o.rect.left() < left + kEps && o.rect.right() > end - kEps)
                c.rect.setWidth(std::max(o.rect.width(), std::min(o.rect.width() + delta, avail - o.rect.left())));
            out.push_back(c);
        }
        b->objects = std::move(out);
    }
}

void dropColumn(report::ReportTemplate &t, const QString &name) {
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
