/*
 * Builds a page's select text from its template by macro expansion. Select and Grouped fill a
 * TPageSelect's filter, sort and plan parts, and Text expands them all in one pass. A sort that
 * names an index first asks the engine for its plan of the select as built so far, with @plan
 * still empty. That plan is then rewritten into a clause that holds the engine to the index.
 */
#include "pages/pageselect.h"

#include "pages/navigationplan.h"
#include "platform/base/exception.h"
#include "platform/db/query.h"
#include "platform/db/sqltext.h"

#include <utility>

namespace {

const QString kPlanMacro = QStringLiteral("plan");

QString Direction(bool descending) { return descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"); }

// The terms are taken by value, so the directions go onto a copy. Example: {a, b} descending gives
// "a DESC, b DESC".
QString Terms(QStringList terms, bool descending)
{
    for (QString &term : terms) term += Direction(descending);
    return terms.join(QStringLiteral(", "));
}

}  // namespace

QString TPageSelect::Text() const
{
    QHash<QString, QString> macros = FilterMacros;
    macros.insert(QStringLiteral("sort"), OrderBy);
    // Set also when empty: a template that holds the plan's place needs a
    // value for it.
    macros.insert(kPlanMacro, Plan);
    return db::expandMacros(Template, macros);
}

TPageSelectBuilder::TPageSelectBuilder(QString sqlTemplate, TPageSorts sorts, db::DataSet::FetchMode fetch)
    : template_(std::move(sqlTemplate)), sorts_(std::move(sorts)), fetch_(fetch)
{}

QString TPageSelectBuilder::OrderBy(const QString &field, bool descending) const
{
    const auto it = sorts_.Expressions.constFind(field);
    // A field with no listed expressions sorts by its own column, quoted as an identifier.
    QStringList terms = it == sorts_.Expressions.constEnd() ? QStringList{db::quoteIdentifier(field)} : *it;
    if (!sorts_.Key.isEmpty() && !sorts_.Keyed.contains(field)) terms << sorts_.Key;
    return Terms(terms, descending);
}

QString TPageSelectBuilder::planFor(db::Transaction &tr, const TPageSelect &select, const QString &index,
                                    bool keepFilter) const
{
    // With no index the plan stays empty: @plan expands to nothing and the engine keeps its own
    // plan.
    if (index.isEmpty()) return {};
    // Without a place for it the plan would be lost without a word, and the
    // engine left to sort the whole selection.
    if (!db::macroNames(template_).contains(kPlanMacro, Qt::CaseInsensitive))
        throw Exception(QStringLiteral("The select sorts by index %1 but has no @plan:\n%2").arg(index, template_));
    // The probe is prepared from a select whose Plan is still empty, so probe.plan() reports the
    // plan the engine chose by itself.
    db::Query probe(tr, select.Text());
    return NavigationPlanClause(probe.plan(), index, keepFilter);
}

TPageSelect TPageSelectBuilder::Select(db::Transaction &tr, const QHash<QString, QString> &filterMacros,
                                       const QString &field, bool descending) const
{
    TPageSelect select{template_, filterMacros, {}, {}};
    if (field.isEmpty()) return select;
    select.OrderBy = OrderBy(field, descending);
    if (const auto keyed = sorts_.Keyed.constFind(field); keyed != sorts_.Keyed.constEnd())
        select.Plan = planFor(tr, select, descending ? keyed->IndexDesc : keyed->Index, true);
    return select;
}

db::DataSet::GroupedSelect TPageSelectBuilder::Grouped(db::Transaction &tr, const QHash<QString, QString> &filterMacros,
                                                       const QString &field, bool descending) const
{
    const auto group = sorts_.Groups.constFind(field);
    const auto terms = sorts_.Expressions.constFind(field);
    if (group == sorts_.Groups.constEnd() || terms == sorts_.Expressions.constEnd() ||
        fetch_ != db::DataSet::FetchMode::OnDemand)
        return {};
    // Within one key the lookup's value is the same: the rest of the terms order the rows.
    QStringList within = terms->mid(1);
    if (!sorts_.Key.isEmpty()) within << sorts_.Key;
    const QString &index = descending ? group->IndexDesc : group->Index;
    // Each group statement appends its condition to the filter's own @wh text, so the group reads
    // only the filtered rows.
    const QString where = filterMacros.value(QStringLiteral("wh"));
    const auto statement = [&](const QString &condition) {
        TPageSelect select{template_, filterMacros, Terms(within, descending), {}};
        select.FilterMacros.insert(QStringLiteral("wh"), where + condition);
        select.Plan = planFor(tr, select, index, false);
        return select.Text();
    };
    db::DataSet::GroupedSelect grouped;
    // rows is run with :GROUP_KEY bound to one key at a time. nullRows reads the rows whose key
    // column is null, which no key can match by equality.
    grouped.rows = statement(QStringLiteral(" and %1 = :GROUP_KEY").arg(group->Field));
    grouped.nullRows = statement(QStringLiteral(" and %1 is null").arg(group->Field));
    // The rows without a lookup row come where the select puts a NULL value.
    grouped.groups = QStringLiteral(
                         "select q.k from (%1 union all select null, null from rdb$database) q (k, v) "
                         "order by q.v%2, q.k%2")
                         .arg(group->Keys, Direction(descending));
    return grouped;
}
