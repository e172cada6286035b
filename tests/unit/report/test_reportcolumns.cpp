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
    EXPECT_DOUBLE_EQ(t.title.objects[0].rect.width(), 272);  // the title spans the new width
    // The right part moves right; the left part, edge to edge with it,
    // widens to meet it, so the rule above both stays one line.
    EXPECT_DOUBLE_EQ(t.pageFooter.objects[1].rect.right(), 272);
    EXPECT_DOUBLE_EQ(t.pageFooter.objects[1].rect.width(), 85);
    EXPECT_DOUBLE_EQ(t.pageFooter.objects[0].rect.left(), 0);
    EXPECT_DOUBLE_EQ(t.pageFooter.objects[0].rect.right(), t.pageFooter.objects[1].rect.left());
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
    EXPECT_NEAR(right, 272, 1e-9);  // the rows of columns span the page
}

namespace {

// The cards' print: four name columns, then one fuel's remaining and taken
// volume side by side under its name, with their totals.
report::ReportTemplate PairTable()
{
    report::ReportTemplate t = Table();
    report::DataBlock &b = t.blocks[0];
    const auto figure = [](const QRectF &r, const QString &text) {
        report::TextObject o = report::TextObject::at(r, text);
        o.style.font.size = 8;
        o.style.format = QStringLiteral("n2z");
        return o;
    };
    const auto name = [](const QRectF &r, const QString &text) {
        report::TextObject o = report::TextObject::at(r, text);
        o.style.elide = true;
        return o;
    };
    b.header.height = 12;
    b.header.objects = {report::TextObject::at({0, 0, 150, 12}, QStringLiteral("Карта")),
                        report::TextObject::at({150, 0, 36, 5}, QStringLiteral("[fuel1]")),
                        report::TextObject::at({150, 5, 18, 7}, QStringLiteral("[limitTitle]")),
                        report::TextObject::at({168, 5, 18, 7}, QStringLiteral("[soldTitle]"))};
    b.data.objects = {
        name({0, 0, 30, 6}, QStringLiteral("[CardNo]")),   name({30, 0, 40, 6}, QStringLiteral("[OrgName]")),
        name({70, 0, 40, 6}, QStringLiteral("[Owner]")),   name({110, 0, 40, 6}, QStringLiteral("[Description]")),
        figure({150, 0, 18, 6}, QStringLiteral("[lim1]")), figure({168, 0, 18, 6}, QStringLiteral("[out1]"))};
    b.hasFooter = true;
    b.footer.objects = {report::TextObject::at({0, 0, 150, 6}, QStringLiteral("Итого: записей [COUNT()]")),
                        figure({150, 0, 18, 6}, QStringLiteral("[SUM(lim1)]")),
                        figure({168, 0, 18, 6}, QStringLiteral("[SUM(out1)]"))};
    return t;
}

const QStringList kPairStems = {QStringLiteral("lim"), QStringLiteral("out"), QStringLiteral("fuel")};

const report::TextObject *find(const report::Band &b, const QString &text)
{
    for (const report::TextObject &o : b.objects)
        if (o.text == text) return &o;
    return nullptr;
}

}  // namespace

// Two fuels: two pairs under their names, each with its totals; no third.
TEST(repeatColumn, APairOfFiguresRepeatsAsOneColumnPerFuel)
{
    report::ReportTemplate t = PairTable();
    repeatColumn(t, kPairStems, 2);
    const report::DataBlock &b = t.blocks[0];
    struct Want {
        const report::Band *band;
        const char *text;
        double left, width;
    } wants[] = {
        {&b.header, "[fuel1]", 150, 36},
        {&b.header, "[fuel2]", 186, 36},
        {&b.header, "[limitTitle]", 150, 18},
        {&b.header, "[soldTitle]", 168, 18},
        {&b.data, "[lim1]", 150, 18},
        {&b.data, "[out1]", 168, 18},
        {&b.data, "[lim2]", 186, 18},
        {&b.data, "[out2]", 204, 18},
        {&b.footer, "[SUM(lim2)]", 186, 18},
        {&b.footer, "[SUM(out2)]", 204, 18},
        {&b.footer, "Итого: записей [COUNT()]", 0, 150},
    };
    for (const Want &w : wants) {
        const report::TextObject *o = find(*w.band, QString::fromUtf8(w.text));
        ASSERT_TRUE(o) << w.text;
        EXPECT_DOUBLE_EQ(o->rect.left(), w.left) << w.text;
        EXPECT_DOUBLE_EQ(o->rect.width(), w.width) << w.text;
    }
    // Both titles of the second pair, and nothing of a third fuel.
    int titles = 0;
    for (const report::TextObject &o : b.header.objects)
        titles += o.text == u"[limitTitle]" || o.text == u"[soldTitle]";
    EXPECT_EQ(titles, 4);
    for (const report::Band *band : {&b.header, &b.data, &b.footer})
        for (const report::TextObject &o : band->objects) EXPECT_FALSE(o.text.contains(u'3')) << o.text.toStdString();
    EXPECT_DOUBLE_EQ(b.data.height, 6);
}

