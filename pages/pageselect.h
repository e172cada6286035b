#pragma once

#include "platform/db/dataset.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace db {
class Transaction;
}

// A sorting field led by a small lookup table's value (stations, fuels,
// cards, organizations): its sort expressions are that value, then the
// journal's column holding the lookup's key, then what orders the rows of
// one key (its index on the key and those terms, then the sort key, serves
// both directions). A journal read on demand then walks the lookup's keys
// in order and reads each key's rows through that index as the grid
// scrolls, instead of sorting the whole selection.
struct TPageSortGroup {
    QString Keys;   // select of the lookup's key and the sorted value, e.g. select "AzsId", upper("Name") from "Azs"
    QString Field;  // the journal's column holding the key, e.g. t."AzsId"
    // The journal's indexes on the key and the terms that follow it,
    // ascending and descending: the engine is held to them when it would
    // rather sort a period's rows (as it may while the index statistics are
    // those of an empty table).
    QString Index, IndexDesc;
};

// A sorting field whose one sort expression orders equal values by the key
// itself, as the index it names does (an index takes one expression, so a
// text column's holds the text and the key together): the sort key is not
// added after it, and the engine is held to the index, ascending or
// descending, when it would rather sort the selection.
struct TPageKeyedSort {
    QString Index, IndexDesc;
};

// How a page's rows are sorted.
struct TPageSorts {
    // Per sorting field, what it sorts by (each term in the title's
    // direction; a field not listed sorts by its own column), then Key, so
    // that equal values keep one order from read to read.
    QHash<QString, QStringList> Expressions;
    QString Key;
    QHash<QString, TPageSortGroup> Groups;
    QHash<QString, TPageKeyedSort> Keyed;
};

// One read of a page as its parts; Text() puts them into the template in
// one place. The template's macros: the filter's (@wh and the others its
// fields name), @plan where the where clause ends (for a page whose sorts
// name indexes) and @sort in the order clause.
struct TPageSelect {
    QString Template;
    QHash<QString, QString> FilterMacros;
    QString OrderBy;  // @sort: the terms, each with its direction
    QString Plan;     // @plan: a plan clause, or empty when the engine's own is kept
    QString Text() const;
};

// The page's selects built from its template and sorts, without a widget:
// the order of a sorting field, the select, and the group walk of a lookup
// sort. The plans that hold the engine to a sort's index are made from the
// engine's own plan of the select, asked through the given transaction.
class TPageSelectBuilder {
public:
    TPageSelectBuilder(QString sqlTemplate, TPageSorts sorts, db::DataSet::FetchMode fetch);

    // The text for @sort: the field's sort expressions (or the field
    // itself), then the sort key unless the field's index holds the key,
    // each term in the direction.
    QString OrderBy(const QString &field, bool descending) const;
    // The page's select sorted by field (empty: the template as it is,
    // @sort empty). A keyed sort gets the plan that reads the journal
    // through its index beside the filter's indexes.
    TPageSelect Select(db::Transaction &tr, const QHash<QString, QString> &filterMacros, const QString &field,
                       bool descending) const;
    // The group walk for a sort by a lookup's value on a page read on
    // demand; empty for other sorts and pages.
    db::DataSet::GroupedSelect Grouped(db::Transaction &tr, const QHash<QString, QString> &filterMacros,
                                       const QString &field, bool descending) const;

private:
    // The plan clause for select that reads the journal through index in
    // order; empty when the engine does so already or cannot be held to it.
    QString planFor(db::Transaction &tr, const TPageSelect &select, const QString &index, bool keepFilter) const;

    QString template_;
    TPageSorts sorts_;
    db::DataSet::FetchMode fetch_;
};
