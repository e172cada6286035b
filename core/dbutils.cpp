/*
 * Builds where-clause fragments in which operator values travel only as bound parameters. Each Add
 * call appends " and <expr> <op> :<name>" to the text and stores the value under a name made of
 * the builder's prefix and a running count. BuildFilterMacros sorts a filter value's conditions
 * into the macros their mapped fields name, with one builder per macro. It then merges every text
 * and parameter into one TFilterMacros, which a query or dataset binds.
 */
#include "core/dbutils.h"

#include "platform/base/exception.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/db/sqltext.h"

#include <map>

TSqlConditions::TSqlConditions(QString prefix) : prefix_(std::move(prefix)) {}

QString TSqlConditions::bind(const QVariant &value)
{
    // Names count from 1 by the values already held: with prefix "flt" the first value is flt1 and
    // the second flt2. Clear empties params_, so counting starts over.
    const QString name = prefix_ + QString::number(params_.size() + 1);
    params_.insert(name, value);
    // The returned placeholder is the name after a colon, e.g. ":flt1", as it must appear in the
    // statement text.
    return u':' + name;
}

bool TSqlConditions::AddLike(const QString &fieldExpr, const QString &text)
{
    const QString t = text.trimmed().toUpper();
    // Text that is blank after trimming writes no condition and returns false, so the caller can
    // tell that nothing was added.
    if (t.isEmpty()) return false;
    // The parameter would take the column's length, and a longer text
    // would fail the whole statement instead of matching nothing.
    text_ += QStringLiteral(" and upper(%1) like cast(%2 as varchar(8191))").arg(fieldExpr, bind(t));
    return true;
}

void TSqlConditions::AddEquals(const QString &fieldExpr, const QVariant &value)
{
    text_ += QStringLiteral(" and %1 = %2").arg(fieldExpr, bind(value));
}

bool TSqlConditions::AddListEntry(const QString &fieldExpr, const TListEntry &entry)
{
    if (!entry.Chosen) return false;
    // A key of 0 or below means the entry has none, so the entry's text is compared instead.
    AddEquals(fieldExpr, entry.Key >= 1 ? QVariant(entry.Key) : QVariant(entry.Text));
    return true;
}

void TSqlConditions::AddPeriod(const QString &fieldExpr, bool useFrom, const QDateTime &from, bool useTo,
                               const QDateTime &to)
{
    if (useFrom) text_ += QStringLiteral(" and %1 >= %2").arg(fieldExpr, bind(from));
    if (useTo) text_ += QStringLiteral(" and %1 <= %2").arg(fieldExpr, bind(to));
}

void TSqlConditions::AddSql(const QString &condition) { text_ += QStringLiteral(" and ") + condition; }

void TSqlConditions::Add(const TFilterCondition &condition, const TFilterField &field)
{
    // QList::value gives a null QVariant for a missing index, so a condition with fewer values
    // reads as an open bound below.
    const QVariant first = condition.Values.value(0);
    const QVariant second = condition.Values.value(1);
    switch (condition.Op) {
    case TFilterOp::Like: AddLike(field.Expr, first.toString()); return;
    case TFilterOp::Equals:
        if (field.Condition.isEmpty()) {
            AddEquals(field.Expr, first);
        } else {
            // The mapping's own text: its one "?" takes the bound value.
            QString text = field.Condition;
            // Only the first "?" is replaced, with the placeholder of the value bound here.
            text.replace(text.indexOf(u'?'), 1, bind(first));
            AddSql(text);
        }
        return;
    case TFilterOp::Period:
        // A null value leaves that side of the period open. When both are null, nothing is added.
        AddPeriod(field.Expr, !first.isNull(), first.toDateTime(), !second.isNull(), second.toDateTime());
        return;
    case TFilterOp::DayPeriod:
        // Whole days: from the first day's start to before the day after the last.
        if (!first.isNull())
            text_ += QStringLiteral(" and %1 >= %2").arg(field.Expr, bind(QDateTime(first.toDate(), QTime(0, 0))));
        // Example: a last day of the 5th binds midnight of the 6th with "<", so every time on the
        // 5th still matches.
        if (!second.isNull())
            text_ += QStringLiteral(" and %1 < %2")
                         .arg(field.Expr, bind(QDateTime(second.toDate().addDays(1), QTime(0, 0))));
        return;
    }
}

void TSqlConditions::Clear()
{
    text_.clear();
    params_.clear();
}

void TSqlConditions::Bind(db::Query &query) const
{
    // Every held value is bound. The statement must contain Text(), because each name here has its
    // placeholder there.
    for (auto it = params_.begin(); it != params_.end(); ++it) query.setParam(it.key(), it.value());
}

void TSqlConditions::Bind(db::DataSet &dataSet) const
{
    for (auto it = params_.begin(); it != params_.end(); ++it) dataSet.setParam(it.key(), it.value());
}

void TFilterMacros::Bind(db::DataSet &dataSet) const
{
    for (auto it = Params.begin(); it != Params.end(); ++it) dataSet.setParam(it.key(), it.value());
}

void TFilterMacros::Bind(db::Query &query) const
{
    for (auto it = Params.begin(); it != Params.end(); ++it) query.setParam(it.key(), it.value());
}

TFilterMacros BuildFilterMacros(const TFilterValue &filter, const TFilterMapping &mapping, const QString &prefix)
{
    std::map<QString, TSqlConditions> macros;
    // Every macro the mapping names gets a builder before any condition, so each appears in the
    // result even when empty. try_emplace keeps the first builder when fields share a macro. With
    // prefix "f" and macro "wh", the parameters are fwh_1, fwh_2 and so on.
    for (const TFilterField &field : mapping) macros.try_emplace(field.Macro, prefix + field.Macro + u'_');
    for (const TFilterCondition &condition : filter.Conditions()) {
        const auto it = mapping.constFind(condition.Field);
        if (it == mapping.constEnd())
            throw Exception(QStringLiteral("The select has no field for the condition on %1").arg(condition.Field));
        // at() finds the builder, because every macro of the mapping was emplaced above.
        macros.at(it->Macro).Add(condition, *it);
    }
    TFilterMacros sql;
    // Each macro's parameter names carry that macro's own prefix, and all of them are merged into
    // one hash.
    for (const auto &[name, m] : macros) {
        sql.Macros.insert(name, m.Text());
        sql.Params.insert(m.Params());
    }
    return sql;
}
