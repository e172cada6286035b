/*
 * Compares the card journal's per-day figures with the stored day totals, and reads a few facts
 * about the totals table. byDay reduces each side to a map from day to count, volume and money in
 * kopecks, and drops days whose figures are all zero, so a day missing on one side equals a day
 * that sums to zero on the other. Differences walks the union of days and then compares the sums
 * over all days. MakeEarlierBuild strips the day-total objects and the sort indexes with one
 * script.
 */
#include "tests/support/daytotals.h"

#include "platform/db/query.h"
#include "platform/db/script.h"
#include "platform/db/transaction.h"

#include <QDate>
#include <QMap>

#include <cmath>

namespace daytotals {

namespace {

// Volume sums are floating point: the order of adding may move the last bits.
constexpr double kVolumeTolerance = 1e-6;

// Money is held as whole kopecks (the sum times 100, cast to bigint), so it compares exactly; only
// the volume needs a tolerance.
struct Figures {
    qint64 count = 0;
    double volume = 0;
    qint64 kopecks = 0;

    bool isZero() const { return count == 0 && kopecks == 0 && std::abs(volume) < kVolumeTolerance; }
    bool operator==(const Figures &o) const
    {
        return count == o.count && kopecks == o.kopecks && std::abs(volume - o.volume) < kVolumeTolerance;
    }
    QString text() const { return QStringLiteral("%1 / %2 / %3").arg(count).arg(volume, 0, 'f', 6).arg(kopecks); }
};

// Column 0 must be the day, and columns 1 to 3 the count, the volume and the money in kopecks;
// both queries group by the day, so each day comes once.
QMap<QDate, Figures> byDay(db::Transaction &tr, const QString &sql)
{
    QMap<QDate, Figures> result;
    db::Query q(tr, sql);
    q.open();
    while (q.next()) {
        const Figures f{q.value(1).toLongLong(), q.value(2).toDouble(), q.value(3).toLongLong()};
        if (!f.isZero()) result.insert(q.value(0).toDate(), f);
    }
    return result;
}

}  // namespace

QStringList Differences(db::Database &database)
{
    db::Transaction tr(database, db::TransactionParams::readOnlySnapshot());
    const QMap<QDate, Figures> journal = byDay(tr, QStringLiteral(R"(
        select cast("Date" as date), count(*), sum(coalesce("Volume", 0)),
               cast(sum(coalesce("Money", 0)) * 100 as bigint)
          from "CardTransaction" group by 1)"));
    const QMap<QDate, Figures> totals = byDay(tr, QStringLiteral(R"(
        select "Day", sum("Cnt"), sum("Volume"), cast(sum("Money") * 100 as bigint)
          from "CardTransactionDay" group by 1)"));
    QStringList differences;
    // The keys of both maps are sorted and deduplicated. A day found in only one map is compared
    // against a default Figures, which is all zero.
    QList<QDate> days = journal.keys() + totals.keys();
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    Figures journalAll, totalsAll;
    for (const QDate &day : days) {
        const Figures j = journal.value(day), t = totals.value(day);
        if (!(j == t))
            differences
                << QStringLiteral("%1: journal %2, totals %3").arg(day.toString(Qt::ISODate), j.text(), t.text());
        // The sums add every day, whether it matched or not, so the last line compares the journal
        // and the totals table as wholes.
        journalAll = {journalAll.count + j.count, journalAll.volume + j.volume, journalAll.kopecks + j.kopecks};
        totalsAll = {totalsAll.count + t.count, totalsAll.volume + t.volume, totalsAll.kopecks + t.kopecks};
    }
    if (!(journalAll == totalsAll))
        differences << QStringLiteral("all days: journal %1, totals %2").arg(journalAll.text(), totalsAll.text());
    return differences;
}

int Rows(db::Database &database)
{
    db::Transaction tr(database, db::TransactionParams::readOnlySnapshot());
    db::Query q(tr, QStringLiteral(R"(select count(*) from "CardTransactionDay")"));
    q.exec();
    return q.value(0).toInt();
}

int MostRowsOfADay(db::Database &database)
{
    db::Transaction tr(database, db::TransactionParams::readOnlySnapshot());
    // coalesce gives 0 for an empty table, because max over no groups is null.
    db::Query q(tr, QStringLiteral(R"(select coalesce(max(n), 0) from
        (select count(*) as n from "CardTransactionDay" group by "Day"))"));
    q.exec();
    return q.value(0).toInt();
}

void MakeEarlierBuild(db::Database &database)
{
    db::runScript(database, QStringLiteral(R"(
        drop trigger "CardTransaction_Day";
        drop procedure "CardTransactionDay_Merge";
        drop table "CardTransactionDay";
        drop index "IX_CardTransaction_DateId";
        drop index "IX_CardTransaction_DateIdDesc";
        create index "IX_CardTransaction_Date" on "CardTransaction" ("Date");
        drop index "IX_FuelSale_ClientId";
        drop index "IX_FuelSale_ClientIdDesc";
        drop index "IX_FuelIncome_DocId";
        drop index "IX_FuelIncome_DocIdDesc";
        drop index "IX_FuelIncome_SupplierId";
        drop index "IX_FuelIncome_SupplierIdDesc";
        alter table "Terminal" drop "CutLists";)"));
}

}  // namespace daytotals
