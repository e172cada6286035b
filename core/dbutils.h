#pragma once

#include "core/filtervalue.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QString>
#include <QVariant>
#include <QVariantHash>

namespace db {
class DataSet;
class Query;
class Transaction;
}  // namespace db

// The entry chosen in a drop-down list filled with AddAll (see
// core/widgets/listfillers.h): Chosen is false for no entry or "-все-"; Key
// is the entry's key, 0 when it has none.
struct TListEntry {
    bool Chosen = false;
    int Key = 0;
    QString Text;
};

// Where conditions on what the operator typed or chose, for the filter, page
// and report statements, built one call at a time. Operator text never becomes statement text: each
// condition is written with a parameter placeholder and its value is bound.
// Text() is the conditions, each preceded by " and ", ready to stand in a
// macro after a where clause ("where 1=1 @wh"); Params() are the values to
// bind. Builders whose texts go into one statement need distinct prefixes.
class TSqlConditions {
public:
    explicit TSqlConditions(QString prefix = QStringLiteral("flt"));

    // upper(FieldExpr) like the trimmed, upper-cased text, without added
    // wildcards (the text's own "%" and "_" act as such). Blank text adds
    // nothing. FieldExpr is SQL the program writes, never operator input.
    bool AddLike(const QString &fieldExpr, const QString &text);
    // FieldExpr = value.
    void AddEquals(const QString &fieldExpr, const QVariant &value);
    // The entry chosen in a list filled with AddAll: nothing for "-все-",
    // the entry's key when it is 1 or more, else its text, always bound.
    bool AddListEntry(const QString &fieldExpr, const TListEntry &entry);
    // FieldExpr >= From and/or FieldExpr <= To.
    void AddPeriod(const QString &fieldExpr, bool useFrom, const QDateTime &from, bool useTo, const QDateTime &to);
    // A filter condition on the SQL its page maps the field to.
    void Add(const TFilterCondition &condition, const TFilterField &field);

    const QString &Text() const { return text_; }
    const QVariantHash &Params() const { return params_; }
    bool IsEmpty() const { return text_.isEmpty(); }
    void Clear();

    // Binds the values into a statement that holds Text().
    void Bind(db::Query &query) const;
    void Bind(db::DataSet &dataSet) const;

private:
    // A condition the program itself writes, with no operator input in it.
    void AddSql(const QString &condition);
    QString bind(const QVariant &value);

    QString prefix_;
    QString text_;
    QVariantHash params_;
};

// A whole filter value written for one select (what BuildFilterMacros makes
// of it): the texts of the select's macros by name (for db::expandMacros) and
// the values they bind.
struct TFilterMacros {
    QHash<QString, QString> Macros;
    QVariantHash Params;
    void Bind(db::DataSet &dataSet) const;
    void Bind(db::Query &query) const;
};

// Writes every condition of Filter on the SQL Mapping gives its field, into
// the macros the mapping names (each one present, empty when no condition
// falls to it), the parameters named Prefix, macro name, "_" and a count.
// A field the mapping lacks is an error: a select that cannot take a
// condition must not quietly ignore it.
TFilterMacros BuildFilterMacros(const TFilterValue &filter, const TFilterMapping &mapping,
                                const QString &prefix = QStringLiteral("f"));
