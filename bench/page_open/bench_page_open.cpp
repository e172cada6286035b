// Opens the card transactions journal of 1,000,000 rows the way the page
// does and the way Qt's own SQL model does, and compares them.
//
// Ours: the card transactions page as the main window shows it, with every
// transaction (the period unticked): its select, its grid and its footers
// (row count, sums of volume and money). Stock: QSqlQueryModel on the
// QIBASE driver in a QTableView with the very select the page runs, in the
// page's order (no footers: it has none), set out as the page's grid is:
// the grid's size, row height, columns and widths, so that both paint the
// same cells (left to its defaults it shows a third fewer).
//
// "First screen" is from applying the filter (stock: running the select) to
// the grid painted with its rows and, for ours, its footers. The page is
// built beforehand, as the main window builds its pages at start-up; that
// time is printed apart. Both run five times in turn in one process on the
// same warm database and the best time of each counts. Then each runs alone
// in a child process, jumps to the last row and reports its resident
// memory. The database is made once and kept in the build folder beside
// this program; one made by an earlier build is brought up to date first,
// as the program does at start-up. Then every sortable title of the page,
// each way: the first screen after the click (best of three), one line
// each, and the stock model's first screen over the very select the click
// made; "sort_worst: X" is the slowest of them over the first screen in
// date order, "sort_vs_stock: X" the highest of page over stock; and the
// time to scroll to the last row, oldest first and newest first. Then the
// fuel issue and receipt pages' text sorts over 1,000,000 rows each, one
// line each, and "fuel_text_sort_worst: X", the slowest over the page's
// first screen in date order (fueltextsorts.cpp; that part alone:
// `bench_page_open --fuel`). Before the last line, the tank state page's
// growth from 400 to 800 tanks: "tank_growth: X" (tankgrowth.cpp; alone:
// `bench_page_open --tanks`). Last
// line: "ratio: X" (page / stock).

#include "benchservices.h"
#include "core/schema/schema.h"
#include "pages/UfmPageTrans_Filter.h"
#include "pages/UfrPageTransaction.h"
#include "platform/db/database.h"
#include "platform/db/sqltext.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/grid.h"
#include "tests/support/benchdatabase.h"
#include "tests/support/journal.h"
#include "fueltextsorts.h"
#include "tankgrowth.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QHeaderView>
#include <QSqlRecord>
#include <QTableView>

#include <cstdio>
#include <malloc.h>

namespace {

constexpr int kRows = 1000000;
const QSize kScreen(1280, 800);

QString databasePath() { return testsupport::besideProgram(QStringLiteral("bench_page_open.fdb")); }

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// As the program does after attaching: a database of an earlier build gets
// what it lacks, and the day totals written meanwhile are folded.
void upgradeDatabase()
{
    QElapsedTimer timer;
    timer.start();
    db::Database database;
    database.attach(testsupport::embeddedAt(databasePath()));
    for (const QString &warning : schema::UpgradeDatabase(database)) std::printf("upgrade: %s\n", qPrintable(warning));
    std::printf("brought up to date in %.1f s\n", timer.elapsed() / 1000.0);
}

// The select the page runs with its filter emptied, in its first order.
QString pageSelect()
{
    return testsupport::journalSelect(QStringLiteral("1=1"), QStringLiteral(R"(t."Date" ASC, t."TransId" ASC)"));
}

// The card transactions page as the main window shows it, with every
// transaction (the period unticked).
struct Page : BenchServices {
    std::unique_ptr<TfrPageTransaction> page;

    Page() : BenchServices(testsupport::embeddedAt(databasePath())) {}

    // A new page, its period unticked; returns the time it took to build.
    double build()
    {
        page.reset();
        QElapsedTimer timer;
        timer.start();
        page = std::make_unique<TfrPageTransaction>(nullptr);
        page->resize(kScreen);
        auto *filter = static_cast<TfmPageTransFilter *>(page->Filter());
        filter->cbDateFrom->setChecked(false);
        filter->cbDateTo->setChecked(false);
        return timer.nsecsElapsed() / 1e6;
    }

    double firstScreen(int expectedRows = kRows)
    {
        const double ms = TimeFirstScreen(*page);
        if (page->Model()->footerText(0) != QStringLiteral("Записей:  %1").arg(expectedRows))
            std::printf("page: unexpected footer %s\n", qPrintable(page->Model()->footerText(0)));
        return ms;
    }

    // The first screen after a click on a title that shows `marker` now.
    double sortedScreen(const QString &field, grid::SortMarker before) { return TimeSortClick(*page, field, before); }

