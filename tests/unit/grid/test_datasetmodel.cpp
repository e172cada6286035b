#include "gridfixture.h"

#include "platform/db/callfaults.h"
#include "platform/db/query.h"
#include "platform/db/serverwait.h"
#include "platform/grid/datasetmodel.h"

#include <QSignalSpy>

#include <cmath>

namespace {

using grid::Column;
using grid::FooterKind;
using Mode = db::DataSet::FetchMode;

// The journal's footers: the row count under the date, the sums of
// volume and money, a fixed text under the station.
QVector<Column> journalColumns()
{
    return {
        grid::makeColumn("Date", "Дата", 86).withFormat("dd.mm.yy hh:mm").withFooter(FooterKind::Count, "Записей:  0"),
        grid::makeColumn("AzsName", "АЗС", 42).withFooter(FooterKind::Text, {}, "Итого"),
        grid::makeColumn("CardNo", "Карта|№", 93),
        grid::makeColumn("Volume", "Объем, л", 56).withFormat(",0.00").withFooter(FooterKind::Sum, ",0"),
        grid::makeColumn("Money", "Сумма,грн").withFormat(",0.00").withFooter(FooterKind::Sum, ",0.00"),
    };
}

// What the seed gives for rows [0, n): volumes i mod 50 + 0.25, money the
// volume times 25.50 rounded to kopecks by the database.
std::pair<double, double> seededSums(int n)
{
    double volume = 0, money = 0;
    for (int i = 0; i < n; ++i) {
        const double v = i % 50 + 0.25;
        volume += v;
        money += std::round(v * 25.5 * 100) / 100;
    }
    return {volume, money};
}

class ModelTest : public GridTest {};

TEST_F(ModelTest, FootersFromRowsInMemoryAndFromSqlAgree)
{
    testsupport::seedJournal(*tr, 120);
    const auto [volume, money] = seededSums(120);
    const QString volumeText = grid::formatFloat(",0", volume);
    const QString moneyText = grid::formatFloat(",0.00", money);

    for (const Mode mode : {Mode::All, Mode::OnDemand}) {
        auto ds = journal(mode, 50);
        grid::DataSetModel model(ds.get());
        model.setColumns(journalColumns());
        ds->open();
        EXPECT_EQ(model.footerText(0), QStringLiteral("Записей:  120"));
        EXPECT_EQ(model.footerText(1), QStringLiteral("Итого"));
        EXPECT_EQ(model.footerText(2), QString());
        EXPECT_EQ(model.footerText(3), volumeText);
        EXPECT_EQ(model.footerText(4), moneyText);
        // The journal read on demand holds one block, the footers count all.
        EXPECT_EQ(model.rowCount(), mode == Mode::OnDemand ? 50 : 120);
        EXPECT_EQ(ds->rowsRead(), mode == Mode::All ? 120 : 50);
    }
}

TEST_F(ModelTest, FootersBySqlFollowTheSelectsConditionAndParameters)
{
    testsupport::seedJournal(*tr, 70);
    auto ds = journal(Mode::OnDemand, 5, QStringLiteral(R"(t."OperId" = :op)"));
    ds->setParam("op", 4);
    grid::DataSetModel model(ds.get());
    model.setColumns(journalColumns());
    ds->open();
    // Rows 0, 7, ..., 63 are the terminal's test pours: ten of them.
    double volume = 0;
    for (int i = 0; i < 70; i += 7) volume += i % 50 + 0.25;
    EXPECT_EQ(model.footerText(0), QStringLiteral("Записей:  10"));
    EXPECT_EQ(model.footerValue(3).toDouble(), volume);
    EXPECT_EQ(ds->rowsRead(), 5);
}

TEST_F(ModelTest, AFooterSourceIsAskedFirstAndNewWidthsDoNotAskAgain)
{
    testsupport::seedJournal(*tr, 70);
    auto ds = journal(Mode::OnDemand, 5);
    grid::DataSetModel model(ds.get());
    int asked = 0;
    bool answer = true;
    model.setFooterSource([&]() -> std::optional<QVariantHash> {
        ++asked;
        if (!answer) return std::nullopt;
        return QVariantHash{{QStringLiteral("Date"), 1234567}, {QStringLiteral("Volume"), 9876.4}};
    });
    model.setColumns(journalColumns());
    ds->open();
    EXPECT_EQ(model.footerText(0), QStringLiteral("Записей:  1234567"));
    EXPECT_EQ(model.footerValue(3).toDouble(), 9876.4);
    EXPECT_EQ(model.footerValue(4).toDouble(), 0.0);  // a field the source leaves out sums to nothing
    const int afterOpen = asked;

    // Widths, titles and formats read from the operator's files leave the figures as they are.
    QVector<Column> wider = model.columns();
    for (Column &c : wider) c.width += 10;
    wider[1].title = QStringLiteral("Станция");
    model.setColumns(wider);
    EXPECT_EQ(asked, afterOpen);
    EXPECT_EQ(model.footerText(0), QStringLiteral("Записей:  1234567"));

    // Another summed field does ask; a source with nothing to say leaves the sums to SQL.
    answer = false;
    wider[3].footerKind = FooterKind::None;
    model.setColumns(wider);
    EXPECT_EQ(asked, afterOpen + 1);
    EXPECT_EQ(model.footerText(0), QStringLiteral("Записей:  70"));
    EXPECT_NEAR(model.footerValue(4).toDouble(), seededSums(70).second, 1e-6);
}

TEST_F(ModelTest, CellsShowFormattedValuesAndThePagesStyle)
{
    testsupport::seedJournal(*tr, 10);
    auto ds = journal(Mode::All);
    grid::DataSetModel model(ds.get());
    QVector<Column> columns = journalColumns();
    columns << grid::makeColumn("NoSuchField", "Пусто");
    model.setColumns(columns);
    // Every cell of a terminal's test pour in red.
    model.setCellStyleHook([](const grid::CellContext &cell, grid::CellStyle &style) {
        if (cell.record->asInteger("OperId") == 4) style.foreground = QColor(255, 0, 0);
    });
    ds->open();
    EXPECT_EQ(model.index(1, 0).data().toString(), QStringLiteral("01.01.24 00:01"));
    EXPECT_EQ(model.index(3, 3).data().toString(), QStringLiteral("3,25"));
    EXPECT_EQ(model.index(3, 3).data(Qt::EditRole).toDouble(), 3.25);
    EXPECT_EQ(model.index(3, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(model.index(3, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_EQ(model.index(0, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_FALSE(model.index(1, 2).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(model.index(7, 4).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(model.index(0, 5).data().toString(), QString());  // a column without its field stays empty
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Карта|№"));
    EXPECT_EQ(model.columnOf("volume"), 3);
}

// A dictionary with its writing statements, and two models over it: both
// follow every change.
class NotifyTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        ds = std::make_unique<db::DataSet>(*tr);
        ds->setSelectSql(R"(select "AzsId", "Name", "Owner" from "Azs" order by "AzsId")");
        ds->setInsertSql(R"(insert into "Azs" ("AzsId", "Name", "Owner") values (:"AzsId", :"Name", :"Owner"))");
        ds->setUpdateSql(R"(update "Azs" set "Name" = :"Name", "Owner" = :"Owner" where "AzsId" = :"OLD_AzsId")");
        ds->setDeleteSql(R"(delete from "Azs" where "AzsId" = :"OLD_AzsId")");
        ds->setKeyField("AzsId");
        const QVector<Column> columns{
            grid::makeColumn("AzsId", "Код").withFooter(FooterKind::Count, "0"),
            grid::makeColumn("Name", "Название"),
        };
        first.setColumns(columns);
        second.setColumns(columns);
        first.setDataSet(ds.get());
        second.setDataSet(ds.get());
        ds->open();
    }

    void expectBoth(int rows, const QString &nameAtLast)
    {
        for (const grid::DataSetModel *m : {&first, &second}) {
            ASSERT_EQ(m->rowCount(), rows);
            EXPECT_EQ(m->index(rows - 1, 1).data().toString(), nameAtLast);
            EXPECT_EQ(m->footerText(0), QString::number(rows));
        }
    }

    std::unique_ptr<db::DataSet> ds;
    grid::DataSetModel first, second;
};

TEST_F(NotifyTest, PostInsertDeleteAndReopenReachEveryModel)
{
    expectBoth(2, QStringLiteral("АЗС Южная"));
    QSignalSpy changed(&second, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&second, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&second, &QAbstractItemModel::rowsRemoved);

    ds->setCurrentRow(1);
    ds->edit();
    ds->setValue("Name", QStringLiteral("АЗС Южная-2"));
    ds->post();
    expectBoth(2, QStringLiteral("АЗС Южная-2"));
    EXPECT_GE(changed.count(), 1);

    ds->append();
    ds->setValue("AzsId", 3);
    ds->setValue("Name", QStringLiteral("АЗС Новая"));
    ds->post();
    expectBoth(3, QStringLiteral("АЗС Новая"));
    EXPECT_EQ(inserted.count(), 1);

    ds->remove();
    expectBoth(2, QStringLiteral("АЗС Южная-2"));
    EXPECT_EQ(removed.count(), 1);

    // Someone else's row, seen after a reopen; the models keep their columns.
    exec(R"(insert into "Azs" ("AzsId", "Name") values (4, 'АЗС Чужая'))");
    QSignalSpy reset(&second, &QAbstractItemModel::modelReset);
    ds->reopen();
    expectBoth(3, QStringLiteral("АЗС Чужая"));
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(ds->currentRow(), 1);  // back to the row with the same key

    ds->close();
    EXPECT_EQ(first.rowCount(), 0);
    EXPECT_EQ(second.footerText(0), QString());
}

TEST_F(NotifyTest, ARowBeingEditedShowsItsNewValuesAndAModelOutlivesItsDataSet)
{
    ds->first();
    ds->edit();
    ds->setValue("Name", QStringLiteral("Правка"));
    EXPECT_EQ(first.index(0, 1).data().toString(), QStringLiteral("Правка"));
    ds->cancel();
    EXPECT_EQ(first.index(0, 1).data().toString(), QStringLiteral("АЗС Северная"));
    ds.reset();
    EXPECT_EQ(first.rowCount(), 0);
    EXPECT_EQ(first.dataSet(), nullptr);
}

class LazyTest : public GridTest {};

TEST_F(LazyTest, ReadsBlocksAsAskedAndLocatesAKeyWithoutReadingEverything)
{
    testsupport::seedJournal(*tr, 1000);
    auto ds = journal(Mode::OnDemand, 50);
    grid::DataSetModel model(ds.get());
    model.setColumns(journalColumns());
    QSignalSpy fetched(&model, &QAbstractItemModel::rowsInserted);
    ds->open();
    EXPECT_EQ(ds->rowsRead(), 50);
    EXPECT_EQ(model.rowCount(), 50);
    EXPECT_EQ(model.footerText(0), QStringLiteral("Записей:  1000"));
    EXPECT_TRUE(model.canFetchMore({}));

    model.fetchMore({});
    EXPECT_EQ(ds->rowsRead(), 100);
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_EQ(fetched.count(), 2);  // the open's rows and the block

    // A key the select does not hold costs no reading.
    EXPECT_FALSE(ds->locate("id", 999999));
    EXPECT_EQ(ds->rowsRead(), 100);

    // A key further down reads on only as far as that row's block.
    db::Query at301(*tr, R"(select "TransId" from "CardTransaction" order by "Date" rows 301 to 301)");
    at301.exec();
    const int key = at301.record().asInteger("TransId");
    ASSERT_TRUE(ds->locate("id", key));
    EXPECT_EQ(ds->currentRow(), 300);
    EXPECT_EQ(ds->rowsRead(), 350);
    EXPECT_EQ(model.rowCount(), 350);

    ds->fetchAll();
    EXPECT_EQ(model.rowCount(), 1000);
    EXPECT_FALSE(model.canFetchMore({}));
    EXPECT_EQ(ds->rowsRead(), 1000);
}

TEST_F(LazyTest, TheDatabaseSortsAndANewTransactionStartEndsTheReading)
{
    testsupport::seedJournal(*tr, 200);
    auto ds = std::make_unique<db::DataSet>(*tr);
    ds->setSelectSql(testsupport::journalSelect("1=1", R"(t."Date" DESC)"));
    ds->setFetchMode(Mode::OnDemand);
    ds->setFetchBlock(20);
    ds->open();
    EXPECT_EQ(ds->row(0).asDateTime("Date"), QDateTime(QDate(2024, 1, 1), QTime(3, 19)));
    EXPECT_EQ(ds->rowsRead(), 20);

    // The cursor ended with its transaction: what was read stays.
    tr->commit();
    EXPECT_FALSE(ds->canFetchMore());
    EXPECT_EQ(ds->fetchMore(), 0);
    EXPECT_EQ(ds->rowCount(), 20);
}

// A fetch that fails half-way through its rows (its second call into the
// client library, the rows of the first already read): the rows read stay
// and the model shows every one of them, the operator is told how many
// (a cancelled wait, as one to read on later), and the fetch tried again
// reads on from there, every row once. Watched, so that the cursor's rows
// come in the blocks a server's do.
TEST_F(LazyTest, AFetchThatFailsKeepsItsRowsShowsThemAndReadsOnWhenTriedAgain)
{
    testsupport::seedJournal(*tr, 1000);
    db::Query all(*tr, testsupport::journalSelect());
    QList<int> keys;
    all.open();
    while (all.next()) keys << all.record().asInteger("id");
    const struct {
        db::callfaults::Kind kind;
        const char *told;
    } faults[] = {
        {db::callfaults::Kind::LostConnection,
         "Не удалось прочитать следующие строки из базы данных «%1».\n"
         "Показаны строки, прочитанные до сбоя: %2."},
        {db::callfaults::Kind::Cancelled,
         "Чтение следующих строк из базы данных «%1» прервано.\n"
         "Показаны строки, прочитанные до этого: %2. Прокрутите страницу дальше, "
         "чтобы продолжить чтение."},
    };
    db::setWatchLocalCalls(true);
    for (const auto &fault : faults) {
        auto ds = journal(Mode::OnDemand, 50);
        grid::DataSetModel model(ds.get());
        model.setColumns(journalColumns());
        QSignalSpy failed(&model, &grid::DataSetModel::fetchFailed);
        ds->open();
        ASSERT_EQ(model.rowCount(), 50);
        // The open read rows ahead; then come a block and one that fails.
        // How many rows a block holds depends on the time it takes too, so
        // the rows kept are whatever the first block brought.
        ds->setFetchBlock(300);
        db::callfaults::arm(2, fault.kind);
        model.fetchMore({});
        db::callfaults::disarm();
        const int kept = ds->rowCount();
        EXPECT_GT(kept, 50);
        EXPECT_LT(kept, 350);
        EXPECT_EQ(model.rowCount(), kept);
        ASSERT_EQ(failed.count(), 1);
        const QString told = failed.at(0).at(0).toString();
        EXPECT_TRUE(told.startsWith(QString::fromUtf8(fault.told).arg(tr->database().params().dbname).arg(kept)))
            << told.toStdString();
        EXPECT_FALSE(model.canFetchMore({}));

        model.retryFetch();
        ASSERT_TRUE(model.canFetchMore({}));
        model.fetchMore({});
        EXPECT_EQ(model.rowCount(), kept + 300);
        ds->fetchAll();
        QList<int> read;
        for (int r = 0; r < ds->rowCount(); ++r) read << ds->row(r).asInteger("id");
        EXPECT_EQ(read, keys);
        EXPECT_EQ(model.rowCount(), ds->rowCount());
    }
    db::setWatchLocalCalls(false);
}

}  // namespace
