// The cells of a sheet as the readers leave them: every kind of value
// comes back as it was set, whatever order the cells came in, and cells
// naming shared texts get theirs.
#include "platform/xlsx/sheet.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

namespace {

TEST(SheetCells, EveryValueComesBackAsSet)
{
    const QDateTime local(QDate(2026, 3, 14), QTime(9, 26, 53, 120));
    const QDateTime utc(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC);
    const struct {
        int row, column;
        QVariant value;
    } cells[] = {
        {1, 1, QStringLiteral("ООО \"Ромашка\"")},
        {1, 2, QString(QLatin1String(""))},
        {1, 3, QString(32767, u'я')},
        {2, 1, 123456789.0},
        {2, 2, -0.25},
        {2, 3, true},
        {2, 4, false},
        {3, 1, QDate(2026, 1, 2)},
        {3, 2, local},
        {3, 3, utc},
        {1048576, 16384, QStringLiteral("угол")},
    };
    xlsx::Sheet sheet;
    for (const auto &c : cells) sheet.set(c.row, c.column, c.value);
    sheet.setFormulaWithoutValue(4, 1);
    for (const auto &c : cells) {
        SCOPED_TRACE(testing::Message() << c.row << ":" << c.column);
        EXPECT_EQ(sheet.cell(c.row, c.column), c.value);
        EXPECT_EQ(sheet.cell(c.row, c.column).metaType(), c.value.metaType());
        EXPECT_FALSE(sheet.formulaWithoutValue(c.row, c.column));
    }
    EXPECT_FALSE(sheet.cell(1, 2).toString().isNull());
    EXPECT_EQ(sheet.cell(3, 3).toDateTime().timeSpec(), Qt::UTC);
    EXPECT_FALSE(sheet.cell(4, 1).isValid());
    EXPECT_TRUE(sheet.formulaWithoutValue(4, 1));
    EXPECT_FALSE(sheet.cell(5, 1).isValid());
    EXPECT_EQ(sheet.rowCount(), 1048576);
    EXPECT_EQ(sheet.cellCount(), 12);
}

// Cells out of order and set twice: the later value stays, the rows count
// to the last; cells outside the sheet are not kept.
TEST(SheetCells, TheLaterOfACellSetTwiceStays)
{
    xlsx::Sheet sheet;
    sheet.set(9, 2, 1.0);
    sheet.set(7, 3, QStringLiteral("первое"));
    sheet.set(7, 2, 2.0);
    sheet.set(9, 2, QStringLiteral("второе"));
    sheet.set(7, 3, 3.0);
    sheet.setFormulaWithoutValue(7, 2);
    sheet.set(0, 1, 4.0);
    sheet.set(1, 0, 4.0);
    sheet.set(1048577, 1, 4.0);
    sheet.set(1, 16385, 4.0);
    EXPECT_EQ(sheet.cell(9, 2), QVariant(QStringLiteral("второе")));
    EXPECT_EQ(sheet.cell(7, 3), QVariant(3.0));
    EXPECT_TRUE(sheet.formulaWithoutValue(7, 2));
    EXPECT_EQ(sheet.rowCount(), 9);
    EXPECT_EQ(sheet.cellCount(), 3);
    // A cell set after the sorting is kept too.
    sheet.set(8, 1, 5.0);
    EXPECT_EQ(sheet.cell(8, 1), QVariant(5.0));
    EXPECT_EQ(sheet.cellCount(), 4);
}

TEST(SheetCells, SharedTextsReachTheCellsThatNameThem)
{
    xlsx::Sheet sheet;
    sheet.setSharedText(7, 2, 40);
    sheet.setSharedText(7, 3, 3);
    sheet.setSharedText(8, 2, 40);
    sheet.set(8, 3, 1.5);
    EXPECT_EQ(sheet.sharedTextIndices(), (std::vector<qint64>{3, 40}));
    // Not yet read: the cells are empty.
    EXPECT_FALSE(sheet.cell(7, 2).isValid());

    xlsx::Sheet missing = sheet;
    EXPECT_EQ(missing.resolveSharedTexts({3, 40}, {missing.keepText(u"три"), xlsx::Sheet::kNoText}),
              u"ячейка B7 ссылается на строку «40», которой нет");
    EXPECT_FALSE(missing.cell(7, 3).isValid());

    const std::vector<quint64> texts{sheet.keepText(u"три"), sheet.keepText(u"сорок")};
    EXPECT_EQ(sheet.resolveSharedTexts({3, 40}, texts), QString());
    EXPECT_EQ(sheet.cell(7, 2), QVariant(QStringLiteral("сорок")));
    EXPECT_EQ(sheet.cell(7, 3), QVariant(QStringLiteral("три")));
    EXPECT_EQ(sheet.cell(8, 2), QVariant(QStringLiteral("сорок")));
    EXPECT_EQ(sheet.cell(8, 3), QVariant(1.5));
}

// Texts fill blocks of growing size; many of them, long and short, all
// come back.
TEST(SheetCells, ManyTextsAllComeBack)
{
    xlsx::Sheet sheet;
    for (int r = 1; r <= 3000; ++r) sheet.set(r, 1, QString(r % 7 == 0 ? 30000 : r % 50, QChar(u'а' + r % 32)));
    for (int r = 1; r <= 3000; ++r) {
        const QString want(r % 7 == 0 ? 30000 : r % 50, QChar(u'а' + r % 32));
        ASSERT_EQ(sheet.cell(r, 1).toString(), want) << r;
    }
}

}  // namespace