    void jumpToLast()
    {
        grid::DataSetModel *model = page->Model();
        while (model->canFetchMore({})) model->fetchMore({});
        page->Grid()->scrollToBottom();
        page->grab();
    }
};

// What the page's grid shows: its size, row height and visible columns
// (field and width) in their order on screen.
struct Screen {
    QSize size = kScreen;
    int rowHeight = 0;
    QVector<QPair<QString, int>> columns;
};

Screen screenOf(TfrPageCustom &page)
{
    Screen screen;
    grid::Grid *grid = page.Grid();
    screen.size = grid->size();
    screen.rowHeight = grid->rowHeight(0);
    const QVector<grid::Column> &columns = page.Model()->columns();
    for (int visual = 0; visual < columns.size(); ++visual) {
        const int logical = grid->horizontalHeader()->logicalIndex(visual);
        if (logical >= 0 && !grid->isColumnHidden(logical))
            screen.columns << qMakePair(columns[logical].field, grid->columnWidth(logical));
    }
    return screen;
}

// Qt's own: QSqlQueryModel on QIBASE in a QTableView, set out as the page's
// grid is (the same size, row height, columns and widths), so that both
// paint the same cells.
struct Stock {
    QSqlDatabase db;
    std::unique_ptr<QSqlQueryModel> model;
    std::unique_ptr<QTableView> view;

    Stock()
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("stock"));
        db.setDatabaseName(databasePath());
        db.setUserName(QStringLiteral("SYSDBA"));
        if (!db.open()) std::printf("stock: %s\n", qPrintable(db.lastError().text()));
    }

    // With `sql`: that select, its named parameters bound from `params`.
    double firstScreen(const Screen &screen, const QString &sql = {}, const QVariantHash &params = {})
    {
        view.reset();
        model.reset();
        QElapsedTimer timer;
        timer.start();
        model = std::make_unique<QSqlQueryModel>();
        view = std::make_unique<QTableView>();
        view->setModel(model.get());
        view->resize(screen.size);
        if (screen.rowHeight > 0) view->verticalHeader()->setDefaultSectionSize(screen.rowHeight);
        if (sql.isEmpty()) {
            model->setQuery(QSqlQuery(pageSelect(), db));
        } else {
            // QIBASE binds by place: the page's :names become "?" in order.
            const db::ParsedSql parsed = db::rewriteParams(sql);
            QVariantHash byName;
            for (auto it = params.begin(); it != params.end(); ++it) byName.insert(it.key().toUpper(), it.value());
            QSqlQuery query(db);
            query.prepare(parsed.sql);
            for (int i = 0; i < parsed.params.size(); ++i) query.bindValue(i, byName.value(parsed.params[i].toUpper()));
            query.exec();
            model->setQuery(std::move(query));
        }
        layOut(screen);
        view->show();
        view->grab();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (model->lastError().isValid()) std::printf("stock: %s\n", qPrintable(model->lastError().text()));
        return ms;
    }

    void layOut(const Screen &screen)
    {
        if (screen.columns.isEmpty()) return;
        QHeaderView *header = view->horizontalHeader();
        const QSqlRecord fields = model->record();
        for (int i = 0; i < fields.count(); ++i) view->setColumnHidden(i, true);
        for (int place = 0; place < screen.columns.size(); ++place) {
            const int logical = fields.indexOf(screen.columns[place].first);
            if (logical < 0) continue;
            view->setColumnHidden(logical, false);
            view->setColumnWidth(logical, screen.columns[place].second);
            header->moveSection(header->visualIndex(logical), place);
        }
    }

    void jumpToLast()
    {
        while (model->canFetchMore()) model->fetchMore();
        view->scrollToBottom();
        view->grab();
    }
};

// In a child process: one side alone, its first screen, the jump to the
// last row and the memory then.
int memoryRun(const QString &side)
{
    const long before = residentKb();
    long after = 0;
    if (side == QLatin1String("page")) {
        Page page;
        page.build();
        page.firstScreen();
        page.jumpToLast();
        after = residentKb();
    } else {
        Stock stock;
        stock.firstScreen(Screen());
        stock.jumpToLast();
        after = residentKb();
    }
    std::printf("rss_kb %ld %ld\n", before, after);
    return 0;
}