// The room a column taken out leaves goes to the fuels: seven of them fit
// side by side where, with the column, they would have gone on in a second
// row.
TEST(repeatColumn, AColumnTakenOutFirstLeavesItsRoomToTheFuels)
{
    report::ReportTemplate t = Table();
    report::DataBlock &b = t.blocks[0];
    b.header.objects[0].rect.setWidth(60);
    b.data.objects[0].rect.setWidth(60);
    b.header.objects.insert(b.header.objects.begin() + 1,
                            report::TextObject::at({60, 0, 60, 6}, QStringLiteral("[group2_caption]")));
    b.data.objects.insert(b.data.objects.begin() + 1,
                          report::TextObject::at({60, 0, 60, 6}, QStringLiteral("[group2]")));
    for (report::Band *band : {&b.header, &b.data})
        for (report::TextObject &o : band->objects) {
            o.style.font.size = 8;
            if (o.text.contains(QStringLiteral("fuel"))) o.style.format = QStringLiteral("n2");
        }
    const double least = minimumColumnWidth(t, kStems);
    ASSERT_GT(150 + 7 * least, 277.0) << "the fixture would fit with the column";
    ASSERT_LE(90 + 7 * least, 277.0);

    dropColumn(t, QStringLiteral("group2_caption"));
    repeatColumn(t, kStems, 7);
    EXPECT_DOUBLE_EQ(b.data.height, 6);  // one row of columns
    double right = 0;
    for (const report::TextObject &o : t.blocks[0].data.objects) {
        EXPECT_DOUBLE_EQ(o.rect.top(), 0) << o.text.toStdString();
        right = std::max(right, o.rect.right());
    }
    EXPECT_GT(right, 277 - 1e-9 - 24);  // the page's width is used, not two thirds of it
    EXPECT_LE(right, 277 + 1e-9);
}

// Names that may end in "…" give up room before the fuels go on in a
// second row; each keeps at least half its width.
TEST(repeatColumn, NamesGiveRoomBeforeASecondRow)
{
    report::ReportTemplate t = PairTable();
    const double least = minimumColumnWidth(t, kPairStems);
    EXPECT_GE(least, 2 * 18 * 0.7);  // both figures of a pair at the smallest font
    const double column = std::min(36.0, least);
    const int count = int((277 - 4 * 25) / column);  // fits only with the names narrowed
    ASSERT_GT(150 + count * column, 277.0);
    repeatColumn(t, kPairStems, count);
    const report::DataBlock &b = t.blocks[0];
    EXPECT_DOUBLE_EQ(b.data.height, 6);
    for (const char *name : {"[OrgName]", "[Owner]", "[Description]"}) {
        const report::TextObject *o = find(b.data, QString::fromUtf8(name));
        ASSERT_TRUE(o);
        EXPECT_LT(o->rect.width(), 40);
        EXPECT_GE(o->rect.width(), 25 - 1e-9);
    }
    // The header and footer cells over the names narrow with them.
    EXPECT_DOUBLE_EQ(find(b.header, QStringLiteral("Карта"))->rect.right(),
                     find(b.data, QStringLiteral("[lim1]"))->rect.left());
    EXPECT_DOUBLE_EQ(find(b.footer, QStringLiteral("Итого: записей [COUNT()]"))->rect.right(),
                     find(b.data, QStringLiteral("[lim1]"))->rect.left());
    const report::TextObject *last = find(b.data, QStringLiteral("[out%1]").arg(count));
    ASSERT_TRUE(last);
    EXPECT_LE(last->rect.right(), 277 + 1e-9);
    EXPECT_GE(find(b.data, QStringLiteral("[lim1]"))->rect.width() * 2, column - 1e-9);
}
