// The print and workbook templates shipped for the five data pages: each
// builds over rows of its page's data set and fills its workbook.
#include "platform/report/listrows.h"
#include "platform/report/pagepainter.h"
#include "platform/report/report.h"
#include "platform/report/textexpr.h"
#include "platform/xlsx/templatefill.h"
#include "reportfixture.h"
#include "tools.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Holds a .fr3 print template and a .xlsx workbook template for each page, both named after the
// page.
const QString kProfile = QStringLiteral(SOURCE_DIR "/data/perspectives/RU/default/");

// Rows for the fields the print template's data band and the workbook
// template's marker row show: numbers where they format numbers, dates
// where they format dates, text elsewhere.
report::ListRows sampleRows(const report::DataBlock &block, const QString &workbook)
{
    // Fields are kept in the order first seen, and each one becomes one column across the two
    // sample rows.
    QStringList fields;
    std::vector<QVariantList> rows(2);
    auto add = [&](const QString &field, bool number, bool date) {
        // A field named by both templates, or twice in one, keeps a single column.
        if (fields.contains(field)) return;
        fields << field;
        for (int n = 0; n < 2; ++n) {
            // Numbers come out as 1234.5 and 2469.0, dates as 6 and 7 May at 07:08, and text as
            // the field's name with "№1" or "№2".
            if (number)
                rows[n] << 1234.5 * (n + 1);
            else if (date)
                rows[n] << QDateTime(QDate(2026, 5, 6 + n), QTime(7, 8));
            else
                rows[n] << QStringLiteral("%1 №%2").arg(field).arg(n + 1);
        }
    };
    // In the print template, a format starting with 'n' marks a number and one starting with "d:"
    // marks a date.
    for (const report::TextObject &o : block.data.objects)
        for (const report::Reference &r : report::references(o.text))
            add(r.name, o.style.format.startsWith(u'n'), o.style.format.startsWith(u"d:"));
    for (const QJsonObject &c : dumpWorkbook(workbook)) {
        const QString text = c.value("value").toString();
        if (!text.startsWith(QStringLiteral("[tbl."))) continue;
        const QString format = c.value("format").toString();
        // A marker such as "[tbl.Name]" loses its "[tbl." prefix and closing bracket and becomes
        // "Name". A format containing '0' is taken as a number, and one containing "yy" as a date.
        add(text.mid(5).chopped(1), format.contains(u'0'), format.contains(QStringLiteral("yy")));
    }
    return report::ListRows(fields, rows);
}

}  // namespace

TEST(PageTemplates, EveryPagePrintsAndExports)
{
    struct Page {
        const char *name, *dataSet, *title;
        // Two sample rows give this total; a page can give its own total instead.
        const char *total = "Итого: записей 2";
    };
    QTemporaryDir dir;
    for (const Page &p :
         {Page{"cards", "tbl_card", "Карты"}, Page{"transactions", "tbl_transactions", "Транзакции по картам"},
          Page{"sales", "tbl_sale", "Выдача топлива"}, Page{"incomes", "tbl_income", "Прием топлива"},
          // The balance sheet has seven rows per tank: its total counts tanks, from the page.
          Page{"tanks", "tbl_tank", "Состояние резервуаров", "Резервуаров: -tanks-"}}) {
        const QString name = QString::fromLatin1(p.name);
        SCOPED_TRACE(p.name);
        report::Report r;
        ASSERT_TRUE(r.loadFromFile(kProfile + name + QStringLiteral(".fr3")));
        ASSERT_EQ(r.layout().blocks.size(), 1u);
        EXPECT_EQ(r.layout().blocks[0].dataSet, QString::fromLatin1(p.dataSet));
        report::ListRows rows = sampleRows(r.layout().blocks[0], kProfile + name + QStringLiteral(".xlsx"));
        // The rows are bound under the data set name the block asks for, which the line above
        // checks.
        r.bindDataSet(QString::fromLatin1(p.dataSet), &rows);
        // The page's own hook: the filter line, fuel names, hyphens for the rest.
        report::ValueHookBinding hook(r, [](const QString &var, QVariant &value) {
            if (var == u"filter")
                value = QStringLiteral("Период: <b>01.05.26 - 31.05.26</b>");
            else if (var.startsWith(u"fuel"))
                value = QStringLiteral("АИ-9%1").arg(var.mid(4));
            else
                value = u'-' + var + u'-';
        });
        auto run = r.prepare();
        const QStringList texts = pageTexts(*run, 0);
        EXPECT_TRUE(texts.contains(QString::fromUtf8(p.title)));
        EXPECT_TRUE(texts.contains(QStringLiteral("Фильтр: Период: <b>01.05.26 - 31.05.26</b>")));
        EXPECT_TRUE(texts.contains(QString::fromUtf8(p.total)));
        EXPECT_TRUE(texts.contains(QStringLiteral("Страница 1 из 1")));
        // No '[' left in any text means every reference in the template was resolved.
        EXPECT_FALSE(texts.join(u'|').contains(QStringLiteral("[")));
        if (name == u"sales") {
            QDir().mkpath(QStringLiteral(REPORT_ARTEFACTS));
            EXPECT_TRUE(renderPage(run->pages().page(0), 100, 1)
                            .save(QDir(QStringLiteral(REPORT_ARTEFACTS)).filePath(QStringLiteral("page_sales.png"))));
        }

        xlsx::Parameters params{{"now", QDateTime(QDate(2026, 5, 31), QTime(12, 0))},
                                {"filter", "Период: 01.05.26 - 31.05.26"}};
        // fuel0 is a single space, and fuel1 to fuel10 are "АИ-91" to "АИ-910".
        for (int i = 0; i <= 10; ++i)
            params.append({QStringLiteral("fuel%1").arg(i), i ? QStringLiteral("АИ-9%1").arg(i) : QStringLiteral(" ")});
        params.append({QStringLiteral("fieldEnabledFuelPrefix"), QStringLiteral("Остаток, л")});
        params.append({QStringLiteral("fieldSaledFuelPrefix"), QStringLiteral("Выбрано за период, л")});
        const QString out = dir.filePath(name + QStringLiteral("_out.xlsx"));
        xlsx::fillTemplate(kProfile + name + QStringLiteral(".xlsx"), rows, params, out);
        const auto cells = dumpWorkbook(out);
        EXPECT_EQ(cellOf(cells, "A1").value("value").toString(), QString::fromUtf8(p.title));
        EXPECT_EQ(cellOf(cells, "B2").value("type").toString(), u"datetime");
        EXPECT_EQ(cellOf(cells, "A3").value("value").toString(), u"Фильтр: Период: 01.05.26 - 31.05.26");
        // Any '[' left in a filled cell means a marker or parameter stayed unfilled; the message
        // names that cell.
        for (const QJsonObject &c : cells)
            EXPECT_FALSE(c.value("value").toString().contains(u'[')) << c.value("cell").toString().toStdString();
        EXPECT_EQ(cellOf(cells, "A9").value("value").toString(), u"Итого");
    }
}
