// Every sortable title of the three journals, both ways, over more rows
// than one read block, with ties, with texts that differ only in case or
// trailing spaces, and with rows whose lookup rows are missing: the first
// rows read are the first rows of the same select
// sorted by plain SQL, read a block at most, and read to the end the
// rows are exactly those of the plain SQL, in its order.

#include "pages/UfrPageIncome.h"
#include "pages/UfrPageSale.h"
#include "pages/UfrPageTransaction.h"
#include "pages/journalfilter.h"
#include "platform/db/query.h"
#include "platform/db/script.h"
#include "platform/db/sqltext.h"
#include "platform/grid/datasetmodel.h"
#include "tests/gui/journals/journalsfixture.h"

#include <QCheckBox>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <iterator>

namespace {

// A sortable title and the order it stands for, "%1" the direction.
struct SortCase {
    const char *field;
    const char *order;
};

constexpr int kTransactions = 330;
constexpr int kOperations = 160;
constexpr int kEarlierRows = 5000;

// Beside the journals' fixture: names equal but for case (a station, a
// terminal, an organization, a fuel, a card owner), a card without owner
// or description, and many rows of today spread over all of them, with
// equal times and volumes, and without organization, fuel or nozzle.
class SortingTest : public JournalsTest {
protected:
    void SetUp() override
    {
        JournalsTest::SetUp();
        Exec(QStringLiteral(R"(insert into "Azs" ("AzsId", "Name") values (3, 'азс северная'))"));
        Exec(QStringLiteral(
            R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
             values (13, 3, '1003', 'терминал 1', 'P3', 3, 0))"));
        Exec(QStringLiteral(R"(insert into "Organization" ("OrgId", "Name") values (53, 'ооо ромашка'))"));
        AddFuel(24, 4, QStringLiteral("а-92"));
        Exec(QStringLiteral(
            R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel")
             values (34, 4, 3, 24, 2000, 10000, 100))"));
        Exec(QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "OrgId") values (1006, '7000000000006', 51))"));
        Exec(QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Description")
             values (1007, '7000000000007', 'водитель 1', 52, 'машина 1'))"));
        const int stations[] = {1, 2, 3};
        const QVariant orgs[] = {51, 52, 53, QVariant()};
        const QVariant fuels[] = {21, 22, 23, 24, QVariant()};
        for (int i = 0; i < kTransactions; ++i) {
            const int azs = stations[i % 3];
            Exec(QStringLiteral(R"(insert into "CardTransaction" ("TransId", "Date", "OperId", "TerminalId", "AzsId",
                "CardId", "OrgId", "FuelId", "PumpId", "TankId", "CurLimit", "Volume", "CurRest", "Price", "Money")
                values (gen_id(GEN_CardTrans_Id, 1), :at, 0, :term, :azs, :card, :org, :fuel, :pump, null, 500, :v,
                        400, 25, :v * 25))"),
                 {{"at", Today(14, 0).addSecs(i / 2 * 7)},  // two by two at one instant
                  {"term", 10 + azs},
                  {"azs", azs},
                  {"card", 1001 + i % 7},
                  {"org", orgs[i % 4]},
                  {"fuel", fuels[i % 5]},
                  {"pump", i % 6 == 0 ? QVariant() : QVariant(41)},
                  {"v", i % 9 + 0.5}});
        }
        const int tanks[] = {31, 32, 33, 34};
        const int texts = int(std::size(kTexts));
        for (int i = 0; i < kOperations; ++i) {
            const QDateTime at = Today(15, 0).addSecs(i / 2 * 11);
            AddSale(at, tanks[i % 4], i % 7 + 0.5, 0, kTexts[i % texts]);
            const int income = AddIncome(at, tanks[(i + 1) % 4], i % 5 + 1.5, 0, kTexts[(i + 1) % texts]);
            Exec(QStringLiteral(R"(update "FuelIncome" set "Doc" = :doc where "Id" = :id)"),
                 {{"doc", kTexts[(i + 5) % texts]}, {"id", income}});
        }
        // Bound values never store an empty text: written in the statements.
        Exec(QStringLiteral(R"(update "FuelSale" set "Client" = '' where "Client" = ' ' and mod("Id", 2) = 0)"));
        Exec(QStringLiteral(R"(update "FuelIncome" set "Supplier" = '' where "Supplier" = ' ' and mod("Id", 2) = 0)"));
        Exec(QStringLiteral(R"(update "FuelIncome" set "Doc" = '' where "Doc" = ' ' and mod("Id", 2) = 1)"));
    }

