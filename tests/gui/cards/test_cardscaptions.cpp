// The cards page's titles at their default widths, with the shipped page
// file's group titles, for up to the ten fuels the workbook templates hold:
// every caption whole, as the grid's header lays it out, and a fuel's two
// columns of one width. Run once per desktop locale (see CMakeLists.txt).

#include "tests/gui/cards/cardsfixture.h"

#include "platform/grid/datasetmodel.h"
#include "platform/grid/grid.h"
#include "platform/grid/titleheader.h"
#include "platform/ini/inifile.h"

#include <QFontMetrics>
#include <QScrollBar>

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

TEST_F(CardsCaptions, EveryCaptionIsWholeAtTheDefaultWidthsForUpToTenFuels)
{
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
        for (; 2 + added < fuels; ++added) AddFuel(60 + added, 3 + added, QString::fromUtf8(kMoreFuels[added]));
        page.resize(1100, 420);
        page.RebuildFuelColumns();
        Settle();
        ASSERT_EQ(page.FuelNames().size(), fuels);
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
