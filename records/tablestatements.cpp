#include "records/tablestatements.h"

void TTableStatements::ApplyTo(db::DataSet &ds) const
{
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