    // The texts sorted by: equal but for case (Cyrillic and Latin, Ё
    // included) or for trailing spaces, empty and blank, a control
    // character where another text ends, the full declared width.
    inline static const QString kTexts[] = {
        QStringLiteral("Иванов"),
        QStringLiteral("иванов"),
        QStringLiteral("ИВАНОВ "),
        QStringLiteral("Петров"),
        QStringLiteral(" "),
        QStringLiteral("ab"),
        QStringLiteral("AB  "),
        QStringLiteral("ab\t"),
        QStringLiteral("ab\tc"),
        QStringLiteral("ab!"),
        QStringLiteral("Ёлка"),
        QStringLiteral("ёлка"),
        QStringLiteral("ель"),
        QStringLiteral("яблоко"),
        QStringLiteral("Я"),
        QStringLiteral("ЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯ"),
        QStringLiteral("яяяяяяяяяяяяяяяяяяяяяяяяяяяяяя"),
        QStringLiteral("z"),
        QStringLiteral("0"),
    };

    // Keys of the page's own select, its filter as it stands, in the order
    // given, the engine left to its own plan.
    QList<qint64> SqlKeys(TfrPageCustom &page, const QString &key, const QString &order)
    {
        static const QRegularExpression plan(QStringLiteral(R"(\sPLAN\s.*$)"),
                                             QRegularExpression::DotMatchesEverythingOption);
        db::Transaction tr(database_);
        db::Query q(tr, db::withoutOrderBy(page.CurrentSql()).remove(plan) + QStringLiteral(" order by ") + order);
        page.CurrentFilterMacros().Bind(q);
        q.open();
        QList<qint64> keys;
        while (q.next()) keys << q.record().value(key).toLongLong();
        return keys;
    }

    static QList<qint64> PageKeys(TfrPageCustom &page, const QString &key, int count)
    {
        QList<qint64> keys;
        for (int r = 0; r < count; ++r) keys << page.DataSet().row(r).value(key).toLongLong();
        return keys;
    }

