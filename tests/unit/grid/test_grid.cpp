#include "gridfixture.h"

#include "platform/grid/datasetmodel.h"
#include "platform/grid/footerrow.h"
#include "platform/grid/grid.h"
#include "platform/grid/titleheader.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

namespace {

using grid::Column;
using grid::FooterKind;
using grid::SortMarker;

// The journal page's grid, shortened: one-, two- and three-level titles.
QVector<Column> pageColumns()
{
    return {
        grid::makeColumn("Date", "Дата", 96)
            .withFormat("dd.mm.yy hh:mm")
            .withFooter(FooterKind::Count, "Записей:  0")
            .sortable(SortMarker::Up),
        grid::makeColumn("AzsName", "АЗС", 90).sortable(),
        grid::makeColumn("Operation", "Операция", 80),
        grid::makeColumn("CardNo", "Карта|№", 100).sortable(),
        grid::makeColumn("OrgName", "Карта|Организация", 100),
        grid::makeColumn("Owner", "Карта|Владелец", 90).sortable(SortMarker::Down),
        grid::makeColumn("FuelName", "Вид топлива", 60).sortable(),
        grid::makeColumn("Volume", "Объем, л", 70).withFormat(",0.00").withFooter(FooterKind::Sum, ",0").sortable(),
        grid::makeColumn("Money", "Сумма,грн", 80).withFormat(",0.00").withFooter(FooterKind::Sum, ",0"),
        grid::makeColumn("CounterBegin", "На начало операции|ТРК|Счетчик, л", 80),
        grid::makeColumn("TankLevelBegin", "На начало операции|Резервуар|Уровень, мм", 80).withFormat("0.;0.;#"),
        grid::makeColumn("TankVolumeBegin", "На начало операции|Резервуар|Объем, л", 80).withFormat("0.;0.;#"),
    };
}

class GridWidgetTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        testsupport::seedJournal(*tr, 300);
        ds = journal(db::DataSet::FetchMode::OnDemand, 100);
        model = std::make_unique<grid::DataSetModel>(ds.get());
        model->setColumns(pageColumns());
        model->setCellStyleHook([](const grid::CellContext &cell, grid::CellStyle &style) {
            if (cell.record->asInteger("OperId") == 4) style.foreground = QColor(255, 0, 0);
        });
        view = std::make_unique<grid::Grid>();
        view->setDataSetModel(model.get());
        ds->open();
        view->resize(900, 400);
        view->show();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        view.reset();
        model.reset();
        ds.reset();
        GridTest::TearDown();
    }

    // Where a column's own title cell is, in header coordinates.
    QPoint titlePoint(int column) const
    {
        grid::TitleHeader *h = view->titleHeader();
        return {h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() - 4};
    }

    std::unique_ptr<db::DataSet> ds;
    std::unique_ptr<grid::DataSetModel> model;
    std::unique_ptr<grid::Grid> view;
};

TEST_F(GridWidgetTest, TitleLevelsMergeEqualNeighboursOnly)
{
    grid::TitleHeader *h = view->titleHeader();
    EXPECT_EQ(h->levelCount(), 3);
    EXPECT_EQ(h->height(), 3 * h->levelHeight() + 1);
    using Span = std::pair<int, int>;
    EXPECT_EQ(h->mergedSpan(3, 0), Span(3, 5));  // "Карта" over three columns
    EXPECT_EQ(h->mergedSpan(5, 0), Span(3, 5));
    EXPECT_EQ(h->mergedSpan(9, 0), Span(9, 11));    // "На начало операции"
    EXPECT_EQ(h->mergedSpan(9, 1), Span(9, 9));     // "ТРК" alone
    EXPECT_EQ(h->mergedSpan(10, 1), Span(10, 11));  // "Резервуар"
    EXPECT_EQ(h->mergedSpan(0, 0), Span(0, 0));     // one-level titles never merge
    EXPECT_EQ(h->mergedSpan(1, 0), Span(1, 1));

    // A hidden column does not split its group; a column moved between
    // the members does.
    view->setColumnHidden(4, true);
    EXPECT_EQ(h->mergedSpan(3, 0), Span(3, 5));
    view->setColumnHidden(4, false);
    h->moveSection(1, 3);  // the station between "№" and "Организация"
    EXPECT_EQ(h->mergedSpan(3, 0), Span(2, 2));
    EXPECT_EQ(h->mergedSpan(4, 0), Span(4, 5));
}

