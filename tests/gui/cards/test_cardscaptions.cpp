// The cards page's titles at their default widths, with the shipped page
// file's group titles, for up to the ten fuels the workbook templates hold:
// every caption whole, as the grid's header lays it out, a fuel's two
// columns of one width, and the widest figure they show, an unlimited
// limit's rest, whole in its cell. Run once per desktop locale (see
// CMakeLists.txt).

#include "tests/gui/cards/cardsfixture.h"

#include "core/card.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/displayformat.h"
#include "platform/grid/grid.h"
#include "platform/grid/titleheader.h"
#include "platform/ini/inifile.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace {

using CardsCaptions = CardsTest;

// The fuels after the fixture's two, up to the 20 characters of a fuel's
// name: several words, one long word, short ones.
const char *const kMoreFuels[] = {
    "Газ пропан", "Дизельное топливо ЕВ", "ДТ зимнее", "АИ-95 Премиум", "Пропанбутановаясмесь",
    "Керосин",    "Бензин АИ-80",         "Газ метан",
};

QString Locale()
{
    const QByteArray all = qgetenv("LC_ALL");
    return QString::fromLocal8Bit(all.isEmpty() ? qgetenv("LANG") : all);
}

// Every title cell of every shown column, as the header paints it, holds
// its text whole; the number of cells looked at.
int ExpectEveryCaptionWhole(grid::Grid &grid)
{
    grid::TitleHeader *header = grid.titleHeader();
    const QFontMetrics fm(header->font());
    const grid::DataSetModel &model = *grid.dataSetModel();
    int cells = 0;
    for (int c = 0; c < model.columnCount(); ++c) {
        if (grid.isColumnHidden(c)) continue;
        const QStringList levels = model.column(c).titleLevels();
        for (int level = 0; level < levels.size(); ++level) {
            const bool own = level == levels.size() - 1;
            const QRect cell = header->cellRect(c, level);
            const QRect text =
                grid::TitleHeader::textRect(cell, own ? model.column(c).sortMarker : grid::SortMarker::None);
            EXPECT_TRUE(grid::TitleHeader::titleFits(fm, text, levels[level]))
                << levels[level].toStdString() << " in " << cell.width() << "x" << cell.height();
            ++cells;
        }
    }
    return cells;
}

// The cell's text fits a column `width` wide, as the style lays the cell
// out at its font: within the cell less the grid line, inside the margins
// the style keeps on both sides of a view item's text.
void ExpectCellWhole(grid::Grid &grid, const QModelIndex &index, int width)
{
    QStyleOptionViewItem option;
    option.initFrom(&grid);
    const QVariant font = index.data(Qt::FontRole);
    option.font = font.isValid() ? font.value<QFont>() : grid.font();
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = index.data(Qt::DisplayRole).toString();
    option.rect = QRect(0, 0, width - (grid.showGrid() ? 1 : 0), grid.rowHeight(index.row()));
    const QRect text = grid.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &grid);
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    EXPECT_LE(QFontMetrics(option.font).horizontalAdvance(option.text), text.width() - 2 * margin)
        << option.text.toStdString() << " in a column " << width << " wide";
}

