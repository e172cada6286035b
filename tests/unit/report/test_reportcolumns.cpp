// One column per fuel, repeated from the template's first.
#include "platform/report/template.h"
#include "reports/reportcolumns.h"

#include <gtest/gtest.h>

namespace {

report::ReportTemplate Table() {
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

TEST(repeatColumn, KeepsTheWidthWhileThePageHoldsTheColumns) {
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

TEST(repeatColumn, NarrowsTheColumnsToFitThePage) {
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

TEST(repeatColumn, NoColumnTakesThePrototypeAway) {
    report::ReportTemplate t = Table();
    repeatColumn(t, kStems, 0);
    const auto &data = t.blocks[0].data.objects;
    ASSERT_EQ(data.size(), 2u);
    EXPECT_DOUBLE_EQ(data[1].rect.left(), 120);
}