TEST_F(GridWidgetTest, TitleButtonsAskToSortAndMarkersFollowTheClickRule)
{
    QSignalSpy clicked(view.get(), &grid::Grid::titleClicked);
    QTest::mouseClick(view->titleHeader()->viewport(), Qt::LeftButton, {}, titlePoint(1));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);
    // Not a button, and the group cell above the card columns: no request.
    QTest::mouseClick(view->titleHeader()->viewport(), Qt::LeftButton, {}, titlePoint(2));
    QTest::mouseClick(view->titleHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(titlePoint(3).x(), view->titleHeader()->levelHeight() / 2));
    EXPECT_EQ(clicked.count(), 1);

    EXPECT_EQ(view->toggleSortMarker(1), SortMarker::Up);    // none -> ascending
    EXPECT_EQ(view->toggleSortMarker(1), SortMarker::Down);  // ascending -> descending
    EXPECT_EQ(view->toggleSortMarker(1), SortMarker::Up);    // descending -> ascending
    EXPECT_EQ(view->toggleSortMarker(0), SortMarker::Down);
    // Columns sorted before keep their arrows.
    EXPECT_EQ(view->sortMarker(1), SortMarker::Up);
    EXPECT_EQ(view->sortMarker(5), SortMarker::Down);
    EXPECT_EQ(model->column(0).sortMarker, SortMarker::Down);
}

TEST_F(GridWidgetTest, FooterFollowsWidthsAndHorizontalScrolling)
{
    grid::FooterRow *footer = view->footerRow();
    ASSERT_TRUE(footer->isVisible());
    EXPECT_EQ(footer->geometry().top(), view->viewport()->geometry().bottom() + 1);
    EXPECT_EQ(footer->width(), view->viewport()->width());
    EXPECT_EQ(model->footerText(0), QStringLiteral("Записей:  300"));

    // The columns are wider than the grid: scrolling moves the header and
    // the footer cells together.
    view->horizontalScrollBar()->setValue(150);
    QApplication::processEvents();
    EXPECT_EQ(view->titleHeader()->sectionViewportPosition(7), view->columnViewportPosition(7));
    EXPECT_LT(view->titleHeader()->sectionViewportPosition(7), 0 + 96 + 90 + 80 + 100 + 100 + 90 + 60);

    // What the footer paints at a column's place is that column's footer.
    view->horizontalScrollBar()->setValue(0);
    view->setColumnWidth(7, 130);
    QApplication::processEvents();
    EXPECT_EQ(model->column(7).width, 130);  // the model keeps the operator's width
    const QImage shot = footer->grab().toImage();
    const int x = view->columnViewportPosition(7);
    bool textInside = false;
    for (int px = x + 2; px < x + 128; ++px)
        for (int py = 2; py < shot.height() - 2; ++py) textInside = textInside || qGray(shot.pixel(px, py)) < 100;
    EXPECT_TRUE(textInside);
    EXPECT_EQ(QColor(shot.pixel(x + 3, 2)), QColor(0xDD, 0xDD, 0xDD));
}

TEST_F(GridWidgetTest, EvenRowsAreColouredAndRowsHaveOneHeight)
{
    const QImage shot = view->viewport()->grab().toImage();
    const int x = view->columnViewportPosition(2) + view->columnWidth(2) - 3;  // blank right edge of a cell
    const QColor evenRow(shot.pixel(x, view->rowViewportPosition(3) + 2));
    const QColor oddRow(shot.pixel(x, view->rowViewportPosition(2) + 2));
    EXPECT_EQ(evenRow, QColor(242, 249, 255));
    EXPECT_EQ(oddRow, view->palette().color(QPalette::Base));
    EXPECT_EQ(view->rowHeight(5), view->rowHeight(90));
}

TEST_F(GridWidgetTest, CopyDoubleClickAndTheCurrentRowFollowTheDataSet)
{
    view->setCurrentIndex(model->index(2, 5));
    EXPECT_EQ(ds->currentRow(), 2);
    EXPECT_EQ(view->currentField(), QStringLiteral("Owner"));
    ASSERT_TRUE(view->copy());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Водитель 3"));

    QSignalSpy doubled(view.get(), &grid::Grid::rowDoubleClicked);
    const QRect cell = view->visualRect(model->index(4, 1));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(doubled.count(), 1);
    EXPECT_EQ(doubled.at(0).at(0).toInt(), 4);

    // The data set moves (a locate, a reopen): the grid's row follows.
    ASSERT_TRUE(ds->locate("CardNo", "7000000000005"));
    EXPECT_EQ(view->currentRow(), 4);
    ds->setCurrentRow(250);  // beyond the first block
    EXPECT_EQ(view->currentRow(), 250);
}

