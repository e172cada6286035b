// The report engine over the fixture template: layout, totals, conditions,
// page numbers, exports read back with real tools.
#include "platform/base/exception.h"
#include "tests/support/scripteddialogs.h"
#include "platform/report/templatexml.h"
#include "platform/report/textexpr.h"
#include "reportfixture.h"
#include "tools.h"

#include <QFile>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Formats figures with the same "n2" format the template uses, so totals can be compared as
// printed text.
QString money(double v) { return report::formatValue(v, QStringLiteral("n2")); }

// The line of `text` that holds `needle`.
QString lineWith(const QString &text, const QString &needle)
{
    // Returns the first line that contains the needle, or an empty string when no line does.
    for (const QString &line : text.split(u'\n'))
        if (line.contains(needle)) return line;
    return {};
}

}  // namespace

TEST(ReportEngine, PdfShowsGroupsTotalsAndPageNumbersInOrder)
{
    DetailReport d;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("detail.pdf"));
    {
        // The binding lives only in this block. The check after it shows that ending the binding
        // removes the hook from the report.
        report::ValueHookBinding hook(d.report, d.hook());
        d.report.exportTo(report::ExportFormat::Pdf, pdf);
    }
    EXPECT_FALSE(d.report.hasValueHook());
    const QString text = pdfText(pdf);
    // Blank pieces at the end are dropped, so that pages.size() counts only pages with text. The
    // "из N" check below depends on that count.
    QStringList pages = text.split(u'\f');
    while (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    ASSERT_GE(pages.size(), 2) << text.toStdString();

    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        // The table header is repeated on every page the table runs over.
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Топливо")));
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Отгрузка топлива")));
        // Every page must carry its own number and the total page count, e.g. "Страница 2 из 3" on
        // the second of three pages.
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Страница %1 из %2").arg(p + 1).arg(pages.size())));
    }
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Детальный отчет по отгрузке")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Период: 01.03.26 00:00 - 31.03.26 23:59")));
    // A stored variable that is not a literal prints as its own text.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Примечание: Date + 1")));
    // Markup characters in the owner's name reach the PDF as plain text.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Владелец: Иванов <i>&</i>; Карта: 12")));

    // Position of the previous organization's footer. Each organization's header must come after
    // it, so the groups print in the order of kOrgs.
    int at = -1;
    for (int o = 0; o < 3; ++o) {
        const QString org = DetailReport::kOrgs[o];
        const int header = text.indexOf(QStringLiteral("Организация: ") + org);
        const int footer = text.indexOf(QStringLiteral("Итого по %1 (операций: 25)").arg(org));
        ASSERT_GT(header, at) << org.toStdString();
        ASSERT_GT(footer, header) << org.toStdString();
        // The search starts at this organization's footer, so the line found is its own total line
        // and not an earlier one.
        const QString totals = lineWith(text.mid(footer), QStringLiteral("Итого по"));
        EXPECT_TRUE(totals.contains(money(d.volumes[o])))
            << totals.toStdString() << " / " << money(d.volumes[o]).toStdString();
        EXPECT_TRUE(totals.contains(money(d.moneys[o]))) << totals.toStdString();
        at = footer;
    }
    // 75 rows is three organizations of 25 operations each. The table total must follow the last
    // group footer.
    const int all = text.indexOf(QStringLiteral("Всего по таблице (75 строк)"));
    EXPECT_GT(all, at);
    EXPECT_TRUE(lineWith(text, QStringLiteral("Всего по таблице")).contains(money(d.totalMoney())));
    // The period total repeats the table's money total and prints after the table footer.
    EXPECT_GT(text.indexOf(QStringLiteral("Итого за период: %1 руб.").arg(money(d.totalMoney()))), all);
    EXPECT_TRUE(pages.last().contains(QStringLiteral("Владелец: ИП Петров")));
    // The first data row, as formatted.
    EXPECT_TRUE(text.contains(QStringLiteral("01.03.2026 08:00")));
}

