// Every shipped report and document template, filled with the largest
// figures, the longest names, ten fuels and three pages of rows: nothing
// is left out of its cell, by the engine's own account and by the PDF's.
// Every template the program loads, page prints included, keeps its
// captions on the page of the rows they head.
#include "platform/report/export.h"
#include "platform/report/listrows.h"
#include "platform/report/pagepainter.h"
#include "platform/report/report.h"
#include "platform/report/templatexml.h"
#include "platform/report/textexpr.h"
#include "reports/reportcolumns.h"
#include "tests/unit/report/pagecaptions.h"
#include "tests/unit/report/tools.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

const QString kProfile = QStringLiteral(SOURCE_DIR "/data/perspectives/RU/default/");
constexpr double kLargest = 9999999.99;
constexpr int kFuels = 10;

// Sixty characters, with blanks where a name has them.
QString longName(int n)
{
    QString s =
        QStringLiteral("Общество с ограниченной ответственностью «Нефтепродукт-%1»").arg(n, 3, 10, QLatin1Char('0'));
    while (s.size() < 60) s += u'Я';
    return s.left(60);
}

struct Shipped {
    const char *file;
    QStringList stems;  // the repeated fuel column, if any
};

const Shipped kShipped[] = {
    {"report_sum.fr3", {QStringLiteral("fuel"), QStringLiteral("fuel_name")}},
    {"report_detail.fr3", {}},
    {"report_fuelmove.fr3", {QStringLiteral("Fuel_"), QStringLiteral("fuel_name")}},
    {"report_storage.fr3", {}},
    {"nakl.fr3", {}},
    {"payment.fr3", {}},
    {"ttn.fr3", {}},
};

// The data pages' print templates.
const Shipped kPagePrints[] = {
    {"cards.fr3", {QStringLiteral("lim"), QStringLiteral("out"), QStringLiteral("fuel")}},
    {"incomes.fr3", {}},
    {"sales.fr3", {}},
    {"transactions.fr3", {}},
    {"tanks.fr3", {}},
};

enum class Kind { Text, Number, Date, DateText };

// What a reference holds, as the objects that show it format it.
QHash<QString, Kind> kindsOf(const report::ReportTemplate &t)
{
    QHash<QString, Kind> kinds;
    auto visit = [&kinds](const report::Band &b) {
        for (const report::TextObject &o : b.objects)
            for (const report::Reference &r : report::references(o.text)) {
                Kind k = Kind::Text;
                if (r.kind != report::Reference::Kind::Name || o.style.format.startsWith(u'n') ||
                    o.style.format.startsWith(u'f'))
                    k = Kind::Number;
                else if (o.style.format.startsWith(u'd'))
                    k = Kind::Date;
                // Dates the program hands over as text: "31.12.26 23:59", "«31» декабря 2026 г.".
                if (k == Kind::Text && r.name.endsWith(QStringLiteral("_text")))
                    k = Kind::DateText;
                else if (k == Kind::Text && r.name.contains(QStringLiteral("date"), Qt::CaseInsensitive))
                    k = Kind::Date;
                if (!kinds.contains(r.name) || k == Kind::Number) kinds.insert(r.name, k);
            }
    };
    for (const report::Band *b : {&t.title, &t.pageHeader, &t.summary, &t.pageFooter}) visit(*b);
    for (const report::DataBlock &d : t.blocks) {
        for (const report::Band *b : {&d.header, &d.data, &d.footer}) visit(*b);
        for (const report::Group &g : d.groups) {
            visit(g.header);
            visit(g.footer);
            for (const report::Reference &r : report::references(g.expression)) kinds.insert(r.name, Kind::Text);
        }
    }
    return kinds;
}

QVariant valueOf(Kind kind, int row)
{
    switch (kind) {
    case Kind::Number: return kLargest;
    case Kind::Date: return QDateTime(QDate(2026, 12, 31), QTime(23, 59));
    case Kind::DateText: return QStringLiteral("«31» декабря 2026 г.");
    case Kind::Text: return longName(row / 10);  // groups of ten rows
    }
    return {};
}

