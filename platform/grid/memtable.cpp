#include "platform/grid/memtable.h"

#include "platform/db/error.h"

#include <ibase.h>

namespace grid {

namespace {

// The server type a field of that kind would have, so that code reading
// field descriptions sees the same as for a select.
unsigned sqlType(FieldType type)
{
    switch (type) {
    case FieldType::String: return SQL_VARYING;
    case FieldType::Integer: return SQL_LONG;
    case FieldType::Int64: return SQL_INT64;
    case FieldType::Float: return SQL_DOUBLE;
    case FieldType::Date: return SQL_TYPE_DATE;
    case FieldType::DateTime: return SQL_TIMESTAMP;
    case FieldType::Boolean: return SQL_BOOLEAN;
    }
    return SQL_VARYING;
}

// NULL first; texts without regard to case; numbers as numbers.
int compareValues(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less) return -1;
    if (order == QPartialOrdering::Greater) return 1;
    return 0;
}

}  // namespace

MemTable::MemTable() : db::DataSet(InMemory{}) {}

void MemTable::addField(const QString &name, FieldType type)
{
    if (isOpen()) throw db::Error(QStringLiteral("Fields of a memory table are added while it is closed"));
    db::Fields fields = this->fields();
    if (db::Record(std::make_shared<const db::Fields>(fields)).contains(name))
        throw db::Error(QStringLiteral("Memory table has field '%1' already").arg(name));
    db::Field f;
    f.name = name;
    f.type = sqlType(type);
    fields << f;
    setMemoryFields(std::make_shared<const db::Fields>(fields));
}

void MemTable::clearFields()
{
    if (isOpen()) throw db::Error(QStringLiteral("Fields of a memory table are removed while it is closed"));
    setMemoryFields(std::make_shared<const db::Fields>());
}

void MemTable::emptyTable()
{
    // Reopening an in-memory set makes it empty and tells every view.
    open();
}

void MemTable::sort(const QVector<SortKey> &keys)
{
    QVector<QPair<int, bool>> columns;  // field index, descending
    const db::Record probe(std::make_shared<const db::Fields>(fields()));
    for (const SortKey &k : keys) columns.append({probe.indexOfOrThrow(k.field), k.order == Qt::DescendingOrder});
    sortRows([&](const db::Record &a, const db::Record &b) {
        for (const auto &[index, descending] : columns) {
            const int c = compareValues(a.value(index), b.value(index));
            if (c != 0) return descending ? c > 0 : c < 0;
        }
        return false;
    });
}

}  // namespace grid
