// Opens the card transactions journal of 1,000,000 rows the way a page does
// and the way Qt's own SQL model does, and compares them.
//
// Ours: a data set reading by key under the grid model and grid: the keys
// of all rows in the select's order with the page's footers (row count,
// sums of volume and money) in the same pass, then the rows on screen. Stock: QSqlQueryModel on the QIBASE
// driver with the same select in a QTableView (no footers: it has none).
//
// "First screen" is from running the select to the grid painted with its
// rows (and, for ours, its footers); both run three times in turn in one
// process on the same warm database and the best time of each counts.
// Then each runs alone in a child process, jumps to the last row and
// reports its resident memory. The database is made once and kept in the
// build folder beside this program. The card transactions page itself
// (its select with outer joins, its filter emptied, its grid and footers)
// is timed the same way. Last lines: "grid ratio: X" (the grid and model
// alone / stock, first screen) and "ratio: X" (the page / stock), the
// figure that counts: what the operator waits for.

#include "core/mainservices.h"
#include "core/schema/schema.h"
#include "core/user.h"
#include "pages/UfmPageTrans_Filter.h"
#include "pages/UfrPageTransaction.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/grid.h"
#include "tests/support/journal.h"

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>

#include <cstdio>
#include <malloc.h>

namespace {

constexpr int kRows = 1000000;
constexpr int kPart = 100000;
const QSize kScreen(1280, 800);

QString databasePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_page_open.fdb"));
}

