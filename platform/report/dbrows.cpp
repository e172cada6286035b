/*
 * Adapts a data set and a query to RowSource, so the report reads either by field name row after
 * row. DataSetRows walks the data set with its own index, which starts at -1 before the first
 * next(). QueryRows reads the query's cursor directly.
 */
#include "platform/report/dbrows.h"

#include "platform/db/dataset.h"
#include "platform/db/query.h"

namespace report {

namespace {

QStringList namesOf(const db::Fields &fields)
{
    QStringList names;
    for (const db::Field &f : fields) names << f.name;
    return names;
}

}  // namespace

QStringList DataSetRows::fields() const { return ds_.isOpen() ? namesOf(ds_.fields()) : QStringList(); }

bool DataSetRows::next()
{
    // On a closed data set, or at the last row, it returns false and leaves the index where it
    // was.
    if (!ds_.isOpen() || row_ + 1 >= ds_.rowCount()) return false;
    ++row_;
    return true;
}

QVariant DataSetRows::value(const QString &field) const
{
    // Before the first next(), or once the data set has shrunk below the index, every field reads
    // as an invalid QVariant.
    if (row_ < 0 || row_ >= ds_.rowCount()) return {};
    const db::Record &r = ds_.row(row_);
    const int i = r.indexOf(field);
    return i >= 0 ? r.value(i) : QVariant();
}

qint64 DataSetRows::sizeHint() const { return ds_.isOpen() ? ds_.rowCount() : 0; }

bool DataSetRows::selectCurrent()
{
    // A closed data set, or one with no current row, gives -1 and false.
    row_ = ds_.isOpen() ? ds_.currentRow() : -1;
    return row_ >= 0;
}

QStringList QueryRows::fields() const { return namesOf(q_.fields()); }

void QueryRows::rewind()
{
    q_.close();
    q_.open();
}

bool QueryRows::next()
{
    // The first read of a closed query runs it.
    if (!q_.isOpen()) rewind();
    return q_.next();
}

QVariant QueryRows::value(const QString &field) const
{
    const db::Record &r = q_.record();
    const int i = r.indexOf(field);
    return i >= 0 ? r.value(i) : QVariant();
}

}  // namespace report
