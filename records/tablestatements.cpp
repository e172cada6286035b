#include "records/tablestatements.h"

#include "platform/base/exception.h"

void TTableStatements::ApplyTo(db::DataSet &ds) const
{
    // A refused delete is told by the row asked for, which only the table
    // and its key name.
    if (!DeleteSql.isEmpty() && (Table.isEmpty() || KeyField.isEmpty()))
        throw Exception(QStringLiteral("A delete statement without its table and key: %1").arg(DeleteSql));
    ds.setSelectSql(SelectSql);
    ds.setRefreshSql(RefreshSql);
    ds.setInsertSql(InsertSql);
    ds.setUpdateSql(UpdateSql);
    ds.setDeleteSql(DeleteSql);
    if (!Generator.isEmpty())
        ds.setGenerator(Generator, KeyField, KeyMoment);
    else if (!KeyField.isEmpty())
        ds.setKeyField(KeyField);
    for (const QString &field : RequiredFields) ds.setRequired(field);
}
