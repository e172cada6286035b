#include "pages/navigationplan.h"

#include "platform/db/sqltext.h"

#include <QRegularExpression>

QString NavigationPlanClause(const QString &enginePlan, const QString &index, bool keepFilter)
{
    if (index.isEmpty()) return {};
    QString plan = enginePlan.trimmed();
    // Only the engine's own choice of one select without subqueries is
    // rewritten, and only when it sorts, or when beside the index it would
    // first gather the key's rows from another one (the key's own foreign
    // key index, say), which costs a pass over the whole key at every open.
    if (plan.count(QLatin1String("PLAN")) != 1) return {};
    const QRegularExpression asWanted(
        QStringLiteral(R"(\bT ORDER %1\b%2)")
            .arg(QRegularExpression::escape(index), keepFilter ? QString() : QStringLiteral("(?! INDEX)")));
    if (!plan.contains(QLatin1String("SORT")) && plan.contains(asWanted)) return {};
    // Out of the sort, the journal read through the index in the sort's order.
    for (qsizetype at = plan.indexOf(QLatin1String("SORT (")); at >= 0; at = plan.indexOf(QLatin1String("SORT ("))) {
        int depth = 0;
        qsizetype end = at + 5;
        for (; end < plan.size(); ++end) {
            if (plan[end] == u'(')
                ++depth;
            else if (plan[end] == u')' && --depth == 0)
                break;
        }
        if (end >= plan.size()) return {};
        plan.remove(end, 1);
        plan.remove(at, 6);
    }
    static const QRegularExpression journal(
        QStringLiteral(R"(\bT (?:ORDER \S+(?: (INDEX \([^)]*\)))?|(INDEX \([^)]*\))|NATURAL))"));
    if (!plan.contains(journal)) return {};
    // The filter's indexes narrow the walk to the rows they find: without
    // them a narrow period walks the index through rows it never shows.
    QString rewritten;
    qsizetype from = 0;
    for (auto it = journal.globalMatch(plan); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString filter = m.captured(1) + m.captured(2);
        rewritten += plan.mid(from, m.capturedStart() - from) + QStringLiteral("T ORDER @NAV@");
        if (keepFilter && !filter.isEmpty()) rewritten += u' ' + filter;
        from = m.capturedEnd();
    }
    plan = rewritten + plan.mid(from);
    // The engine writes names as they are stored; the statement needs them quoted.
    static const QRegularExpression indexes(QStringLiteral(R"(INDEX \(([^)]*)\))"));
    QString quoted;
    qsizetype last = 0;
    for (auto it = indexes.globalMatch(plan); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QStringList names = m.captured(1).split(QLatin1Char(','));
        for (QString &name : names) name = db::quoteIdentifier(name.trimmed());
        quoted += plan.mid(last, m.capturedStart() - last) + QStringLiteral("INDEX (") +
                  names.join(QStringLiteral(", ")) + u')';
        last = m.capturedEnd();
    }
    quoted += plan.mid(last);
    quoted.replace(QStringLiteral("@NAV@"), db::quoteIdentifier(index));
    return quoted;
}