TEST_F(CardsCaptions, EveryCaptionIsWholeAtTheDefaultWidthsForUpToTenFuels)
{
    // A card with every fuel unlimited shows the largest rest in each
    // fuel's column.
    const QString unlimitedCard = QStringLiteral("000000000012");
    Exec(QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "OperId")
                           values (109, :no, 'Владелец 109', 5, 1, :expire, 0))"),
         {{"no", unlimitedCard}, {"expire", QDate::currentDate().addYears(1)}});
    int limitId = 900;
    const auto unlimited = [&](int fuel) {
        Exec(QStringLiteral(R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate",
                               "FuelId", "OrderVolume") values (:id, 109, 0, :f, :t, :fuel, :v))"),
             {{"id", ++limitId},
              {"f", QDate::currentDate().addDays(-1)},
              {"t", QDate::currentDate().addYears(1)},
              {"fuel", fuel},
              {"v", kUnlimitedVolume}});
    };
    unlimited(kFuelA);
    unlimited(kFuelB);

    const IniFile shipped(QStringLiteral(SOURCE_DIR "/data/perspectives/RU/default/frPageCard.ini"));
    const QString limitTitle = shipped.readString(QStringLiteral("custom"), QStringLiteral("fieldEnabledFuelPrefix"));
    const QString takenTitle = shipped.readString(QStringLiteral("custom"), QStringLiteral("fieldSaledFuelPrefix"));
    ASSERT_EQ(takenTitle, QStringLiteral("Выбрано за период, л"));
    WritePageFile(QStringLiteral("frPageCard"), QStringLiteral("[custom]\r\nfieldEnabledFuelPrefix=%1\r\n"
                                                               "fieldSaledFuelPrefix=%2\r\n")
                                                    .arg(limitTitle, takenTitle));
    TfrPageCard &page = Page();
    grid::Grid &grid = *page.Grid();
    int added = 0;
    for (const int fuels : {2, 3, 6, 10}) {
        SCOPED_TRACE(fuels);
        for (; 2 + added < fuels; ++added) {
            AddFuel(60 + added, 3 + added, QString::fromUtf8(kMoreFuels[added]));
            unlimited(60 + added);
        }
        page.resize(1100, 420);
        page.RebuildFuelColumns();
        Settle();
        ASSERT_EQ(page.FuelNames().size(), fuels);
        const int row = RowOf(unlimitedCard);
        ASSERT_GE(row, 0);
        // Both columns of a fuel take one width, the layout's 60 at least.
        const grid::DataSetModel &model = *page.Model();
        for (int r = 1; r <= fuels; ++r) {
            const int lim = model.columnOf(QStringLiteral("lim%1").arg(r));
            const int out = model.columnOf(QStringLiteral("out%1").arg(r));
            ASSERT_GE(lim, 0);
            ASSERT_GE(out, 0);
            EXPECT_EQ(model.column(lim).width, model.column(out).width) << r;
            EXPECT_GE(model.column(lim).width, 60) << r;
            EXPECT_EQ(model.column(out).title, takenTitle + u'|' + page.FuelNames().at(r - 1));
            // The unlimited rest whole at the default width and as shown.
            const QString widest = grid::formatFloat(model.column(lim).displayFormat, kUnlimitedVolume);
            ASSERT_EQ(QString(widest).remove(QRegularExpression(QStringLiteral("\\D"))), QStringLiteral("1000000"));
            const QModelIndex cell = model.index(row, lim);
            ASSERT_EQ(cell.data(Qt::DisplayRole).toString(), widest) << r;
            ExpectCellWhole(grid, cell, model.column(lim).width);
            ExpectCellWhole(grid, cell, grid.columnWidth(lim));
        }
        // In the page's window, the grid scrolled where the fuels are, and
        // in one wide enough for every column.
        EXPECT_GE(ExpectEveryCaptionWhole(grid), 5 + 4 * fuels);
        grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
        Settle();
        Shot(page, QStringLiteral("cards_captions_%1_%2").arg(fuels).arg(Locale()));
        int total = 0;
        for (int c = 0; c < model.columnCount(); ++c)
            if (!grid.isColumnHidden(c)) total += model.column(c).width;
        page.resize(total + 40, 420);
        Settle();
        EXPECT_GE(ExpectEveryCaptionWhole(grid), 5 + 4 * fuels);
        Shot(page, QStringLiteral("cards_captions_%1_wide_%2").arg(fuels).arg(Locale()));
    }
    // Ten fuels do not fit one line each: their names take two.
    EXPECT_EQ(grid.titleHeader()->ownTitleLines(), 2);
}

}  // namespace