long childMemory(const QString &side, long *baseline)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), side});
    child.waitForFinished(-1);
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    if (words.size() != 3 || words[0] != "rss_kb") {
        std::printf("%s memory run failed: %s\n", qPrintable(side), child.readAllStandardError().constData());
        return -1;
    }
    *baseline = words[1].toLong();
    return words[2].toLong();
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--memory")) return memoryRun(args[2]);

    if (args.size() == 2 && args[1] == QLatin1String("--tanks")) {
        std::printf("tank_growth: %.2f\n", TankPageGrowth());
        return 0;
    }
    testsupport::makeJournalDatabaseOnce(databasePath(), kRows);
    upgradeDatabase();
    if (args.size() == 2 && args[1] == QLatin1String("--fuel")) {
        std::printf("fuel_text_sort_worst: %.2f\n", FuelTextSorts(databasePath()));
        return 0;
    }
    double bestBuild = 1e300, bestStock = 1e300, bestPage = 1e300;
    {
        Stock stock;
        Page page;
        for (int round = 1; round <= 5; ++round) {
            const double b = page.build();
            const double p = page.firstScreen();
            const double s = stock.firstScreen(screenOf(*page.page));
            std::printf("round %d: first screen page %.1f ms (built in %.1f ms), stock %.1f ms\n", round, p, b, s);
            bestBuild = qMin(bestBuild, b);
            bestPage = qMin(bestPage, p);
            bestStock = qMin(bestStock, s);
        }
    }

    // Every sortable title, each way, over the whole journal and over a
    // month in its middle.
    struct Sorted {
        QString line;
        double page = 0, stock = 0;
    };
    QVector<Sorted> sorts;
    for (const bool month : {false, true}) {
        Stock stock;
        Page page;
        page.build();
        if (month) {
            auto *filter = static_cast<TfmPageTransFilter *>(page.page->Filter());
            filter->cbDateFrom->setChecked(true);
            filter->cbDateTo->setChecked(true);
            filter->eDateFrom->setDateTime(QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
            filter->eDateTo->setDateTime(QDateTime(QDate(2024, 6, 30), QTime(23, 59)));
        }
        // June 2024: 30 days of a row a minute.
        page.firstScreen(month ? 30 * 24 * 60 : kRows);
        const Screen screen = screenOf(*page.page);
        for (const grid::Column &column : page.page->Model()->columns()) {
            if (!column.titleButton) continue;
            for (const bool up : {true, false}) {
                double best = 1e300;
                for (int round = 0; round < 3; ++round)
                    best =
                        qMin(best, page.sortedScreen(column.field, up ? grid::SortMarker::None : grid::SortMarker::Up));
                const double s =
                    stock.firstScreen(screen, page.page->CurrentSql(), page.page->CurrentFilterMacros().Params);
                const QString line = QStringLiteral("sort %1 %2%3: first screen %4 ms, stock %5 ms")
                                         .arg(column.field, up ? QStringLiteral("asc") : QStringLiteral("desc"),
                                              month ? QStringLiteral(" (a month)") : QString())
                                         .arg(best, 0, 'f', 1)
                                         .arg(s, 0, 'f', 1);
                sorts << Sorted{line, best, s};
                std::printf("%s\n", qPrintable(line));
                std::fflush(stdout);
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("stock"));

    // Scrolled to the last row, oldest first and newest first.
    double endAsc = 0, endDesc = 0;
    {
        Page page;
        page.build();
        page.firstScreen();
        QElapsedTimer timer;
        timer.start();
        page.jumpToLast();
        endAsc = timer.nsecsElapsed() / 1e6;
        page.sortedScreen(QStringLiteral("Date"), grid::SortMarker::Up);
        timer.restart();
        page.jumpToLast();
        endDesc = timer.nsecsElapsed() / 1e6;
    }

    long basePage = 0, baseStock = 0;
    const long rssPage = childMemory(QStringLiteral("page"), &basePage);
    const long rssStock = childMemory(QStringLiteral("stock"), &baseStock);
    std::printf("page built (once, at start-up): %.1f ms\n", bestBuild);
    std::printf("first screen of the card transactions page with footers: %.1f ms\n", bestPage);
    std::printf("first screen, stock QSqlQueryModel/QIBASE: %.1f ms\n", bestStock);
    std::printf("resident memory after the jump to the last row, page: %.1f MB (%.1f MB before)\n", rssPage / 1024.0,
                basePage / 1024.0);
    std::printf("resident memory after the jump to the last row, stock: %.1f MB (%.1f MB before)\n", rssStock / 1024.0,
                baseStock / 1024.0);
    std::printf("scrolled to the last row, date ascending: %.1f ms, descending: %.1f ms\n", endAsc, endDesc);
    double sortWorst = 0, sortVsStock = 0;
    for (const Sorted &sorted : sorts) {
        std::printf("%s\n", qPrintable(sorted.line));
        sortWorst = qMax(sortWorst, sorted.page / bestPage);
        sortVsStock = qMax(sortVsStock, sorted.page / sorted.stock);
    }
    std::printf("sort_worst: %.2f\n", sortWorst);
    std::printf("sort_vs_stock: %.2f\n", sortVsStock);
    std::printf("fuel_text_sort_worst: %.2f\n", FuelTextSorts(databasePath()));
    std::printf("tank_growth: %.2f\n", TankPageGrowth());
    std::printf("ratio: %.2f\n", bestPage / bestStock);
    return 0;
}
