#pragma once

#include "platform/report/rowsource.h"

namespace db {
class DataSet;
class Query;
}  // namespace db

namespace report {

// The rows of a data set held in memory, a memory table among them. The
// report reads them with a cursor of its own, so the data set's current row
// (what a grid shows) does not move; "the current row" is the data set's.
class DataSetRows : public RowSource {
public:
    explicit DataSetRows(const db::DataSet &dataSet) : ds_(dataSet) {}
    QStringList fields() const override;
    void rewind() override { row_ = -1; }
    bool next() override;
    QVariant value(const QString &field) const override;
    qint64 sizeHint() const override;
    bool selectCurrent() override;

private:
    const db::DataSet &ds_;
    int row_ = -1;
};

// A select read straight from its cursor: rows are never all in memory.
// Rewinding runs the statement again.
class QueryRows : public RowSource {
public:
    explicit QueryRows(db::Query &query) : q_(query) {}
    QStringList fields() const override;
    void rewind() override;
    bool next() override;
    QVariant value(const QString &field) const override;

private:
    db::Query &q_;
};

}  // namespace report