    void ExpectSortsAsSql(TfrPageCustom &page, const QString &key, std::initializer_list<SortCase> cases)
    {
        auto *filter = static_cast<TfmJournalFilter *>(page.Filter());
        filter->cbDateFrom->setChecked(false);
        filter->cbDateTo->setChecked(false);
        filter->btnApplyClick();
        db::DataSet &ds = page.DataSet();
        grid::DataSetModel &m = *page.Model();
        for (const SortCase &c : cases) {
            const int col = m.columnOf(QString::fromLatin1(c.field));
            ASSERT_GE(col, 0) << c.field;
            for (const grid::SortMarker marker : {grid::SortMarker::Up, grid::SortMarker::Down}) {
                const bool up = marker == grid::SortMarker::Up;
                // A title not sorted yet sorts ascending, one ascending turns.
                m.setSortMarker(col, up ? grid::SortMarker::None : grid::SortMarker::Up);
                const qint64 readBefore = ds.rowsRead();
                page.gridTitleBtnClick(col);
                ASSERT_EQ(m.column(col).sortMarker, marker) << c.field;
                const QString order =
                    QString::fromLatin1(c.order).arg(up ? QStringLiteral("asc") : QStringLiteral("desc"));
                const QList<qint64> expected = SqlKeys(page, key, order);
                ASSERT_GT(expected.size(), ds.fetchBlock()) << c.field;
                const int first = ds.rowCount();
                EXPECT_LE(ds.rowsRead() - readBefore, ds.fetchBlock()) << c.field << " " << up;
                EXPECT_GT(first, 0);
                EXPECT_EQ(PageKeys(page, key, first), expected.mid(0, first)) << c.field << " " << order.toStdString();
                ds.fetchAll();
                const QList<qint64> all = PageKeys(page, key, ds.rowCount());
                EXPECT_EQ(QSet<qint64>(all.begin(), all.end()).size(), all.size()) << c.field << ": a row twice";
                EXPECT_EQ(all, expected) << c.field << " " << order.toStdString();
            }
        }
    }
};

template <class Page>
class SortingPageTest : public SortingTest {
protected:
    void SetUp() override
    {
        SortingTest::SetUp();
        page = std::make_unique<Page>(nullptr);
        page->resize(1300, 400);
        page->Reload(false);
    }
    void TearDown() override
    {
        page.reset();
        SortingTest::TearDown();
    }
    std::unique_ptr<Page> page;
};

using TransactionsSorting = SortingPageTest<TfrPageTransaction>;
using SaleSorting = SortingPageTest<TfrPageSale>;
using IncomeSorting = SortingPageTest<TfrPageIncome>;

TEST_F(TransactionsSorting, EveryTitleBothWaysAsPlainSql)
{
    ExpectSortsAsSql(*page, QStringLiteral("id"),
                     {
                         {"Date", R"(t."Date" %1, t."TransId" %1)"},
                         {"AzsName", R"(upper(a."Name") %1, t."AzsId" %1, t."Date" %1, t."TransId" %1)"},
                         {"TermName", R"(upper(tm."Name") %1, t."TerminalId" %1, t."Date" %1, t."TransId" %1)"},
                         {"CardNo", R"(upper(c."CardNo") %1, t."CardId" %1, t."Date" %1, t."TransId" %1)"},
                         {"OrgName", R"(upper(o."Name") %1, t."OrgId" %1, t."Date" %1, t."TransId" %1)"},
                         {"Owner", R"(upper(c."Owner") %1, t."CardId" %1, t."Date" %1, t."TransId" %1)"},
                         {"Description", R"(upper(c."Description") %1, t."CardId" %1, t."Date" %1, t."TransId" %1)"},
                         {"FuelName", R"(upper(f."FuelName") %1, t."FuelId" %1, t."Date" %1, t."TransId" %1)"},
                         {"Volume", R"(t."Volume" %1, t."TransId" %1)"},
                     });
}

TEST_F(SaleSorting, EveryTitleBothWaysAsPlainSql)
{
    ExpectSortsAsSql(*page, QStringLiteral("Id"),
                     {
                         {"Date", R"(t."Date" %1, t."Id" %1)"},
                         {"Azs", R"(upper(a."Name") %1, t."AzsId" %1, t."Date" %1, t."Id" %1)"},
                         {"Client", R"(upper(t."Client") %1, t."Id" %1)"},
                         {"Fuel", R"(upper(f."FuelName") %1, t."FuelId" %1, t."Date" %1, t."Id" %1)"},
                         {"Volume", R"(t."Volume" %1, t."Id" %1)"},
                     });
}

TEST_F(IncomeSorting, EveryTitleBothWaysAsPlainSql)
{
    ExpectSortsAsSql(*page, QStringLiteral("Id"),
                     {
                         {"Date", R"(t."Date" %1, t."Id" %1)"},
                         {"Azs", R"(upper(a."Name") %1, t."AzsId" %1, t."Date" %1, t."Id" %1)"},
                         {"Doc", R"(upper(t."Doc") %1, t."Id" %1)"},
                         {"DocDate", R"(t."DocDate" %1, t."Id" %1)"},
                         {"Supplier", R"(upper(t."Supplier") %1, t."Id" %1)"},
                         {"Fuel", R"(upper(f."FuelName") %1, t."FuelId" %1, t."Date" %1, t."Id" %1)"},
                         {"Volume", R"(t."Volume" %1, t."Id" %1)"},
                     });
}

// A refresh comes back to a row the operator had scrolled down to and
// edited, reading no further than its block; a new order does not read the
// journal through to find it.
TEST_F(SaleSorting, ReloadAfterAnEditDeepInTheJournalKeepsItsRow)
{
    auto *filter = static_cast<TfmJournalFilter *>(page->Filter());
    filter->cbDateFrom->setChecked(false);
    filter->cbDateTo->setChecked(false);
    filter->btnApplyClick();
    db::DataSet &ds = page->DataSet();
    const int deep = ds.fetchBlock() + ds.fetchBlock() / 2;
    ASSERT_TRUE(ds.fetchTo(deep));
    ds.setCurrentRow(deep);
    const qint64 id = ds.record().value(QStringLiteral("Id")).toLongLong();
    ds.edit();
    ds.setValue(QStringLiteral("Volume"), 77.25);
    ds.post();

    page->Reload(true);
    ASSERT_GE(ds.currentRow(), ds.fetchBlock());
    EXPECT_EQ(ds.record().value(QStringLiteral("Id")).toLongLong(), id);
    EXPECT_DOUBLE_EQ(ds.record().value(QStringLiteral("Volume")).toDouble(), 77.25);
    EXPECT_LE(ds.rowCount(), (deep / ds.fetchBlock() + 1) * ds.fetchBlock());

    const qint64 before = ds.rowsRead();
    page->gridTitleBtnClick(page->Model()->columnOf(QStringLiteral("Fuel")));
    EXPECT_LE(ds.rowsRead() - before, ds.fetchBlock());
    const QList<qint64> order =
        SqlKeys(*page, QStringLiteral("Id"), QStringLiteral(R"(upper(f."FuelName"), t."FuelId", t."Date", t."Id")"));
    if (order.indexOf(id) < ds.rowCount())
        EXPECT_EQ(ds.record().value(QStringLiteral("Id")).toLongLong(), id);
    else
        EXPECT_EQ(ds.currentRow(), 0);
}

// More rows than one block: the footers come from the journal's own table
// and agree with plain SQL over the page's rows.
TEST_F(SaleSorting, FootersOfAJournalReadOnDemandAgreeWithSql)
{
    auto *filter = static_cast<TfmJournalFilter *>(page->Filter());
    filter->cbDateFrom->setChecked(false);
    filter->cbDateTo->setChecked(false);
    filter->btnApplyClick();
    ASSERT_TRUE(page->DataSet().canFetchMore());
    grid::DataSetModel &m = *page->Model();
    EXPECT_NEAR(m.footerValue(m.columnOf(QStringLiteral("Volume"))).toDouble(),
                Value(QStringLiteral(R"(select sum("Volume") from "FuelSale")")).toDouble(), 1e-6);
    EXPECT_NEAR(m.footerValue(m.columnOf(QStringLiteral("Money"))).toDouble(),
                Value(QStringLiteral(R"(select sum("Money") from "FuelSale")")).toDouble(), 1e-6);
}

// The period narrows every group's rows the same way: sorted by station
// within today only, as plain SQL.
TEST_F(TransactionsSorting, LookupSortWithThePeriodAsPlainSql)
{
    const int col = page->Model()->columnOf(QStringLiteral("AzsName"));
    for (int click = 0; click < 2; ++click) {
        page->gridTitleBtnClick(col);
        const bool up = page->Model()->column(col).sortMarker == grid::SortMarker::Up;
        const QString dir = up ? QStringLiteral("asc") : QStringLiteral("desc");
        const QList<qint64> expected =
            SqlKeys(*page, QStringLiteral("id"),
                    QStringLiteral(R"(upper(a."Name") %1, t."AzsId" %1, t."Date" %1, t."TransId" %1)").arg(dir));
        ASSERT_GT(expected.size(), page->DataSet().fetchBlock());
        page->DataSet().fetchAll();
        EXPECT_EQ(PageKeys(*page, QStringLiteral("id"), page->DataSet().rowCount()), expected) << dir.toStdString();
        // Whatever the order, the footers count the period's rows.
        EXPECT_EQ(page->Model()->footerValue(page->Model()->columnOf(QStringLiteral("Date"))).toLongLong(),
                  expected.size());
    }
}

// The indexes' statistics fresh and the period a small part of the
// journal: a text sort still reads through its index (where the engine
// would rather sort, the page holds it to the index beside the period's
// own), and the rows come as plain SQL orders them.
TEST_F(SortingTest, TextSortOfAPeriodWithFreshStatisticsAsPlainSql)
{
    // Months of rows before today's: the period is a small part of the journal.
    // A script: the block's variables (:i) are not parameters.
    db::runScript(database_, QStringLiteral(R"(set term ^ ;
        execute block as
        declare i integer = 0;
        begin
          while (i < %1) do
          begin
            insert into "FuelSale" ("Id", "TankId", "OrgId", "Date", "Client", "Price", "Volume")
              values (gen_id(GEN_FuelOper_Id, 1), 31, 51, dateadd(-1 - :i * 60 minute to current_date),
                      'Водитель ' || mod(:i, 50), 25.5, 1);
            insert into "FuelIncome" ("Id", "TankId", "OrgId", "Date", "Doc", "DocDate", "Supplier", "Volume")
              values (gen_id(GEN_FuelOper_Id, 1), 31, 52, dateadd(-1 - :i * 60 minute to current_date),
                      'ТТН ' || mod(:i, 70), current_date, 'Нефтебаза ' || mod(:i, 30), 1);
            i = i + 1;
          end
        end^
        set term ; ^)")
                                 .arg(kEarlierRows));
    for (const db::Record &r : [&] {
             db::Transaction tr(database_);
             return db::selectAll(tr, QStringLiteral("select trim(rdb$index_name) from rdb$indices "
                                                     "where rdb$relation_name in ('FuelSale', 'FuelIncome')"));
         }())
        Exec(QStringLiteral(R"(set statistics index "%1")").arg(r.value(0).toString()));
    const struct {
        std::function<std::unique_ptr<TfrPageCustom>()> make;
        const char *field, *order, *index;
    } cases[] = {
        {[] { return std::make_unique<TfrPageSale>(nullptr); }, "Client", R"(upper(t."Client") %1, t."Id" %1)",
         "IX_FuelSale_ClientId"},
        {[] { return std::make_unique<TfrPageIncome>(nullptr); }, "Doc", R"(upper(t."Doc") %1, t."Id" %1)",
         "IX_FuelIncome_DocId"},
        {[] { return std::make_unique<TfrPageIncome>(nullptr); }, "Supplier", R"(upper(t."Supplier") %1, t."Id" %1)",
         "IX_FuelIncome_SupplierId"},
    };
    db::Transaction tr(database_);
    for (const auto &c : cases) {
        const std::unique_ptr<TfrPageCustom> page = c.make();
        page->Reload(false);
        ASSERT_TRUE(static_cast<TfmJournalFilter *>(page->Filter())->cbDateFrom->isChecked());
        const int col = page->Model()->columnOf(QString::fromLatin1(c.field));
        for (const QString &dir : {QStringLiteral("asc"), QStringLiteral("desc")}) {
            page->gridTitleBtnClick(col);
            ASSERT_EQ(page->Model()->column(col).sortMarker,
                      dir == QLatin1String("asc") ? grid::SortMarker::Up : grid::SortMarker::Down);
            db::Query q(tr, page->CurrentSql());
            const QString plan = q.plan();
            const QString index =
                QString::fromLatin1(c.index) + (dir == QLatin1String("asc") ? QString() : QStringLiteral("Desc"));
            EXPECT_FALSE(plan.contains(QStringLiteral("SORT"))) << c.field << "\n" << qPrintable(plan);
            EXPECT_TRUE(plan.contains(QRegularExpression(QStringLiteral("\\bT ORDER %1\\b").arg(index))))
                << c.field << "\n"
                << qPrintable(plan);
            const QList<qint64> expected = SqlKeys(*page, QStringLiteral("Id"), QString::fromLatin1(c.order).arg(dir));
            ASSERT_GT(expected.size(), page->DataSet().fetchBlock()) << c.field;
            page->DataSet().fetchAll();
            EXPECT_EQ(PageKeys(*page, QStringLiteral("Id"), page->DataSet().rowCount()), expected)
                << c.field << " " << dir.toStdString() << "\n"
                << page->CurrentSql().toStdString();
        }
    }
}

// Every sort of the three journals, with the period and without, reads
// its first screen through an index in the page's order: the statements the
// data set reads from never sort the selection.
TEST_F(SortingTest, EverySortReadsThroughAnIndexInItsOrder)
{
    std::vector<std::unique_ptr<TfrPageCustom>> pages;
    pages.push_back(std::make_unique<TfrPageTransaction>(nullptr));
    pages.push_back(std::make_unique<TfrPageSale>(nullptr));
    pages.push_back(std::make_unique<TfrPageIncome>(nullptr));
    // A text sort walks its own index, the text and the key in one expression.
    const QHash<QString, QString> textIndexes{
        {QStringLiteral("frPageSale Client"), QStringLiteral("IX_FuelSale_ClientId")},
        {QStringLiteral("frPageIncome Doc"), QStringLiteral("IX_FuelIncome_DocId")},
        {QStringLiteral("frPageIncome Supplier"), QStringLiteral("IX_FuelIncome_SupplierId")}};
    db::Transaction tr(database_);
    for (auto &page : pages) {
        page->Reload(false);
        auto *filter = static_cast<TfmJournalFilter *>(page->Filter());
        for (const bool period : {true, false}) {
            filter->cbDateFrom->setChecked(period);
            filter->cbDateTo->setChecked(period);
            filter->btnApplyClick();
            grid::DataSetModel &m = *page->Model();
            for (int col = 0; col < m.columnCount(); ++col) {
                if (!m.column(col).titleButton) continue;
                const QString textIndex = textIndexes.value(page->objectName() + u' ' + m.column(col).field);
                for (int click = 0; click < 2; ++click) {
                    page->gridTitleBtnClick(col);
                    const db::DataSet::GroupedSelect &grouped = page->DataSet().groupedSelect();
                    QStringList statements;
                    if (grouped.isEmpty())
                        statements << page->CurrentSql();
                    else
                        statements << grouped.rows << grouped.nullRows;
                    for (const QString &sql : statements) {
                        db::Query q(tr, sql);
                        const QString plan = q.plan();
                        const QString where = page->objectName() + u' ' + m.column(col).field + u' ' +
                                              QString::number(click) + (period ? QStringLiteral(" period") : QString());
                        EXPECT_TRUE(plan.contains(QRegularExpression(QStringLiteral("\\bT ORDER "))))
                            << qPrintable(where) << "\n"
                            << qPrintable(plan);
                        EXPECT_FALSE(plan.contains(QStringLiteral("SORT"))) << qPrintable(where) << "\n"
                                                                            << qPrintable(plan);
                        if (!textIndex.isEmpty()) {
                            const bool up = m.column(col).sortMarker == grid::SortMarker::Up;
                            const QString index = textIndex + (up ? QString() : QStringLiteral("Desc"));
                            EXPECT_TRUE(
                                plan.contains(QRegularExpression(QStringLiteral("\\bT ORDER %1\\b").arg(index))))
                                << qPrintable(where) << "\n"
                                << qPrintable(plan);
                        }
                        // A key's rows come through its index alone, not gathered from another first.
                        if (!grouped.isEmpty()) {
                            EXPECT_TRUE(plan.contains(QRegularExpression(QStringLiteral("\\bT ORDER \\w+[,)]"))))
                                << qPrintable(where) << "\n"
                                << qPrintable(plan);
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
