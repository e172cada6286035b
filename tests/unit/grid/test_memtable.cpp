/*
 * Checks a MemTable held in memory and a DataSetModel bound to it. SetUp declares three fields,
 * opens the table, then adds four rows, each through append, setValue and post; order() reads the
 * rows back as their npp numbers. The first test checks that sorting is stable, puts a null first
 * and compares texts without case. The second checks that the model follows sorts, edits, removals
 * and emptying, and that the table refuses a new field or an aggregate once it is open.
 */
#include "gridfixture.h"

#include "platform/grid/datasetmodel.h"
#include "platform/grid/memtable.h"

#include <gtest/gtest.h>

namespace {

using grid::FieldType;

class MemTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mem.addField("npp", FieldType::Integer);
        mem.addField("Name", FieldType::String);
        mem.addField("Volume", FieldType::Float);
        mem.open();
        add(1, "б-резервуар", 10.5);
        // This row's Volume is null, so an ascending sort puts it first.
        add(2, "А-резервуар", QVariant());
        add(3, "в-резервуар", 7);
        add(4, "а-резервуар", 10.5);
    }

    void add(int npp, const char *name, const QVariant &volume)
    {
        mem.append();
        mem.setValue("npp", npp);
        mem.setValue("Name", QString::fromUtf8(name));
        mem.setValue("Volume", volume);
        mem.post();
    }

    QList<int> order() const
    {
        QList<int> out;
        for (int r = 0; r < mem.rowCount(); ++r) out << mem.row(r).asInteger("npp");
        return out;
    }

    grid::MemTable mem;
};

TEST_F(MemTableTest, SortsByOneOrMoreFieldsWithNullFirstAndTextsWithoutCase)
{
    EXPECT_EQ(order(), QList<int>({1, 2, 3, 4}));
    mem.sort("Volume");
    // Volumes 10.5, null, 7, 10.5 give null (2), 7 (3), then the two 10.5 rows as 1, 4 in their
    // old order.
    EXPECT_EQ(order(), QList<int>({2, 3, 1, 4}));  // equal volumes keep their order
    mem.sort("Volume", Qt::DescendingOrder);
    EXPECT_EQ(order(), QList<int>({1, 4, 3, 2}));
    mem.sort({{"Volume", Qt::DescendingOrder}, {"Name", Qt::AscendingOrder}});
    // The tie between 1 and 4 at 10.5 is settled by Name: "а-резервуар" (4) comes before
    // "б-резервуар" (1).
    EXPECT_EQ(order(), QList<int>({4, 1, 3, 2}));
    mem.sort("Name");
    EXPECT_EQ(order().mid(2), QList<int>({1, 3}));  // "а"/"А" first, in either order
}

TEST_F(MemTableTest, ModelFollowsEditsSortsAndEmptying)
{
    grid::DataSetModel model(&mem);
    model.setColumns({grid::makeColumn("Name", "Название").withFooter(grid::FooterKind::Count, "0"),
                      grid::makeColumn("Volume", "Объем").withFooter(grid::FooterKind::Sum, "0.0")});
    EXPECT_EQ(model.rowCount(), 4);
    // The sum is 10.5 + 7 + 10.5 = 28; the null volume adds nothing.
    EXPECT_EQ(model.footerValue(1).toDouble(), 28.0);
    mem.setCurrentRow(2);
    mem.sort("npp", Qt::DescendingOrder);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("а-резервуар"));
    // Row 2 held npp 3; sorting by npp descending moves it to row 1, and the current row moves
    // with it.
    EXPECT_EQ(mem.row(mem.currentRow()).asInteger("npp"), 3);  // the current row stays with its record
    mem.edit();
    mem.setValue("Volume", 2.0);
    mem.post();
    // The edited row's 7 becomes 2, so 28 - 7 + 2 = 23.
    EXPECT_EQ(model.footerValue(1).toDouble(), 23.0);
    mem.remove();
    EXPECT_EQ(model.rowCount(), 3);
    mem.emptyTable();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.footerText(0), QStringLiteral("0"));
    EXPECT_THROW(mem.addField("Late", FieldType::Integer), db::Error);
    EXPECT_THROW(mem.aggregate({"count(*)"}), db::Error);
}

}  // namespace
