#include "pages/pagefile.h"
#include "platform/grid/datasetmodel.h"
#include "platform/ini/inifile.h"
#include "platform/text/cp1251.h"
#include "tests/gui/pages/pagesfixture.h"
#include "tests/gui/pages/samplepage.h"

#include <QFile>

namespace {

QVector<grid::Column> Layout()
{
    return {
        grid::makeColumn("A", "Колонка A", 10),
        grid::makeColumn("B", "Колонка B", 20).withFooter(grid::FooterKind::Sum, ",0.00"),
        grid::makeColumn("C", "Колонка C", 30).withFooter(grid::FooterKind::Text, {}, "Итого"),
        grid::makeColumn("D", "Колонка D", 40),
    };
}

QString Order(const QVector<grid::Column> &columns)
{
    QString order;
    for (const grid::Column &c : columns) order += c.field;
    return order;
}

class PageFile : public PagesTest {
protected:
    // The columns after a page file with `text`.
    QVector<grid::Column> Apply(const QString &text, QStringList *warnings = nullptr)
    {
        const QString path = data_ + QStringLiteral("page.ini");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(cp1251::fromUnicode(text));
        f.close();
        QVector<grid::Column> columns = Layout();
        const QStringList w = ApplyPageFile(IniFile(path), columns);
        if (warnings) *warnings = w;
        return columns;
    }
};

TEST_F(PageFile, ColumnPositions)
{
    const struct {
        const char *text;
        const char *order;
    } cases[] = {
        {"", "ABCD"},
        {"[custom]\nvisible=1\n", "ABCD"},
        {"[C]\nindex=0\n", "CABD"},
        {"[c]\nINDEX=0x3\n", "ABDC"},  // names without regard to case, hexadecimal
        {"[A]\nindex=2\n", "BCAD"},
        // A moves behind C; B, now first, still gets its own section.
        {"[A]\nindex=2\n[B]\nindex=3\n", "CADB"},
        {"[D]\nindex=0\n[A]\nindex=3\n", "DBCA"},
        {"[B]\nindex=zwei\n", "ABCD"},  // not a number: its place stays
        {"[X]\nindex=0\n", "ABCD"},     // no such column
    };
    for (const auto &c : cases) {
        QStringList warnings;
        EXPECT_EQ(Order(Apply(QString::fromUtf8(c.text), &warnings)), QLatin1String(c.order)) << c.text;
        EXPECT_TRUE(warnings.isEmpty()) << c.text;
    }
}

// An index out of range moves nothing and is reported; the rest of the
// section still applies, and so do other sections.
TEST_F(PageFile, IndexOutOfRangeIsAWarning)
{
    for (const char *index : {"4", "-1", "0x10"}) {
        QStringList warnings;
        const QVector<grid::Column> columns =
            Apply(QStringLiteral("[B]\nindex=%1\ntitle=Бэ\n[D]\nindex=0\n").arg(QLatin1String(index)), &warnings);
        EXPECT_EQ(Order(columns), QStringLiteral("DABC")) << index;
        EXPECT_EQ(columns[2].title, QStringLiteral("Бэ"));
        ASSERT_EQ(warnings.size(), 1) << index;
        EXPECT_TRUE(warnings[0].contains(QStringLiteral("[B]"))) << warnings[0].toStdString();
    }
}

TEST_F(PageFile, HiddenRetitledAndFooters)
{
    const QVector<grid::Column> columns = Apply(QStringLiteral(
        "[A]\nvisible=0\n[B]\ntitle=Сумма|Руб.\nfooter.displayformat=,0\n[C]\nfooter.value=Всего\nvisible=0x1\n"
        "[D]\nvisible=нет\ntitle=\n"));
    EXPECT_FALSE(columns[0].visible);
    EXPECT_EQ(columns[0].title, QStringLiteral("Колонка A"));
    EXPECT_EQ(columns[1].title, QStringLiteral("Сумма|Руб."));
    EXPECT_EQ(columns[1].footerFormat, QStringLiteral(",0"));
    EXPECT_EQ(columns[1].footerKind, grid::FooterKind::Sum);
    EXPECT_TRUE(columns[2].visible);
    EXPECT_EQ(columns[2].footerText, QStringLiteral("Всего"));
    EXPECT_TRUE(columns[3].visible);  // not a number: the layout's
    EXPECT_EQ(columns[3].title, QString());
}

// On a page: the page file of its component name; an out-of-range index
// does not stop the page.
TEST_F(PageFile, OnAPage)
{
    WritePageFile(QStringLiteral("frPageFuel"),
                  QStringLiteral("[custom]\r\nvisible=1\r\n[FuelNo]\r\nindex=7\r\ntitle=Код\r\n[Price]\r\nindex=0\r\n"
                                 "visible=0\r\n[FuelName]\r\ntitle=Топливо|Наименование\r\n"));
    AddFuel(1, 1, QStringLiteral("ДТ"));
    TfrPageFuel page(nullptr);
    page.Reload(false);
    const grid::DataSetModel &m = *page.Model();
    EXPECT_EQ(Order(m.columns()), QStringLiteral("PriceFuelNoFuelName"));
    EXPECT_FALSE(m.column(0).visible);
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Код"));
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Топливо|Наименование"));
    EXPECT_EQ(page.DataSet().rowCount(), 1);
}

}  // namespace