// Names the engine answers itself; a data set's "Date" field comes first.
bool isBuiltIn(const QString &name)
{
    return name == u"Page" || name == u"TotalPages" || name == u"Line" || name == u"Now";
}

// The data sets a template reads, each field filled by its kind; a block's
// rows make three pages.
struct Filled {
    std::vector<std::unique_ptr<report::ListRows>> sets;
    QHash<QString, Kind> kinds;
};

// `blockRows`: the rows of every table block, instead of three pages' worth.
Filled fill(report::Report &r, int blockRows = 0)
{
    const report::ReportTemplate &t = r.layout();
    Filled f;
    f.kinds = kindsOf(t);
    QHash<QString, QStringList> fields;  // data set -> fields
    QHash<QString, int> rows;
    for (const report::DataBlock &d : t.blocks) {
        // The block's fields: what its rows and groups name; its header and
        // footer show the program's variables and the rows' sums.
        report::ReportTemplate only;
        only.blocks.push_back(d);
        only.blocks.back().header.objects.clear();
        only.blocks.back().footer.objects.clear();
        QStringList names;
        for (const QString &n : kindsOf(only).keys())
            if (!n.contains(u'.') && !isBuiltIn(n)) names << n;
        fields[d.dataSet] += names;
        const double perPage =
            (t.page.pageHeight() - t.page.marginTop - t.page.marginBottom) / std::max(1.0, d.data.height);
        rows[d.dataSet] = d.currentRowOnly ? 1 : std::max(rows.value(d.dataSet), int(std::ceil(perPage * 3)));
        if (blockRows > 0 && !d.currentRowOnly) rows[d.dataSet] = blockRows;
    }
    for (auto it = f.kinds.cbegin(); it != f.kinds.cend(); ++it) {
        const qsizetype dot = it.key().indexOf(u'.');
        if (dot > 0) {
            fields[it.key().left(dot)] << it.key().mid(dot + 1);
            rows[it.key().left(dot)] = std::max(1, rows.value(it.key().left(dot)));
        }
    }
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        QStringList names = it.value();
        names.removeDuplicates();
        std::vector<QVariantList> data;
        for (int row = 0; row < rows.value(it.key()); ++row) {
            QVariantList values;
            for (const QString &n : names) values << valueOf(f.kinds.value(n, f.kinds.value(it.key() + u'.' + n)), row);
            data.push_back(values);
        }
        f.sets.push_back(std::make_unique<report::ListRows>(names, std::move(data)));
        r.bindDataSet(it.key(), f.sets.back().get());
    }
    r.setValueHook([kinds = f.kinds](const QString &name, QVariant &value) {
        if (name.contains(u'.')) return;
        value = valueOf(kinds.value(name, Kind::Text), 0);
        if (name.startsWith(QStringLiteral("show")) || name == u"group" || name == u"print_doc") value = 1;
    });
    return f;
}

QString describe(const std::vector<report::Overflow> &overflows)
{
    QString out;
    for (const report::Overflow &o : overflows)
        out += QStringLiteral("page %1, %2: %3\n").arg(o.page).arg(report::bandName(o.band), o.field);
    return out;
}

}  // namespace

class ShippedTemplate : public ::testing::TestWithParam<Shipped> {};

