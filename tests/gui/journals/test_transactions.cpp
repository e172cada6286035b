#include "pages/UfmPageTrans_Filter.h"
#include "pages/UfrPageTransaction.h"
#include "pages/pageregistry.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/grid.h"
#include "platform/grid/titleheader.h"
#include "tests/gui/journals/journalsfixture.h"

#include <QComboBox>
#include <QScrollBar>
#include <QTest>

namespace {

using TransactionsPage = JournalPageTest<TfrPageTransaction, 1400, 500>;

const char *kTodayWhere = R"( from "CardTransaction" where "Date" >= $today and "Date" < $tomorrow)";

// Every stored transaction of the day is listed, also those whose
// organization, nozzle, tank, fuel or operation kind row is missing, and
// the footers are the database's own count and sums.
TEST_F(TransactionsPage, ListsEveryTransactionOfTheDayWithItsSums)
{
    const int count = int(TodaySql(QStringLiteral("select count(*)") + QString::fromLatin1(kTodayWhere)));
    ASSERT_EQ(count, 11);
    EXPECT_EQ(page->DataSet().rowCount(), count);
    EXPECT_EQ(M().footerValue(Col("Date")).toInt(), count);
    EXPECT_EQ(M().footerText(Col("Date")), QStringLiteral("Записей:  11"));
    EXPECT_NEAR(M().footerValue(Col("Volume")).toDouble(),
                TodaySql(QStringLiteral(R"(select sum("Volume"))") + QString::fromLatin1(kTodayWhere)), 1e-6);
    EXPECT_NEAR(M().footerValue(Col("Money")).toDouble(),
                TodaySql(QStringLiteral(R"(select sum("Money"))") + QString::fromLatin1(kTodayWhere)), 1e-6);
    Shot(*page, QStringLiteral("page_transactions"));
}

// The terminal's own test pour (kind 4) is written in red, nothing else.
TEST_F(TransactionsPage, TestPourRowsAreRed)
{
    int red = 0;
    for (int row = 0; row < M().rowCount(); ++row) {
        const bool testPour = M().record(row).asInteger(QStringLiteral("OperId")) == 4;
        for (int c : {Col("Date"), Col("Volume")}) {
            const QVariant fg = M().data(M().index(row, c), Qt::ForegroundRole);
            const bool isRed = fg.isValid() && fg.value<QBrush>().color() == QColor(255, 0, 0);
            EXPECT_EQ(isRed, testPour) << row;
            red += isRed;
        }
    }
    EXPECT_EQ(red, 2);
}

// A title click sorts by that column's own value, ascending first.
TEST_F(TransactionsPage, TitleSortsByItsOwnColumn)
{
    for (const char *field :
         {"AzsName", "TermName", "CardNo", "OrgName", "Owner", "Description", "FuelName", "Volume"}) {
        page->gridTitleBtnClick(Col(field));
        QStringList texts;
        QVector<double> numbers;
        for (int row = 0; row < page->DataSet().rowCount(); ++row) {
            const QVariant v = page->DataSet().row(row).value(QString::fromLatin1(field));
            if (v.isNull()) continue;
            texts << v.toString().toUpper();
            numbers << v.toDouble();
        }
        for (int i = 1; i < texts.size(); ++i) {
            if (QLatin1String(field) == QLatin1String("Volume"))
                EXPECT_LE(numbers[i - 1], numbers[i]) << field;
            else
                EXPECT_LE(QString::compare(texts[i - 1], texts[i]), 0) << field << texts[i - 1].toStdString();
        }
        EXPECT_TRUE(page->CurrentSql().contains(QStringLiteral(" ASC")));
    }
    // The date starts ascending: its first click turns it.
    page->gridTitleBtnClick(Col("Date"));
    const auto &ds = page->DataSet();
    EXPECT_GE(ds.row(0).asDateTime(QStringLiteral("Date")),
              ds.row(ds.rowCount() - 1).asDateTime(QStringLiteral("Date")));
}

// A wide journal in a narrow window: a click on a title at the far right
// sorts, and the grid stays scrolled where it was, the current cell in its
// column on the same transaction.
using NarrowTransactionsPage = JournalPageTest<TfrPageTransaction, 520, 400>;

TEST_F(NarrowTransactionsPage, ASortClickKeepsTheHorizontalScroll)
{
    page->show();
    Settle();
    grid::Grid *grid = page->Grid();
    grid::TitleHeader *header = grid->titleHeader();
    QScrollBar *bar = grid->horizontalScrollBar();
    // The rightmost title that sorts, scrolled to the grid's left edge;
    // the current cell in the column after it.
    int column = -1;
    for (int c = 0; c < M().columnCount(); ++c)
        if (M().column(c).titleButton && !grid->isColumnHidden(c) &&
            (column < 0 || header->sectionPosition(c) > header->sectionPosition(column)))
            column = c;
    ASSERT_GE(column, 0);
    const int current = qMin(header->logicalIndex(header->visualIndex(column) + 1), M().columnCount() - 1);
    grid->setCurrentIndex(M().index(1, current < 0 ? column : current));
    const int currentColumn = grid->currentIndex().column();
    const int transId = page->DataSet().row(1).asInteger(QStringLiteral("id"));
    bar->setValue(header->sectionPosition(column));
    Settle();
    const int left = bar->value();
    ASSERT_GT(left, 0);
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    ASSERT_GT(x, 0);
    ASSERT_LT(x, header->viewport()->width());
    const QString before = page->CurrentSql();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() - 4));
    Settle();
    EXPECT_NE(page->CurrentSql(), before);
    EXPECT_EQ(grid->sortMarker(column), grid::SortMarker::Up);
    EXPECT_EQ(bar->value(), left);
    EXPECT_EQ(grid->currentIndex().column(), currentColumn);
    EXPECT_EQ(page->DataSet().record().asInteger(QStringLiteral("id")), transId);
    Shot(*page, QStringLiteral("page_transactions_sorted_scrolled"));
}

