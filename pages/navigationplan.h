#pragma once

#include <QString>

// A plan clause that reads a select's journal (alias t) through `index`
// in the select's order, made from the engine's own plan of the select
// (as db::Query::plan gives it): its sorts taken out, the journal read
// through `index` alone, or with `keepFilter` through `index` beside the
// indexes the engine chose for the filter's conditions; the other streams
// as the engine reads them. Empty when the engine reads the journal so
// already (without sorting), or the plan is not one it can rewrite: more
// than one plan (subqueries), or no journal in it.
QString NavigationPlanClause(const QString &enginePlan, const QString &index, bool keepFilter);