TEST_F(GridWidgetTest, TypingFindsTheFirstRowStartingWithTheText)
{
    view->setFocus();
    view->setCurrentIndex(model->index(0, 1));  // the station column
    typeText(view.get(), QStringLiteral("азс ю"));
    EXPECT_EQ(view->currentRow(), 1);
    EXPECT_EQ(view->searchText(), QStringLiteral("азс ю"));
    // A key that finds nothing is dropped.
    QTest::keyClick(view.get(), Qt::Key_Z);
    EXPECT_EQ(view->searchText(), QStringLiteral("азс ю"));
    EXPECT_EQ(view->currentRow(), 1);
}

TEST_F(GridWidgetTest, ScrollingReadsOnlyWhatIsShownAndColumnsSurviveAReopen)
{
    EXPECT_EQ(ds->rowsRead(), 100);
    view->scrollToBottom();
    QApplication::processEvents();
    EXPECT_LE(ds->rowsRead(), 200);
    view->setColumnWidth(1, 140);
    ds->reopen();
    QApplication::processEvents();
    EXPECT_EQ(view->columnWidth(1), 140);
    EXPECT_EQ(view->titleHeader()->levelCount(), 3);
}

// A page-like grid as the operator sees it, kept for a look.
TEST_F(GridWidgetTest, Screenshot)
{
    view->resize(1000, 420);
    view->setCurrentIndex(model->index(2, 3));
    QApplication::processEvents();
    const QString path = artefact(QStringLiteral("grid_page.png"));
    ASSERT_TRUE(view->grab().save(path));
    SUCCEED() << path.toStdString();
}

// Titles too narrow for their text end in "…" at the right, never cut on
// both sides; the whole text is in the cell's tooltip. A title that wraps
// at its blanks within the cell is shown whole.
TEST_F(GridWidgetTest, NarrowTitlesEndInAnEllipsisAndShowWholeInTheirTooltip)
{
    QVector<Column> columns = pageColumns();
    columns[9].title = QStringLiteral("На начало операции|Температура");
    columns[10].title = QStringLiteral("На начало операции|Плотность");
    columns[11].title = QStringLiteral("На начало операции|Объем, л");
    columns[2].title = QStringLiteral("Операция");
    columns[2].width = 30;
    for (int c : {9, 10, 11}) columns[c].width = 24;
    model->setColumns(columns);
    view->resize(700, 300);
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    const QString path = artefact(QStringLiteral("grid_narrow_titles.png"));
    ASSERT_TRUE(view->grab().save(path));

    grid::TitleHeader *h = view->titleHeader();
    const QFontMetrics fm(h->font());
    const int line = fm.height();
    const struct {
        const char *text;
        int width, height;
        bool fits;
    } fitting[] = {
        {"Температура", 30, 2 * line, false},  // one word wider than the cell
        {"Температура", fm.horizontalAdvance(QStringLiteral("Температура")), line, true},
        {"Объем, л", fm.horizontalAdvance(QStringLiteral("Объем,")) + 2, 2 * line + 2, true},  // wraps at the blank
        {"Объем, л", fm.horizontalAdvance(QStringLiteral("Объем,")) + 2, line, false},         // no room for two lines
        {"На начало операции", 20, 4 * line, false},
    };
    for (const auto &c : fitting)
        EXPECT_EQ(grid::TitleHeader::titleFits(fm, QRect(0, 0, c.width, c.height), QString::fromUtf8(c.text)), c.fits)
            << c.text << " in " << c.width << "x" << c.height;
    // What an elided title shows: its beginning and the ellipsis.
    const QString shown = fm.elidedText(QStringLiteral("Температура"), Qt::ElideRight, 30);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Т"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();

    const auto tipAt = [&](const QPoint &at) {
        // A tip goes a moment after it is told to.
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 10000));
        QHelpEvent help(QEvent::ToolTip, at, h->viewport()->mapToGlobal(at));
        QApplication::sendEvent(h->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const int own = h->height() - 4;
    const int group = h->levelHeight() / 2;
    const auto centre = [&](int column) { return h->sectionViewportPosition(column) + h->sectionSize(column) / 2; };
    EXPECT_EQ(tipAt(QPoint(centre(9), own)), QStringLiteral("Температура"));
    EXPECT_EQ(tipAt(QPoint(centre(10), own)), QStringLiteral("Плотность"));
    EXPECT_EQ(tipAt(QPoint(centre(10), group)), QStringLiteral("На начало операции"));
    // A title shown whole has no tooltip.
    view->horizontalScrollBar()->setValue(0);
    QApplication::processEvents();
    EXPECT_EQ(tipAt(QPoint(centre(0), own)), QString());
    EXPECT_EQ(tipAt(QPoint(centre(2), own)), QStringLiteral("Операция"));
    QToolTip::hideText();
}

