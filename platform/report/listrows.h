#pragma once

#include "platform/report/rowsource.h"

#include <QVariantList>

#include <vector>

namespace report {

// Rows held in a plain list: small fixed data sets a program builds
// itself (and test fixtures).
class ListRows : public RowSource {
public:
    ListRows(QStringList fields, std::vector<QVariantList> rows) : fields_(std::move(fields)), rows_(std::move(rows)) {}

    QStringList fields() const override { return fields_; }
    void rewind() override { row_ = -1; }
    bool next() override { return ++row_ < qint64(rows_.size()) || (row_ = qint64(rows_.size()), false); }
    QVariant value(const QString &field) const override
    {
        const qsizetype i = fields_.indexOf(field);
        return row_ >= 0 && row_ < qint64(rows_.size()) && i >= 0 ? rows_[row_].value(i) : QVariant();
    }
    qint64 sizeHint() const override { return qint64(rows_.size()); }
    bool selectCurrent() override
    {
        row_ = current_;
        return row_ >= 0 && row_ < qint64(rows_.size());
    }
    // The row that counts as the owner's current one.
    void setCurrent(qint64 row) { current_ = row; }

private:
    QStringList fields_;
    std::vector<QVariantList> rows_;
    qint64 row_ = -1;
    qint64 current_ = 0;
};

}  // namespace report