TEST(ReportEngine, ConditionsOnVariablesHideBands)
{
    struct Case {
        QString group, showTotals;
        bool summary, footer;
    };
    // Group "1" shows the grouping summary and group "2" hides it. showTotals of "" or "0" hides
    // the table footer, and "1" shows it.
    for (const Case &c : {Case{"1", "1", true, true}, Case{"2", "1", false, true}, Case{"1", "", true, false},
                          Case{"1", "0", true, false}}) {
        SCOPED_TRACE((c.group + u'/' + c.showTotals).toStdString());
        DetailReport d(3);
        d.group = c.group;
        d.showTotals = c.showTotals;
        report::ValueHookBinding hook(d.report, d.hook());
        auto run = d.report.prepare();
        // Only the last page is read; both the summary line and the table footer are expected
        // there.
        const QString all = pageTexts(*run, run->pages().count() - 1).join(u'\n');
        EXPECT_EQ(all.contains(QStringLiteral("Группировка: по организациям")), c.summary);
        EXPECT_EQ(all.contains(QStringLiteral("Всего по таблице")), c.footer);
    }
}

TEST(ReportEngine, HtmlEscapesOperatorText)
{
    DetailReport d(2);
    // Tags, an ampersand and double quotes in a variable must come out escaped in the HTML, so
    // none of them acts as markup.
    d.owner = QStringLiteral("<script>alert('x')</script> & \"Ко\"");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("detail.html"));
    report::ValueHookBinding hook(d.report, d.hook());
    d.report.exportTo(report::ExportFormat::Html, path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(
        html.contains(QStringLiteral("Владелец: &lt;script&gt;alert('x')&lt;/script&gt; &amp; &quot;Ко&quot;")));
    // An ampersand in the data, not only in variables, is escaped too.
    EXPECT_TRUE(html.contains(QStringLiteral("Бета &amp; Ко")));
    EXPECT_TRUE(html.contains(QStringLiteral("Страница 1 из 1")));
    // Bold tags of a filter line keep their meaning, nothing else does.
    EXPECT_TRUE(html.contains(QStringLiteral("Владелец: <b>Иванов &lt;i&gt;&amp;&lt;/i&gt;</b>; Карта: <b>12</b>")));
}

TEST(ReportEngine, XlsxKeepsNumbersAndDatesTyped)
{
    DetailReport d(2);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("detail.xlsx"));
    report::ValueHookBinding hook(d.report, d.hook());
    d.report.exportTo(report::ExportFormat::Xlsx, path);
    const QList<QJsonObject> cells = dumpWorkbook(path);
    ASSERT_FALSE(cells.isEmpty());
    // Find the first data row by its card number, then read its neighbours.
    QString row;
    // Card "1-1000" marks the first data row. Dropping the first character of its cell reference
    // (e.g. "C7" to "7") leaves the row number; this assumes a one-letter column.
    for (const QJsonObject &c : cells)
        if (c.value("value").toString() == u"1-1000") row = c.value("cell").toString().mid(1);
    ASSERT_FALSE(row.isEmpty());
    // Columns by their titles in the table header.
    auto column = [&cells](const QString &title) {
        for (const QJsonObject &c : cells)
            if (c.value("value").toString() == title)
                return c.value("cell").toString().remove(QRegularExpression("[0-9]"));
        return QString();
    };
    const QJsonObject date = cellOf(cells, column("Дата") + row), volume = cellOf(cells, column("Объем, л") + row),
                      money = cellOf(cells, column("Сумма") + row);
    EXPECT_EQ(date.value("type").toString(), u"datetime");
    EXPECT_EQ(date.value("value").toString(), u"2026-03-01T08:00:00");
    // A volume of 10.0 is whole, so the cell may be stored as an integer or a float; only the
    // value and its number format are fixed.
    EXPECT_TRUE(volume.value("type").toString() == u"float" || volume.value("type").toString() == u"int");
    EXPECT_DOUBLE_EQ(volume.value("value").toDouble(), 10.0);
    EXPECT_EQ(volume.value("format").toString(), u"#,##0.00");
    EXPECT_DOUBLE_EQ(money.value("value").toDouble(), 523.0);
    // The group total is a number too, and the table header appears once.
    int headers = 0, totals = 0;
    for (const QJsonObject &c : cells) {
        if (c.value("value").toString() == u"Топливо") ++headers;
        // A group total is matched by value against the first organization's volume, within 1e-9
        // to allow for floating-point differences.
        if (c.value("value").isDouble() && std::abs(c.value("value").toDouble() - d.volumes[0]) < 1e-9) ++totals;
    }
    // The workbook is one sheet, so the table header is written once and is not repeated per
    // printed page.
    EXPECT_EQ(headers, 1);
    EXPECT_GE(totals, 1);
}