TEST_P(ShippedTemplate, FitsTheLargestFiguresAndLongestNames)
{
    const Shipped &s = GetParam();
    QFile file(kProfile + QString::fromUtf8(s.file));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << s.file;
    report::Report r;
    report::ReportTemplate t = report::parseTemplate(file.readAll());
    if (!s.stems.isEmpty()) repeatColumn(t, s.stems, kFuels);
    r.setLayout(t);
    Filled filled = fill(r);
    auto run = r.prepare();
    r.clearValueHook();

    const report::Layout &layout = run->layout();
    EXPECT_EQ(layout.overflowCount(), 0) << s.file << "\n" << describe(layout.overflows()).toStdString();
    bool table = false;
    for (const report::DataBlock &d : t.blocks) table = table || !d.currentRowOnly;
    if (table) {
        EXPECT_GE(run->pages().count(), 3) << s.file;
    }
    // The whole figure is on the page, not only in the PDF's text.
    const QString name = QString::fromUtf8(s.file).section(u'.', 0, 0);
    const QString dir = QStringLiteral(REPORT_ARTEFACTS "/shipped");
    QDir().mkpath(dir);
    const QString pdf = dir + u'/' + name + QStringLiteral(".pdf");
    report::exportPdf(run->pages(), pdf);
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("9 999 999,99")) ||
                pdfText(pdf).contains(QStringLiteral("9\u00a0999\u00a0999,99")))
        << s.file;
    EXPECT_EQ(glyphsCutByClips(pdf), 0) << s.file << ": " << pdf.toStdString();
    EXPECT_TRUE(report::renderPage(run->pages().page(0), 100, run->pages().count())
                    .save(dir + u'/' + name + QStringLiteral(".png")));
}

INSTANTIATE_TEST_SUITE_P(All, ShippedTemplate, ::testing::ValuesIn(kShipped),
                         [](const ::testing::TestParamInfo<Shipped> &info) {
                             return QString::fromUtf8(info.param.file).section(u'.', 0, 0).toStdString();
                         });

class EveryTemplate : public ::testing::TestWithParam<Shipped> {};

// From one row to more than a page of them: a block's or a group's
// caption comes to every height near a page's foot, the journals of a
// report after its first table among them.
TEST_P(EveryTemplate, NoPageEndsWithItsCaptions)
{
    const Shipped &s = GetParam();
    QFile file(kProfile + QString::fromUtf8(s.file));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << s.file;
    report::ReportTemplate t = report::parseTemplate(file.readAll());
    if (!s.stems.isEmpty()) repeatColumn(t, s.stems, kFuels);
    double shortest = 0;
    for (const report::DataBlock &d : t.blocks)
        if (!d.currentRowOnly && d.data.height > 0)
            shortest = shortest > 0 ? std::min(shortest, d.data.height) : d.data.height;
    const double body = t.page.pageHeight() - t.page.marginTop - t.page.marginBottom;
    const int most = shortest > 0 ? int(std::ceil(body / shortest * 1.2)) : 1;
    int ranOver = 0;
    for (int rows = 1; rows <= most; ++rows) {
        report::Report r;
        r.setLayout(t);
        Filled filled = fill(r, rows);
        auto run = r.prepare();
        r.clearValueHook();
        const int pages = run->pages().count();
        ranOver += pages > 1;
        for (int p = 0; p < pages; ++p) {
            const report::Page page = run->pages().page(p);
            const report::PageItem *stranded = strandedCaption(page, p == pages - 1);
            if (stranded)
                ADD_FAILURE() << s.file << ", " << rows << " rows: page " << p + 1 << " of " << pages << " ends with "
                              << report::bandName(stranded->band).toStdString() << " \"" << stranded->text.toStdString()
                              << "\"";
        }
        // The last layout's first page, kept to be looked at.
        if (rows == most) {
            const QString dir = QStringLiteral(REPORT_ARTEFACTS "/captions");
            QDir().mkpath(dir);
            EXPECT_TRUE(report::renderPage(run->pages().page(0), 100, pages)
                            .save(dir + u'/' + QString::fromUtf8(s.file).section(u'.', 0, 0) + QStringLiteral(".png")));
        }
    }
    if (shortest > 0) {
        EXPECT_GT(ranOver, 0) << s.file << ": no page break was tried";
    }
}

static std::vector<Shipped> everyTemplate()
{
    std::vector<Shipped> all(std::begin(kShipped), std::end(kShipped));
    all.insert(all.end(), std::begin(kPagePrints), std::end(kPagePrints));
    return all;
}

INSTANTIATE_TEST_SUITE_P(All, EveryTemplate, ::testing::ValuesIn(everyTemplate()),
                         [](const ::testing::TestParamInfo<Shipped> &info) {
                             return QString::fromUtf8(info.param.file).section(u'.', 0, 0).toStdString();
                         });