// The organization compared is the transaction's; a typed name that is no
// organization of the list adds nothing.
TEST_F(TransactionsPage, FilterByOrganizationAndStation)
{
    auto *filter = static_cast<TfmPageTransFilter *>(page->Filter());
    // Blocks smaller than the day's rows: the footers then come from the
    // database, not from the rows read.
    page->DataSet().setFetchBlock(2);
    filter->show();
    filter->cbOrg->setEditText(QStringLiteral("ЧП Василек"));
    filter->btnApplyClick();
    const double expected = TodaySql(QStringLiteral(R"(select count(*))") + QString::fromLatin1(kTodayWhere) +
                                     QStringLiteral(R"( and "OrgId" = 52)"));
    // The footers' aggregate runs under the same filter.
    EXPECT_EQ(M().footerValue(Col("Date")).toInt(), int(expected));
    page->DataSet().fetchAll();
    EXPECT_EQ(page->DataSet().rowCount(), int(expected));
    filter->cbOrg->setEditText(QStringLiteral("Нет такой"));
    filter->cbAzs->setCurrentIndex(filter->cbAzs->findText(QStringLiteral("АЗС Южная")));
    filter->btnApplyClick();
    const QString southWhere = QString::fromLatin1(kTodayWhere) + QStringLiteral(R"( and "AzsId" = 2)");
    EXPECT_NEAR(M().footerValue(Col("Volume")).toDouble(),
                TodaySql(QStringLiteral(R"(select sum("Volume"))") + southWhere), 1e-6);
    page->DataSet().fetchAll();
    EXPECT_EQ(page->DataSet().rowCount(), int(TodaySql(QStringLiteral(R"(select count(*))") + southWhere)));
    Shot(*filter, QStringLiteral("filter_transactions"));
    filter->hide();
}

// With only the period set the footers come from the running day totals:
// the figures the rows give, while a condition on anything else sums the
// rows. A figure kept in the totals alone tells the two ways apart.
TEST_F(TransactionsPage, PeriodAloneTakesTheFootersFromTheDayTotals)
{
    auto *filter = static_cast<TfmPageTransFilter *>(page->Filter());
    page->DataSet().setFetchBlock(2);
    filter->btnApplyClick();
    ASSERT_EQ(filter->Conditions().size(), 1);
    const int count = int(TodaySql(QStringLiteral("select count(*)") + QString::fromLatin1(kTodayWhere)));
    EXPECT_EQ(M().footerValue(Col("Date")).toInt(), count);
    EXPECT_NEAR(M().footerValue(Col("Volume")).toDouble(),
                TodaySql(QStringLiteral(R"(select sum("Volume"))") + QString::fromLatin1(kTodayWhere)), 1e-6);
    EXPECT_NEAR(M().footerValue(Col("Money")).toDouble(),
                TodaySql(QStringLiteral(R"(select sum("Money"))") + QString::fromLatin1(kTodayWhere)), 1e-6);

    Exec(QStringLiteral(
        R"(insert into "CardTransactionDay" ("Day", "Cnt", "Volume", "Money") values (current_date, 1000, 0, 0))"));
    trSelect().commitRetaining();
    filter->btnApplyClick();
    EXPECT_EQ(M().footerValue(Col("Date")).toInt(), count + 1000);

    filter->show();
    filter->cbOrg->setEditText(QStringLiteral("ЧП Василек"));
    filter->btnApplyClick();
    EXPECT_EQ(M().footerValue(Col("Date")).toInt(),
              int(TodaySql(QStringLiteral("select count(*)") + QString::fromLatin1(kTodayWhere) +
                           QStringLiteral(R"( and "OrgId" = 52)"))));
    filter->hide();
}

// The main window finds the four journals under their registered names.
TEST_F(TransactionsPage, JournalsAreRegistered)
{
    RegisterDataPages();
    for (const char *name : {"frPageTransactions", "frPageSale", "frPageIncome", "frPageTank"}) {
        ASSERT_TRUE(PageClasses().contains(QString::fromLatin1(name))) << name;
        std::unique_ptr<TPageFrame> p(PageClasses().value(QString::fromLatin1(name))(nullptr));
        EXPECT_NE(p, nullptr);
    }
}

}  // namespace