TEST(ReportEngine, ThrowingHookAbortsTheRunAndIsUnbound)
{
    DetailReport d(2);
    // The hook throws only for the "flt_range" variable. prepare() must pass the exception on and
    // still unbind the hook.
    d.report.setValueHook([](const QString &name, QVariant &) {
        if (name == u"flt_range") throw Exception(QStringLiteral("запрос отклонен сервером"));
    });
    EXPECT_THROW(d.report.prepare(), Exception);
    EXPECT_FALSE(d.report.hasValueHook());
    // Through the preview: nothing is shown.
    d.report.setValueHook([](const QString &, QVariant &) { throw std::runtime_error("lost connection"); });
    ScriptedDialogs dialogs;
    EXPECT_THROW(d.report.showPreview(), std::runtime_error);
    EXPECT_TRUE(dialogs.unhandledDialogs.isEmpty());
    EXPECT_FALSE(d.report.hasValueHook());
}

TEST(ReportEngine, MissingTemplateGivesAnEmptyReport)
{
    report::Report r;
    QTemporaryDir dir;
    // A missing file is not an error: loadFromFile returns false and leaves the layout empty.
    EXPECT_FALSE(r.loadFromFile(dir.filePath(QStringLiteral("report_detail.fr3"))));
    EXPECT_TRUE(r.layout().isEmpty());
    // Preparing an empty layout still gives one page, with no items on it.
    auto run = r.prepare();
    ASSERT_EQ(run->pages().count(), 1);
    EXPECT_TRUE(run->pages().page(0).items.empty());
    // Saving writes the variables set meanwhile into a new file.
    r.setVariable(QStringLiteral("No"), QStringLiteral("'17'"));
    r.saveToFile(r.fileName());
    report::Report again;
    ASSERT_TRUE(again.loadFromFile(r.fileName()));
    EXPECT_EQ(again.variable(QStringLiteral("No")), u"'17'");
}

TEST(ReportEngine, TemplateRoundTripsAndBadFilesAreReported)
{
    DetailReport d(1);
    const QByteArray saved = report::serializeTemplate(d.report.layout());
    const report::ReportTemplate back = report::parseTemplate(saved);
    // Serializing what was parsed must give the same bytes again, so no attribute is lost or
    // reordered on a round trip.
    EXPECT_EQ(report::serializeTemplate(back), saved);
    ASSERT_EQ(back.blocks.size(), 1u);
    EXPECT_EQ(back.blocks[0].groups.size(), 1u);
    EXPECT_EQ(back.blocks[0].data.objects.size(), 6u);

    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.fr3"));
    // Three kinds of bad input: not XML, a band outside any data block, and a data block with no
    // bands. Each must raise Exception with the template error prefix.
    for (const QByteArray &text : {QByteArray("not xml at all"), QByteArray("<report><band type=\"data\"/></report>"),
                                   QByteArray("<report><data dataset=\"tbl\"></data></report>")}) {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        report::Report r;
        try {
            r.loadFromFile(bad);
            // Reached only if loading did not throw.
            ADD_FAILURE() << text.constData();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ошибка в шаблоне отчета"))) << e.message().toStdString();
        }
    }
}

TEST(ReportEngine, CurrentRowBlockAndOtherDataSets)
{
    report::ListRows sale({"CardNo", "Volume"}, {{"A-1", 10.0}, {"B-2", 20.5}, {"C-3", 30.0}});
    // Row 1 is the second row, "B-2", which is all the block prints because it is limited to the
    // current row.
    sale.setCurrent(1);
    report::ListRows org({"Name", "Inn"}, {{"ООО \"Нефть\"", "7701"}});
    report::Report r;
    report::ReportTemplate t;
    report::DataBlock b;
    b.dataSet = QStringLiteral("tbl_sale");
    b.currentRowOnly = true;
    b.data.objects.push_back(report::TextObject::at(
        QRectF(0, 0, 100, 6), QStringLiteral("[CardNo]: [Volume] л, [tbl_org_from.Name] ИНН [tbl_org_from.Inn]")));
    t.blocks.push_back(b);
    r.setLayout(t);
    r.bindDataSet(QStringLiteral("tbl_sale"), &sale);
    r.bindDataSet(QStringLiteral("tbl_org_from"), &org);
    auto run = r.prepare();
    EXPECT_EQ(pageTexts(*run, 0), QStringList{QStringLiteral("B-2: 20,5 л, ООО \"Нефть\" ИНН 7701")});
}

