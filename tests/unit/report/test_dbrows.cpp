// Reports over the database layer's data sets and queries.
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/grid/memtable.h"
#include "platform/report/dbrows.h"
#include "platform/report/report.h"
#include "reportfixture.h"
#include "tests/unit/db/dbfixture.h"

#include <gtest/gtest.h>

namespace {

class ReportDbRows : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The four stations are added inside a committed transaction, so they are in the table
        // when each test opens its own transaction to read it.
        db::Transaction tr(database);
        tr.start();
        // Odd numbers go to "Север" and even ones to "Юг", so each owner gets two stations: 1 and
        // 3 (sum 4), 2 and 4 (sum 6).
        for (int i = 1; i <= 4; ++i)
            db::executeProcedure(tr, QStringLiteral("Azs_IU"),
                                 {i, QStringLiteral("АЗС %1").arg(i), i % 2 ? QVariant("Север") : QVariant("Юг")});
        tr.commit();
        // The same layout prints the stations grouped by owner.
        report::ReportTemplate t;
        report::DataBlock b;
        b.dataSet = QStringLiteral("tbl");
        report::Group g;
        g.expression = QStringLiteral("[Owner]");
        g.hasFooter = true;
        g.footer.objects.push_back(report::TextObject::at(
            QRectF(0, 0, 100, 6), QStringLiteral("[Owner]: [COUNT()] шт., сумма номеров [SUM(AzsId)]")));
        b.groups.push_back(g);
        b.data.objects.push_back(report::TextObject::at(QRectF(0, 0, 100, 6), QStringLiteral("[AzsId] [Name]")));
        t.blocks.push_back(b);
        r.setLayout(t);
    }

    // Prepares a new run on every call and returns the texts of the first page only. Calling it
    // twice runs the report twice.
    QStringList texts()
    {
        auto run = r.prepare();
        return pageTexts(*run, 0);
    }

    report::Report r;
    // The rows of each owner come first, then that owner's footer. "Север" comes before "Юг"
    // because the select sorts by Owner.
    const QStringList expected{"1 АЗС 1", "3 АЗС 3", "Север: 2 шт., сумма номеров 4",
                               "2 АЗС 2", "4 АЗС 4", "Юг: 2 шт., сумма номеров 6"};
    // Sorting by Owner keeps each owner's rows together, which the expected list needs: it has one
    // footer per owner. Rows are then sorted by AzsId within each owner.
    static constexpr const char *kSelect = R"(select "AzsId", "Name", "Owner" from "Azs" order by "Owner", "AzsId")";
};

}  // namespace

TEST_F(ReportDbRows, DataSetRowsLeaveTheGridsRowAlone)
{
    db::Transaction tr(database);
    tr.start();
    db::DataSet ds(tr);
    ds.setSelectSql(QString::fromUtf8(kSelect));
    ds.open();
    // The data set's current row is moved before the report reads it, so the check after the run
    // shows whether reading moved it.
    ds.setCurrentRow(2);
    report::DataSetRows rows(ds);
    r.bindDataSet(QStringLiteral("tbl"), &rows);
    EXPECT_EQ(texts(), expected);
    EXPECT_EQ(ds.currentRow(), 2);
    // Over "the current row": the data set's own.
    r.setLayout([this] {
        auto t = r.layout();
        t.blocks[0].currentRowOnly = true;
        t.blocks[0].groups.clear();
        return t;
    }());
    EXPECT_EQ(texts(), QStringList{"2 АЗС 2"});
}

TEST_F(ReportDbRows, QueryRowsReadTheCursorAndRunAgain)
{
    db::Transaction tr(database);
    tr.start();
    db::Query q(tr, QString::fromUtf8(kSelect));
    report::QueryRows rows(q);
    r.bindDataSet(QStringLiteral("tbl"), &rows);
    EXPECT_EQ(texts(), expected);
    // The second run must print every row again, so the first run reading the cursor to its end
    // must not leave the second run with nothing.
    EXPECT_EQ(texts(), expected);
}

TEST(ReportMemTableRows, AMemoryTableIsADataSetToo)
{
    grid::MemTable mem;
    mem.addField(QStringLiteral("Fuel"), grid::FieldType::String);
    mem.addField(QStringLiteral("Volume"), grid::FieldType::Float);
    mem.open();
    // Two rows, each appended, filled by field name and posted before the next.
    for (const auto &[fuel, volume] : {std::pair{"АИ-95", 10.5}, std::pair{"ДТ", 20.25}}) {
        mem.append();
        mem.setValue(QStringLiteral("Fuel"), QString::fromUtf8(fuel));
        mem.setValue(QStringLiteral("Volume"), volume);
        mem.post();
    }
    report::DataSetRows rows(mem);
    report::Report r;
    report::ReportTemplate t;
    report::DataBlock b;
    b.dataSet = QStringLiteral("mem");
    b.data.objects.push_back(report::TextObject::at(QRectF(0, 0, 100, 6), QStringLiteral("[Fuel]: [Volume]")));
    b.hasFooter = true;
    b.footer.objects.push_back(report::TextObject::at(QRectF(0, 0, 100, 6), QStringLiteral("[SUM(Volume)]")));
    b.footer.objects.back().style.format = QStringLiteral("n2");
    t.blocks.push_back(b);
    r.setLayout(t);
    r.bindDataSet(QStringLiteral("mem"), &rows);
    auto run = r.prepare();
    // The rows show Volume unformatted ("10,5"). The footer's "n2" total is 10.5 + 20.25 = 30.75,
    // shown with two decimals and a decimal comma.
    EXPECT_EQ(pageTexts(*run, 0), (QStringList{"АИ-95: 10,5", "ДТ: 20,25", "30,75"}));
}
