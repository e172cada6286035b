/*
 * Fills the database at the given path once with a million fuel issues and a million receipts,
 * then times the sale and income pages. Each FuelPage attaches its own services, builds a page and
 * sets the journal filter's date bounds. For each page and period (whole journal, a month, a day)
 * it takes the first screen in date order, then the first screen after a title click on each text
 * field both ways, each the best of three. The worst sorted-to-date ratio is returned.
 */
#include "fueltextsorts.h"

#include "benchservices.h"

#include "pages/UfrPageIncome.h"
#include "pages/UfrPageSale.h"
#include "pages/journalfilter.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/script.h"
#include "platform/db/transaction.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/grid.h"
#include "tests/support/benchdatabase.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

namespace {

// Bounds both insert loops through the script's %1 and is printed beside them.
constexpr int kRows = 1000000;
const QSize kScreen(1280, 800);

// A row a minute from 2024 on, as the card transactions; drivers, waybills
// and suppliers repeat, some in capitals. The tank book is not kept for
// them: its triggers rest while the rows go in.
void makeJournalsOnce(const QString &path)
{
    db::Database database;
    database.attach(testsupport::embeddedAt(path));
    {
        db::Transaction tr(database);
        db::Query count(tr, QStringLiteral(R"(select count(*) from "FuelSale")"));
        count.exec();
        // Any issue row already there means an earlier run made the journals, so nothing is added.
        if (count.record().value(0).toLongLong() > 0) return;
    }
    std::printf("adding %d fuel issues and as many receipts (once)...\n", kRows);
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    // For example, i = 5 gives tank 33, org 52, 00:05 on 2024-01-01, the mixed-case client prefix
    // with 595 (5 × 7919 = 39595, mod 3000) and volume 5.25.
    db::runScript(database, QStringLiteral(R"(
alter trigger "FuelSale_AIUD" inactive;
alter trigger "FuelIncome_AIUD" inactive;
commit;
set term ^ ;
execute block as
  declare i integer = 0;
begin
  while (i < %1) do
  begin
    insert into "FuelSale" ("Id", "TankId", "OrgId", "Date", "Client", "Price", "Volume")
      values (gen_id(GEN_FuelOper_Id, 1), 31 + mod(:i, 3), 51 + mod(:i, 2),
        dateadd(:i minute to timestamp '2024-01-01 00:00'),
        iif(mod(:i, 4) = 0, 'ВОДИТЕЛЬ ', 'Водитель ') || mod(:i * 7919, 3000), 25.5, mod(:i, 50) + 0.25);
    i = i + 1;
  end
end^
commit^
execute block as
  declare i integer = 0;
begin
  while (i < %1) do
  begin
    insert into "FuelIncome" ("Id", "TankId", "OrgId", "Date", "Doc", "DocDate", "Supplier", "Volume")
      values (gen_id(GEN_FuelOper_Id, 1), 31 + mod(:i, 3), 52,
        dateadd(:i minute to timestamp '2024-01-01 00:00'), 'ТТН-' || mod(:i * 104729, 500000),
        cast(dateadd(:i minute to timestamp '2024-01-01 00:00') as date),
        iif(mod(:i, 3) = 0, 'НЕФТЕБАЗА ', 'Нефтебаза ') || mod(:i * 31, 200), mod(:i, 40) + 1.5);
    i = i + 1;
  end
end^
set term ; ^
commit;
alter trigger "FuelSale_AIUD" active;
alter trigger "FuelIncome_AIUD" active;
commit;
)")
                                .arg(kRows));
    // As a database restored from its copy has them.
    QStringList indexes;
    {
        // The names are read in one transaction and closed before any statistics change.
        db::Transaction tr(database);
        for (const db::Record &r :
             db::selectAll(tr, QStringLiteral("select trim(rdb$index_name) from rdb$indices "
                                              "where rdb$relation_name in ('FuelSale', 'FuelIncome')")))
            indexes << r.value(0).toString();
    }
    for (const QString &index : indexes) {
        // One committed transaction per index, so each index's selectivity is recomputed over the
        // new rows.
        db::Transaction tr(database);
        db::executeStatement(tr, {QStringLiteral(R"(set statistics index "%1")").arg(index), 0});
        tr.commit();
    }
    std::printf("added in %.1f s\n", timer.elapsed() / 1000.0);
}

// Each instance opens its own connection and registers itself as the main services, so pages made
// by build read from it.
struct FuelPage : BenchServices {
    std::unique_ptr<TfrPageCustom> page;