db::ConnectParams connectTo(const QString &path)
{
    db::ConnectParams p;
    p.dbname = path;
    return p;
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void makeDatabaseOnce()
{
    const QString path = databasePath();
    if (QFile::exists(path))
        return;
    std::printf("making %s with %d card transactions (once)...\n", qPrintable(path), kRows);
    std::fflush(stdout);
    const QString building = path + QStringLiteral(".part");
    QFile::remove(building);
    QElapsedTimer timer;
    timer.start();
    schema::CreateDatabase(building, QStringLiteral("SYSDBA"), {}, db::CreateOptions{8192, false});
    {
        db::Database database;
        database.attach(connectTo(building));
        db::Transaction tr(database);
        testsupport::seedJournalDictionaries(tr);
        for (int first = 0; first < kRows; first += kPart)
            testsupport::seedJournal(tr, kPart, first);
        tr.commit();
    }
    QFile::rename(building, path);
    std::printf("made in %.1f s\n", timer.elapsed() / 1000.0);
}

QVector<grid::Column> pageColumns()
{
    using grid::FooterKind;
    return {
        grid::makeColumn("Date", "Дата", 86).withFormat("dd.mm.yy hh:mm").withFooter(FooterKind::Count, "Записей:  0").sortable(grid::SortMarker::Up),
        grid::makeColumn("AzsName", "АЗС", 42).sortable(),
        grid::makeColumn("TermName", "Терминал", 56).sortable(),
        grid::makeColumn("Operation", "Операция", 70),
        grid::makeColumn("CardNo", "Карта|№", 93).sortable(),
        grid::makeColumn("OrgName", "Карта|Организация", 88),
        grid::makeColumn("Owner", "Карта|Владелец", 83).sortable(),
        grid::makeColumn("Description", "Карта|Описание"),
        grid::makeColumn("NozzleName", "ТРК", 38),
        grid::makeColumn("TankNo", "Резервуар"),
        grid::makeColumn("FuelName", "Вид топлива", 52).sortable(),
        grid::makeColumn("CurLimit", "Лимит,л").withFormat(",0.00"),
        grid::makeColumn("CurRest", "Остаток,л").withFormat(",0.00"),
        grid::makeColumn("Volume", "Объем, л", 56).withFormat(",0.00").withFooter(FooterKind::Sum, ",0").sortable(),
        grid::makeColumn("Price", "Цена,грн").withFormat(",0.00"),
        grid::makeColumn("Money", "Сумма,грн").withFormat(",0.00").withFooter(FooterKind::Sum, ",0"),
        grid::makeColumn("CounterBegin", "На начало операции|ТРК|Счетчик, л", 79),
        grid::makeColumn("TankLevelBegin", "На начало операции|Резервуар|Уровень, мм").withFormat("0.;0.;#"),
        grid::makeColumn("TankVolumeBegin", "На начало операции|Резервуар|Объем, л").withFormat("0.;0.;#"),
    };
}

// Ours, from running the select to the painted first screen with footers.
struct Ours {
    db::Database database;
    std::unique_ptr<db::Transaction> tr;
    std::unique_ptr<db::DataSet> ds;
    std::unique_ptr<grid::DataSetModel> model;
    std::unique_ptr<grid::Grid> view;

    Ours()
    {
        database.attach(connectTo(databasePath()));
        tr = std::make_unique<db::Transaction>(database);
    }

    double firstScreen()
    {
        view.reset();
        model.reset();
        ds.reset();
        QElapsedTimer timer;
        timer.start();
        ds = std::make_unique<db::DataSet>(*tr);
        ds->setSelectSql(testsupport::journalSelect());
        ds->setKeyField(QStringLiteral("id"));
        ds->setFetchMode(db::DataSet::FetchMode::ByKey);
        model = std::make_unique<grid::DataSetModel>(ds.get());
        model->setColumns(pageColumns());
        view = std::make_unique<grid::Grid>();
        view->setDataSetModel(model.get());
        view->resize(kScreen);
        ds->open();
        view->show();
        view->grab();  // painted
        const double ms = timer.nsecsElapsed() / 1e6;
        if (model->footerText(0) != QStringLiteral("Записей:  %1").arg(kRows))
            std::printf("ours: unexpected footer %s\n", qPrintable(model->footerText(0)));
        return ms;
    }

    void jumpToLast()
    {
        view->setCurrentIndex(model->index(model->rowCount() - 1, 0));
        view->scrollToBottom();
        view->grab();
    }
};

// The card transactions page as the main window shows it, with every
// transaction (the period unticked), from the reload to the painted screen.
struct Page : TMainServices {
    db::Database database;
    std::unique_ptr<db::Transaction> select, update;
    QTemporaryDir data;
    std::unique_ptr<TfrPageTransaction> page;

    Page()
    {
        database.attach(connectTo(databasePath()));
        select = std::make_unique<db::Transaction>(database);
        update = std::make_unique<db::Transaction>(database);
        SetMainServices(this);
        CurrentUser = std::make_unique<TUser>(QStringLiteral("bench"), 0x3F);
    }
    ~Page() override
    {
        page.reset();
        SetMainServices(nullptr);
    }
    db::Database &Database() override { return database; }
    db::Transaction &trSelect() override { return *select; }
    db::Transaction &trUpdate() override { return *update; }
    QString PerspectiveFile(const QString &fileName) const override { return data.filePath(fileName); }
    QString DesktopPath() const override { return data.filePath(QStringLiteral("desktop.ini")); }

    double firstScreen()
    {
        page.reset();
        QElapsedTimer timer;
        timer.start();
        page = std::make_unique<TfrPageTransaction>(nullptr);
        page->resize(kScreen);
        auto *filter = static_cast<TfmPageTransFilter *>(page->Filter());
        filter->cbDateFrom->setChecked(false);
        filter->cbDateTo->setChecked(false);
        filter->btnApplyClick();
        page->show();
        page->grab();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (page->Model()->footerText(0) != QStringLiteral("Записей:  %1").arg(kRows))
            std::printf("page: unexpected footer %s\n", qPrintable(page->Model()->footerText(0)));
        return ms;
    }
};

// Qt's own: QSqlQueryModel on QIBASE in a QTableView.
struct Stock {
    QSqlDatabase db;
    std::unique_ptr<QSqlQueryModel> model;
    std::unique_ptr<QTableView> view;

    Stock()
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("stock"));
        db.setDatabaseName(databasePath());
        db.setUserName(QStringLiteral("SYSDBA"));
        if (!db.open())
            std::printf("stock: %s\n", qPrintable(db.lastError().text()));
    }

    double firstScreen()
    {
        view.reset();
        model.reset();
        QElapsedTimer timer;
        timer.start();
        model = std::make_unique<QSqlQueryModel>();
        view = std::make_unique<QTableView>();
        view->setModel(model.get());
        view->resize(kScreen);
        model->setQuery(QSqlQuery(testsupport::journalSelect(), db));
        view->show();
        view->grab();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (model->lastError().isValid())
            std::printf("stock: %s\n", qPrintable(model->lastError().text()));
        return ms;
    }

    void jumpToLast()
    {
        while (model->canFetchMore())
            model->fetchMore();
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
    if (side == QLatin1String("ours")) {
        Ours ours;
        ours.firstScreen();
        ours.jumpToLast();
        after = residentKb();
    } else {
        Stock stock;
        stock.firstScreen();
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--memory"))
        return memoryRun(args[2]);

    makeDatabaseOnce();
    double bestOurs = 1e300, bestStock = 1e300, bestPage = 1e300;
    {
        Ours ours;
        Stock stock;
        Page page;
        for (int round = 1; round <= 3; ++round) {
            const double o = ours.firstScreen();
            const double s = stock.firstScreen();
            const double p = page.firstScreen();
            std::printf("round %d: first screen ours %.1f ms, stock %.1f ms, page %.1f ms\n", round, o, s, p);
            bestOurs = qMin(bestOurs, o);
            bestStock = qMin(bestStock, s);
            bestPage = qMin(bestPage, p);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("stock"));

    long baseOurs = 0, baseStock = 0;
    const long rssOurs = childMemory(QStringLiteral("ours"), &baseOurs);
    const long rssStock = childMemory(QStringLiteral("stock"), &baseStock);
    std::printf("first screen with footers, ours: %.1f ms\n", bestOurs);
    std::printf("first screen, stock QSqlQueryModel/QIBASE: %.1f ms\n", bestStock);
    std::printf("resident memory after the jump to the last row, ours: %.1f MB (%.1f MB before)\n",
                rssOurs / 1024.0, baseOurs / 1024.0);
    std::printf("resident memory after the jump to the last row, stock: %.1f MB (%.1f MB before)\n",
                rssStock / 1024.0, baseStock / 1024.0);
    std::printf("first screen of the card transactions page with footers: %.1f ms\n", bestPage);
    std::printf("grid ratio: %.2f\n", bestOurs / bestStock);
    std::printf("ratio: %.2f\n", bestPage / bestStock);
    return 0;
}