// A title click that sorts reopens the rows: the grid stays where the
// operator had scrolled it sideways, the current cell in its column.
TEST_F(GridWidgetTest, ASortClickKeepsTheHorizontalScroll)
{
    view->resize(500, 300);
    QApplication::processEvents();
    QObject::connect(view.get(), &grid::Grid::titleClicked, view.get(), [this](int column) {
        view->toggleSortMarker(column);
        ds->reopen();
    });
    for (const bool cellChosen : {false, true}) {
        SCOPED_TRACE(cellChosen ? "a cell chosen at the right" : "the first column current");
        view->horizontalScrollBar()->setValue(0);
        view->setCurrentIndex(model->index(2, cellChosen ? 8 : 0));
        QScrollBar *bar = view->horizontalScrollBar();
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        const int left = bar->value();
        ASSERT_GT(left, 0);
        const int column = 7;  // "Объем, л", sortable, in sight at the right
        ASSERT_GE(view->titleHeader()->sectionViewportPosition(column), 0);
        const SortMarker before = view->sortMarker(column);
        QTest::mouseClick(view->titleHeader()->viewport(), Qt::LeftButton, {}, titlePoint(column));
        QApplication::processEvents();
        EXPECT_NE(view->sortMarker(column), before);
        EXPECT_EQ(bar->value(), left);
        EXPECT_EQ(view->currentIndex().column(), cellChosen ? 8 : 0);
    }
}

TEST_F(GridWidgetTest, TheFooterShowsOnlyWhenAColumnHasOneUnlessThePageSays)
{
    EXPECT_TRUE(view->isFooterVisible());
    grid::DataSetModel plain(ds.get());
    plain.setColumns({grid::makeColumn("AzsName", "АЗС"), grid::makeColumn("Owner", "Владелец")});
    grid::Grid other;
    other.setDataSetModel(&plain);
    EXPECT_FALSE(other.isFooterVisible());
    other.setFooterVisible(true);
    other.applyColumns();
    EXPECT_TRUE(other.isFooterVisible());
}

TEST_F(GridWidgetTest, FittedColumnsShareTheWidth)
{
    view->setFitColumnsToWidth(true);
    QApplication::processEvents();
    int total = 0;
    for (int c = 0; c < model->columnCount(); ++c) total += view->columnWidth(c);
    EXPECT_EQ(total, view->viewport()->width());
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
}

// A grid wider than its columns stretches them to its edge and gives a cut
// title its room first; the widths kept for the page stay the columns' own.
TEST_F(GridWidgetTest, SpareWidthGoesToTheColumnsButNotIntoTheirKeptWidths)
{
    grid::DataSetModel narrow(ds.get());
    narrow.setColumns({grid::makeColumn("AzsName", "АЗС", 40), grid::makeColumn("Owner", "Владелец карты", 45)});
    grid::Grid g;
    g.setDataSetModel(&narrow);
    g.resize(600, 200);
    g.show();
    QApplication::processEvents();
    const QFontMetrics metrics(g.horizontalHeader()->font());
    EXPECT_GE(g.columnWidth(1), metrics.horizontalAdvance(QStringLiteral("Владелец карты")));
    EXPECT_EQ(g.columnWidth(0) + g.columnWidth(1), g.viewport()->width());
    g.storeColumnWidths();
    EXPECT_EQ(narrow.column(0).width, 40);
    EXPECT_EQ(narrow.column(1).width, 45);
    // The operator's own width is kept as dragged.
    g.horizontalHeader()->resizeSection(0, 70);
    EXPECT_EQ(narrow.column(0).width, 70);
}

}  // namespace
