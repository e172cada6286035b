/*
 * Builds a fresh database per tank count in the services' temporary folder, seeds dictionaries,
 * tanks, movements and readings, then merges transaction days. The tank page is opened nine times
 * and the fastest open is kept. Running 400 and then 800 tanks with identical per-tank data turns
 * the time ratio into a growth measure.
 */
#include "tankgrowth.h"

#include "benchservices.h"

#include "core/daymerge.h"
#include "core/schema/schema.h"
#include "pages/UfmPageTank_Filter.h"
#include "pages/UfrPageTank.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "tests/support/journal.h"
#include "tests/support/testdatabase.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

// Per tank: a month and a half of receipts, issues and gauge readings, a
// third of them before the page's default period.
constexpr int kMovementsPerTank = 30;
// As many readings as movements, so both grow in step with the tank count.
constexpr int kReadingsPerTank = 30;

struct TankPage : BenchServices {
    std::unique_ptr<TfrPageTank> page;

    explicit TankPage(int tanks)
    {
        // The file sits in the services' temporary folder and goes with it.
        const db::ConnectParams params = testdb::Location(data.filePath(QStringLiteral("tanks.fdb")));
        schema::CreateDatabase(params.dbname, params.user, params.password, db::CreateOptions{8192, false});
        // Attach only after the file exists, since attach also makes the transactions.
        attach(params);
        fill(tanks);
    }

    void fill(int tanks)
    {
        db::Transaction tr(database);
        testsupport::seedJournalDictionaries(tr);
        db::Query tank(
            tr,
            QStringLiteral(
                R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel")
                                             values (:id, :no, :azs, :fuel, 3000, 50000, 100))"));
        db::Query income(
            tr,
            QStringLiteral(
                R"(insert into "FuelIncome" ("Id", "TankId", "OrgId", "Date", "Doc", "DocDate", "Supplier", "Volume")
                                               values (gen_id(GEN_FuelOper_Id, 1), :tank, 52, :at, 'ТТН', :day, 'Нефтебаза', :v))"));
        db::Query sale(
            tr,
            QStringLiteral(
                R"(insert into "FuelSale" ("Id", "AzsId", "TankId", "OrgId", "Date", "Client", "FuelId", "Price", "Volume")
                                             values (gen_id(GEN_FuelOper_Id, 1), :azs, :tank, 51, :at, 'Водитель', :fuel, 30, :v))"));
        db::Query reading(
            tr,
            QStringLiteral(
                R"(insert into "TankState" ("TankId", "Date", "Kind", "Status", "Level", "Volume", "Temperature", "Density", "WaterLevel")
                                                values (:tank, :at, 'real', 0, 1500, :v, 15, 0.75, 0))"));
        const QDateTime today(QDate::currentDate(), QTime(0, 0));
        for (int n = 0; n < tanks; ++n) {
            // For example, n = 4 gives tank 1004 numbered 5, station 1 and fuel 22; stations
            // alternate 1, 2 and fuels cycle 21 to 23.
            const int id = 1000 + n, azs = 1 + n % 2, fuel = 21 + n % 3;
            tank.setParam(QStringLiteral("id"), id);
            tank.setParam(QStringLiteral("no"), n + 1);
            tank.setParam(QStringLiteral("azs"), azs);
            tank.setParam(QStringLiteral("fuel"), fuel);
            tank.exec();
            for (int k = 0; k < kMovementsPerTank; ++k) {
                // Each movement is 36 h before the last, so k = 29 is 43.5 days back. Subtracting
                // n seconds gives every tank its own timestamps.
                const QDateTime at = today.addSecs(-qint64(k) * 36 * 3600 - n);
                // k = 0, 5, …, 25 are six receipts of 5000; the other 24 are issues of 40 + k.
                db::Query &q = k % 5 == 0 ? income : sale;
                q.setParam(QStringLiteral("tank"), id);
                q.setParam(QStringLiteral("at"), at);
                q.setParam(QStringLiteral("v"), k % 5 == 0 ? 5000.0 : 40.0 + k);
                // Each insert text binds only its own parameters: the document day for receipts,
                // station and fuel for issues.
                if (k % 5 == 0)
                    q.setParam(QStringLiteral("day"), at.date());
                else {
                    q.setParam(QStringLiteral("azs"), azs);
                    q.setParam(QStringLiteral("fuel"), fuel);
                }
                q.exec();
            }
            for (int k = 0; k < kReadingsPerTank; ++k) {
                reading.setParam(QStringLiteral("tank"), id);
                // Each reading is 10 minutes after the matching movement slot of tank 0, with
                // volume falling by one per step.
                reading.setParam(QStringLiteral("at"), today.addSecs(-qint64(k) * 36 * 3600 + 600));
                reading.setParam(QStringLiteral("v"), 20000.0 - k);
                reading.exec();
            }
        }
        tr.commit();
        // Runs on the database after the rows are committed.
        MergeTransactionDays(database);
    }

    // From applying the filter to the table built: the best of nine, for a
    // busy machine.
    double open()
    {
        double best = 1e300;
        for (int round = 0; round < 9; ++round) {
            // A new page each round, so no round reuses an earlier page's rows.
            page = std::make_unique<TfrPageTank>(nullptr);
            page->resize(1280, 800);
            // The commit happens before the timer starts, so it stays out of the measured span.
            select->commit();
            QElapsedTimer timer;
            timer.start();
            page->Filter()->btnApplyClick();
            best = qMin(best, timer.nsecsElapsed() / 1e6);
        }
        return best;
    }
};

double openTime(int tanks)
{
    TankPage page(tanks);
    const double ms = page.open();
    // The row count shows how many rows the last page built for this tank count.
    std::printf("tank page, %d tanks: %.1f ms (%d rows)\n", tanks, ms, int(page.page->Mem().rowCount()));
    return ms;
}

}  // namespace

double TankPageGrowth()
{
    const double half = openTime(400);
    const double full = openTime(800);
    // For example, 40 ms at 400 tanks and 84 ms at 800 give 2.1.
    return full / half;
}
