#pragma once

#include "platform/db/dataset.h"

#include <QString>
#include <QVariant>

namespace grid {

enum class FieldType { String, Integer, Int64, Float, Date, DateTime, Boolean };

// A table of rows kept in memory, for pages and reports that build their
// own rows: named, typed fields, the data set's editing (append, edit,
// post, remove, locate) without any database, and sorting. Grids, models
// and data-aware editors sit on it as on any data set.
//
//   grid::MemTable mem;
//   mem.addField("Name", grid::FieldType::String);
//   mem.addField("Volume", grid::FieldType::Float);
//   mem.open();
//   mem.append(); mem.setValue("Name", "A-95"); mem.post();
class MemTable : public db::DataSet {
public:
    MemTable();

    // Fields are added while the table is closed.
    void addField(const QString &name, FieldType type);
    void clearFields();

    // Deletes every row (the table stays open).
    void emptyTable();

    // Orders the rows by the fields, each ascending or descending; NULL
    // before any value, texts without regard to case; rows that compare
    // equal keep their order.
    struct SortKey {
        QString field;
        Qt::SortOrder order = Qt::AscendingOrder;
    };
    void sort(const QVector<SortKey> &keys);
    void sort(const QString &field, Qt::SortOrder order = Qt::AscendingOrder) { sort({{field, order}}); }
};

}  // namespace grid
