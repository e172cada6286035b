#pragma once

#include "platform/db/dataset.h"

#include <QString>
#include <QStringList>

// What a data set reads and writes of one table: the select and the
// refresh of one row, the write statements (none for a read-only table),
// the key and the generator a new row's key comes from, and the fields a
// post refuses empty (record dialogs gate Save on them). Pages, the
// settings window's tables and the table views all describe their tables
// with it.
struct TTableStatements {
    // The table a row is of: with the key field's value it names the row
    // the operator asked to delete when the database refuses the delete
    // (core/deleterefusal.h). A table with a delete statement needs it.
    QString Table;
    QString SelectSql, RefreshSql;
    QString InsertSql, UpdateSql, DeleteSql;
    QString KeyField, Generator;
    // When the generator gives the key: at the post, or already when the
    // row is started (a dialog that shows the new key).
    db::DataSet::KeyMoment KeyMoment = db::DataSet::KeyMoment::OnPost;
    QStringList RequiredFields;

    // Gives the data set every statement, its key and its required fields.
    void ApplyTo(db::DataSet &ds) const;
};