    explicit FuelPage(const QString &path) : BenchServices(testsupport::embeddedAt(path)) {}

    // The page with every row, or the period's from the first of June 2024 on.
    void build(const std::function<std::unique_ptr<TfrPageCustom>()> &make, int days)
    {
        // Made after the base constructor attached, so the page finds the registered services.
        page = make();
        page->resize(kScreen);
        auto *filter = static_cast<TfmJournalFilter *>(page->Filter());
        // With days 0 both bounds are unchecked and the whole journal is shown; the dates are
        // still set below.
        filter->cbDateFrom->setChecked(days > 0);
        filter->cbDateTo->setChecked(days > 0);
        const QDateTime from(QDate(2024, 6, 1), QTime(0, 0));
        filter->eDateFrom->setDateTime(from);
        // qMax keeps To after From when days is 0. With rows one a minute, 30 days gives
        // 2024-06-01 00:00 to 2024-06-30 23:59, and 1 gives 2024-06-01 00:00 to 23:59; the minus
        // 60 s leaves out the next day's first row.
        filter->eDateTo->setDateTime(from.addDays(qMax(days, 1)).addSecs(-60));
    }

    double firstScreen() { return TimeFirstScreen(*page); }
    double sortedScreen(const QString &field, grid::SortMarker before) { return TimeSortClick(*page, field, before); }

    QString plan()
    {
        // The page's current SQL is prepared on the select transaction only to read its plan;
        // simplified keeps the plan on one line.
        db::Query q(*select, page->CurrentSql());
        return q.plan().simplified();
    }
};

}  // namespace

double FuelTextSorts(const QString &path)
{
    makeJournalsOnce(path);
    struct Journal {
        std::function<std::unique_ptr<TfrPageCustom>()> make;
        QStringList fields;
    };
    // Only the text columns are sorted: the client on issues, the waybill number and supplier on
    // receipts.
    const Journal journals[] = {
        {[] { return std::make_unique<TfrPageSale>(nullptr); }, {QStringLiteral("Client")}},
        {[] { return std::make_unique<TfrPageIncome>(nullptr); }, {QStringLiteral("Doc"), QStringLiteral("Supplier")}},
    };
    double worst = 0;
    for (const Journal &journal : journals) {
        for (const int days : {0, 30, 1}) {
            // A new FuelPage for each period, so no sort from the previous period carries over.
            FuelPage page(path);
            page.build(journal.make, days);
            double dated = 1e300;
            // Each call applies the filter again, so the minimum is over three full first screens.
            for (int round = 0; round < 3; ++round) dated = qMin(dated, page.firstScreen());
            const QString period = days == 0   ? QString()
                                   : days == 1 ? QStringLiteral(" (a day)")
                                               : QStringLiteral(" (a month)");
            std::printf("fuel %s in date order%s: first screen %.1f ms\n", qPrintable(page.page->objectName()),
                        qPrintable(period), dated);
            for (const QString &field : journal.fields) {
                for (const bool up : {true, false}) {
                    double best = 1e300;
                    for (int round = 0; round < 3; ++round)
                        best = qMin(best, page.sortedScreen(field, up ? grid::SortMarker::None : grid::SortMarker::Up));
                    // A plan of the page's own: the engine would have sorted.
                    const bool given = page.page->CurrentSql().contains(QLatin1String(" PLAN "));
                    std::printf("fuel sort %s %s %s%s: first screen %.1f ms (%.2f of date order), %s%s\n",
                                qPrintable(page.page->objectName()), qPrintable(field), up ? "asc" : "desc",
                                qPrintable(period), best, best / dated, qPrintable(page.plan()),
                                given ? " (given by the page)" : "");
                    std::fflush(stdout);
                    // Each sort is measured against the date order of the same page and period, so
                    // the ratio does not depend on the period's size.
                    worst = qMax(worst, best / dated);
                }
            }
        }
    }
    return worst;
}
