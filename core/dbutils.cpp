#include "core/dbutils.h"

#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/db/sqltext.h"

TSqlFilter::TSqlFilter(QString prefix) : prefix_(std::move(prefix)) {}

QString TSqlFilter::bind(const QVariant &value)
{
    const QString name = prefix_ + QString::number(params_.size() + 1);
    params_.insert(name, value);
    return u':' + name;
}

bool TSqlFilter::AddLike(const QString &fieldExpr, const QString &text)
{
    const QString t = text.trimmed().toUpper();
    if (t.isEmpty())
        return false;
    // The parameter would take the column's length, and a longer text
    // would fail the whole statement instead of matching nothing.
    text_ += QStringLiteral(" and upper(%1) like cast(%2 as varchar(8191))").arg(fieldExpr, bind(t));
    return true;
}

void TSqlFilter::AddEquals(const QString &fieldExpr, const QVariant &value)
{
    text_ += QStringLiteral(" and %1 = %2").arg(fieldExpr, bind(value));
}

bool TSqlFilter::AddListEntry(const QString &fieldExpr, const TListEntry &entry)
{
    if (!entry.Chosen)
        return false;
    AddEquals(fieldExpr, entry.Key >= 1 ? QVariant(entry.Key) : QVariant(entry.Text));
    return true;
}

void TSqlFilter::AddPeriod(const QString &fieldExpr, bool useFrom, const QDateTime &from, bool useTo,
                           const QDateTime &to)
{
    if (useFrom)
        text_ += QStringLiteral(" and %1 >= %2").arg(fieldExpr, bind(from));
    if (useTo)
        text_ += QStringLiteral(" and %1 <= %2").arg(fieldExpr, bind(to));
}

void TSqlFilter::AddSql(const QString &condition)
{
    text_ += QStringLiteral(" and ") + condition;
}

void TSqlFilter::Clear()
{
    text_.clear();
    params_.clear();
}

void TSqlFilter::Bind(db::Query &query) const
{
    for (auto it = params_.begin(); it != params_.end(); ++it)
        query.setParam(it.key(), it.value());
}

void TSqlFilter::Bind(db::DataSet &dataSet) const
{
    for (auto it = params_.begin(); it != params_.end(); ++it)
        dataSet.setParam(it.key(), it.value());
}