// "n2z" shows a zero (and what rounds to it) as nothing, as the grids
// do; every other figure as "n2" does.
TEST(ReportEngine, BlankZeroFormat)
{
    // 0.004 and -0.004 round to 0.00 and so print as nothing, while 0.006 rounds to 0,01. A null
    // double is blank too. Plain "n2" keeps "0,00".
    struct Case {
        QVariant value;
        const char *format, *text;
    } cases[] = {
        {0.0, "n2z", ""},
        {0.004, "n2z", ""},
        {-0.004, "n2z", ""},
        {0.006, "n2z", "0,01"},
        {1234.5, "n2z", "1 234,50"},
        {-12.0, "n2z", "-12,00"},
        {0, "f0z", ""},
        {QVariant(QMetaType(QMetaType::Double)), "n2z", ""},
        {0.0, "n2", "0,00"},
        {1234.5, "f1", "1234,5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(report::formatValue(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.text))
            << c.format << " " << c.value.toString().toStdString();
}

// A block's header that fits at the foot of a page but its first row, or
// its footer when it has no rows, does not goes on the next page with
// them, once, ahead of them; where both fit it stays.
TEST(ReportEngine, CaptionsGoOnThePageOfTheBandAfterThem)
{
    report::ReportTemplate t;
    t.page.width = 100;
    t.page.height = 60;  // 40 mm between the margins
    // Builds a band of the given kind and height with one text object as tall as the band.
    auto band = [](report::BandKind kind, double height, const char *text) {
        report::Band b;
        b.kind = kind;
        b.height = height;
        b.objects.push_back(report::TextObject::at(QRectF(0, 0, 80, height), QString::fromUtf8(text)));
        return b;
    };
    report::DataBlock first;
    first.dataSet = QStringLiteral("first");
    first.data = band(report::BandKind::Data, 6, "[Name]");
    report::DataBlock journal;
    journal.dataSet = QStringLiteral("journal");
    journal.header = band(report::BandKind::Header, 10, "Журнал");
    journal.data = band(report::BandKind::Data, 6, "[Name]");
    journal.footer = band(report::BandKind::Footer, 6, "Итого");
    journal.hasHeader = journal.hasFooter = true;
    t.blocks = {first, journal};
    // Makes a one-column data set of n rows, "stem 1" to "stem n"; n may be zero.
    auto rows = [](int n, const char *stem) {
        std::vector<QVariantList> out;
        for (int i = 1; i <= n; ++i) out.push_back({QStringLiteral("%1 %2").arg(QString::fromUtf8(stem)).arg(i)});
        return report::ListRows({"Name"}, out);
    };
    // The first block's rows are 6 mm each. Four rows use 24 of the 40 mm and leave 16, which fits
    // the 10 mm header and a 6 mm row, or the header and the 6 mm footer. Five rows use 30 and
    // leave 10, enough for the header alone, so the header moves.
    struct Case {
        int firstRows, journalRows;
        QList<QStringList> pages;
    } cases[] = {
        // 16 mm left: the header and its first row fit.
        {4, 1, {{"строка 1", "строка 2", "строка 3", "строка 4", "Журнал", "запись 1"}, {"Итого"}}},
        // 10 mm left: the header alone would fit.
        {5, 1, {{"строка 1", "строка 2", "строка 3", "строка 4", "строка 5"}, {"Журнал", "запись 1", "Итого"}}},
        {5, 0, {{"строка 1", "строка 2", "строка 3", "строка 4", "строка 5"}, {"Журнал", "Итого"}}},
        {4, 0, {{"строка 1", "строка 2", "строка 3", "строка 4", "Журнал", "Итого"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstRows << " rows, " << c.journalRows << " in the journal");
        // The data sets are made fresh for each case and outlive the run, which reads them through
        // the pointers bound below.
        report::ListRows firstRows = rows(c.firstRows, "строка"), journalRows = rows(c.journalRows, "запись");
        report::Report r;
        r.setLayout(t);
        r.bindDataSet(QStringLiteral("first"), &firstRows);
        r.bindDataSet(QStringLiteral("journal"), &journalRows);
        auto run = r.prepare();
        // The page count is asserted first, so the loop below never indexes past the pages that
        // exist.
        ASSERT_EQ(run->pages().count(), c.pages.size());
        for (int p = 0; p < c.pages.size(); ++p) EXPECT_EQ(pageTexts(*run, p), c.pages[p]) << "page " << p + 1;
    }
}
