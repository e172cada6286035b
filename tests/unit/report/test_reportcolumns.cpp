// One column per fuel, repeated from the template's first.
#include "platform/report/template.h"
#include "reports/reportcolumns.h"

#include <gtest/gtest.h>

namespace {

report::ReportTemplate Table()
{
    report::ReportTemplate t;
    t.page.landscape = true;  // 277 mm between the margins
    t.page.marginLeft = t.page.marginRight = 10;
    t.hasTitle = true;
    t.title.objects = {report::TextObject::at({0, 0, 277, 8}, QStringLiteral("Отчет"))};
    t.hasPageFooter = true;
    t.pageFooter.objects = {report::TextObject::at({140, 0, 137, 5}, QStringLiteral("Страница [Page]"))};
    report::DataBlock b;
    b.dataSet = QStringLiteral("tbl");
    b.hasHeader = true;
    b.header.objects = {report::TextObject::at({0, 0, 120, 6}, QStringLiteral("Группа")),
                        report::TextObject::at({120, 0, 24, 6}, QStringLiteral("[fuel_name1], л")),
                        report::TextObject::at({144, 0, 30, 6}, QStringLiteral("Сумма"))};
    b.data.objects = {report::TextObject::at({0, 0, 120, 6}, QStringLiteral("[group1]")),
                      report::TextObject::at({120, 0, 24, 6}, QStringLiteral("[fuel1]")),
                      report::TextObject::at({144, 0, 30, 6}, QStringLiteral("[money]"))};
    t.blocks.push_back(b);
    return t;
}

const QStringList kStems = {QStringLiteral("fuel"), QStringLiteral("fuel_name")};

}  // namespace

TEST(repeatColumn, KeepsTheWidthWhileThePageHoldsTheColumns)
{
    report::ReportTemplate t = Table();
    repeatColumn(t, kStems, 3);
    const auto &data = t.blocks[0].data.objects;
    ASSERT_EQ(data.size(), 5u);
    EXPECT_EQ(data[1].text, QStringLiteral("[fuel1]"));
    EXPECT_EQ(data[3].text, QStringLiteral("[fuel3]"));
    EXPECT_DOUBLE_EQ(data[3].rect.left(), 168);
    EXPECT_DOUBLE_EQ(data[4].rect.left(), 192);  // money moved right
    EXPECT_EQ(t.blocks[0].header.objects[2].text, QStringLiteral("[fuel_name2], л"));
    EXPECT_DOUBLE_EQ(t.title.objects[0].rect.width(), 277);
}

TEST(repeatColumn, NarrowsTheColumnsToFitThePage)
{
    report::ReportTemplate t = Table();
    repeatColumn(t, kStems, 7);
    const auto &data = t.blocks[0].data.objects;
    ASSERT_EQ(data.size(), 9u);
    EXPECT_NEAR(data[1].rect.width(), 127.0 / 7, 1e-9);
    EXPECT_NEAR(data[8].rect.right(), 277, 1e-9);
    EXPECT_DOUBLE_EQ(t.pageFooter.objects[0].rect.left(), 140);
    EXPECT_EQ(data[7].text, QStringLiteral("[fuel7]"));
    EXPECT_DOUBLE_EQ(t.title.objects[0].rect.width(), 277);
}

TEST(repeatColumn, NoColumnTakesThePrototypeAway)
{
    report::ReportTemplate t = Table();
    repeatColumn(t, kStems, 0);
    const auto &data = t.blocks[0].data.objects;
    ASSERT_EQ(data.size(), 2u);
    EXPECT_DOUBLE_EQ(data[1].rect.left(), 120);
}

namespace {

// A portrait page: a label column and a bold figure column per fuel.
report::ReportTemplate PortraitTable()
{
    report::ReportTemplate t;
    t.page.marginLeft = 15;
    t.page.marginRight = 10;  // 185 mm between the margins
    t.hasTitle = true;
    t.title.objects = {report::TextObject::at({0, 0, 185, 8}, QStringLiteral("Журнал"))};
    t.hasPageFooter = true;
    t.pageFooter.objects = {report::TextObject::at({0, 0, 100, 5}, QStringLiteral("Напечатано")),
                            report::TextObject::at({100, 0, 85, 5}, QStringLiteral("Страница [Page]"))};
    report::DataBlock b;
    b.dataSet = QStringLiteral("tbl");
    b.data.height = 6;
    report::TextObject figure = report::TextObject::at({60, 0, 28, 6}, QStringLiteral("[Fuel_1]"));
    figure.style.font.size = 8;
    figure.style.font.bold = true;
    figure.style.format = QStringLiteral("n2");
    b.data.objects = {report::TextObject::at({0, 0, 60, 6}, QStringLiteral("[Owner]")), figure};
    t.blocks.push_back(b);
    return t;
}

const QStringList kFuelStems = {QStringLiteral("Fuel_")};

}  // namespace

TEST(repeatColumn, ColumnsNeverGetTooNarrowForTheLargestTotals)
{
    const double least = minimumColumnWidth(PortraitTable(), kFuelStems);
    EXPECT_GT(least, 18);  // "9 999 999 999,99" in bold at the smallest font
    EXPECT_LT(least, 28);
}

TEST(repeatColumn, APortraitPageTurnsWhenTheFuelsDoNotFit)
{
    report::ReportTemplate t = PortraitTable();
    repeatColumn(t, kFuelStems, 7);  // 60 + 7 × 28 > 185
    EXPECT_TRUE(t.page.landscape);
    const auto &data = t.blocks[0].data.objects;
    ASSERT_EQ(data.size(), 8u);
    EXPECT_DOUBLE_EQ(data[7].rect.left(), 60 + 6 * 28);  // 272 mm hold them at full width
    EXPECT_DOUBLE_EQ(data[7].rect.width(), 28);
    EXPECT_DOUBLE_EQ(t.title.objects[0].rect.width(), 272);       // the title spans the new width
    EXPECT_DOUBLE_EQ(t.pageFooter.objects[0].rect.width(), 100);  // the left part stays
    EXPECT_DOUBLE_EQ(t.pageFooter.objects[1].rect.right(), 272);  // the right part moves right
    EXPECT_DOUBLE_EQ(t.blocks[0].data.height, 6);
}

TEST(repeatColumn, MoreFuelsThanALandscapePageHoldsGoOnInASecondRow)
{
    report::ReportTemplate t = PortraitTable();
    const double least = minimumColumnWidth(t, kFuelStems);
    const int count = int(212 / least) + 3;  // more than fit side by side
    repeatColumn(t, kFuelStems, count);
    EXPECT_TRUE(t.page.landscape);
    const report::Band &data = t.blocks[0].data;
    EXPECT_DOUBLE_EQ(data.height, 12);  // two rows of columns
    const int perRow = (count + 1) / 2;
    double right = 0;
    for (const report::TextObject &o : data.objects) {
        if (o.text == u"[Owner]") {
            EXPECT_DOUBLE_EQ(o.rect.height(), 12);  // the label fills both rows
            continue;
        }
        const int n = o.text.mid(6).chopped(1).toInt();
        EXPECT_EQ(o.rect.top(), n > perRow ? 6 : 0) << o.text.toStdString();
        EXPECT_GE(o.rect.width(), least - 1e-9);
        right = std::max(right, o.rect.right());
    }
    EXPECT_EQ(int(data.objects.size()), count + 1);
    EXPECT_LE(right, 272 + 1e-9);
}
