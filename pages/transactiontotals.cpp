/*
 * Sums card transactions over a period by splitting it into parts. The whole days are read from
 * the per-day totals, and the partial first and last days from the transactions. The parts are
 * joined with union all and summed again in one query.
 */
#include "pages/transactiontotals.h"

#include "platform/db/query.h"

#include <QStringList>

namespace {

QDateTime Midnight(const QDate &day) { return QDateTime(day, QTime(0, 0)); }

}  // namespace

TTransactionTotals ReadTransactionTotals(db::Transaction &tr, const QDateTime &from, const QDateTime &to)
{
    // The whole days are [firstDay, endDay); an invalid bound is open.
    const QDate firstDay = !from.isValid()              ? QDate()
                           : from.time() == QTime(0, 0) ? from.date()
                                                        : from.date().addDays(1);
    // endDay is the day of the moment just after `to`. An end at E 23:59:59.999 gives E+1, so all
    // of E counts as a whole day; an end at E 18:00 gives E, leaving E's morning to the
    // transactions.
    const QDateTime afterTo = to.isValid() ? to.addMSecs(1) : QDateTime();
    const QDate endDay = afterTo.isValid() ? afterTo.date() : QDate();

    QStringList parts;
    QVariantHash params;
    const auto transactions = [&](const QString &condition) {
        parts << QStringLiteral(R"(select count(*), sum(t."Volume"), sum(t."Money") from "CardTransaction" t where %1)")
                     .arg(condition);
    };
    // Example: D 08:00 to D 18:00 gives firstDay D+1 and endDay D, so the period is read from the
    // transactions alone.
    if (firstDay.isValid() && endDay.isValid() && firstDay >= endDay) {
        // No whole day: the period lies within a day or two.
        transactions(QStringLiteral(R"(t."Date" >= :pFrom and t."Date" <= :pTo)"));
        params = {{QStringLiteral("pFrom"), from}, {QStringLiteral("pTo"), to}};
    } else {
        QString days = QStringLiteral("1 = 1");
        if (firstDay.isValid()) {
            days += QStringLiteral(R"( and d."Day" >= :dFirst)");
            params[QStringLiteral("dFirst")] = firstDay;
        }
        if (endDay.isValid()) {
            days += QStringLiteral(R"( and d."Day" < :dEnd)");
            params[QStringLiteral("dEnd")] = endDay;
        }
        parts << QStringLiteral(
                     R"(select sum(d."Cnt"), sum(d."Volume"), sum(d."Money") from "CardTransactionDay" d where %1)")
                     .arg(days);
        // This is the head of the first day, from `from` up to firstDay's midnight. The bound is
        // half-open so it does not overlap the day totals, which start at that midnight.
        if (from.isValid() && from != Midnight(firstDay)) {
            transactions(QStringLiteral(R"(t."Date" >= :hFrom and t."Date" < :hTo)"));
            params[QStringLiteral("hFrom")] = from;
            params[QStringLiteral("hTo")] = Midnight(firstDay);
        }
        // This is the tail of the last day, from endDay's midnight through `to`, which is
        // included.
        if (to.isValid() && afterTo != Midnight(endDay)) {
            transactions(QStringLiteral(R"(t."Date" >= :tFrom and t."Date" <= :tTo)"));
            params[QStringLiteral("tFrom")] = Midnight(endDay);
            params[QStringLiteral("tTo")] = to;
        }
    }
    db::Query q(tr, QStringLiteral("select sum(q.n), sum(q.v), sum(q.m) from (\n%1\n) q (n, v, m)")
                        .arg(parts.join(QStringLiteral("\nunion all\n"))));
    for (auto it = params.cbegin(); it != params.cend(); ++it) q.setParam(it.key(), it.value());
    q.exec();
    TTransactionTotals totals;
    // The outer query's sums have no group by, so the engine returns one row even when no part
    // matched.
    if (q.hasRow()) {
        totals.Count = q.value(0).toLongLong();
        totals.Volume = q.value(1).toDouble();
        totals.Money = q.value(2).toDouble();
    }
    return totals;
}
