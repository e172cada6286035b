#pragma once

#include "platform/db/error.h"
#include "platform/db/record.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include <vector>

namespace db {

class Transaction;

// Rows of a select held in memory, with the statements that write them
// back. Grids and record dialogs sit on it.
//
// The select runs in the read transaction; insert, update, delete and
// refresh run in the update transaction (the read one unless set). In the
// modifying statements a parameter :Name takes the field Name of the row
// being written, :OLD_Name the value the field had when the row was read
// (NULL for a new row), :NEW_Name the same as :Name; any other name takes
// the value given by setParam(). Names match without regard to case.
//
// States: Inactive (closed), Browse, Edit (current row being changed),
// Insert (a new row being filled). post() writes the row and returns to
// Browse; cancel() drops the changes.
class DataSet {
public:
    enum class State { Inactive, Browse, Edit, Insert };
    // When the generator supplies the key of a new row.
    enum class KeyMoment { OnPost, OnInsert };

    explicit DataSet(Transaction &readTr);
    ~DataSet();
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    Transaction &readTransaction() const { return *readTr_; }
    Transaction &updateTransaction() const { return updateTr_ ? *updateTr_ : *readTr_; }
    void setUpdateTransaction(Transaction *tr) { updateTr_ = tr; }
    // Commit the update transaction (retaining) after every post and delete.
    void setAutoCommit(bool on) { autoCommit_ = on; }

    void setSelectSql(const QString &sql) { selectSql_ = sql; }
    void setInsertSql(const QString &sql) { insertSql_ = sql; }
    void setUpdateSql(const QString &sql) { updateSql_ = sql; }
    void setDeleteSql(const QString &sql) { deleteSql_ = sql; }
    void setRefreshSql(const QString &sql) { refreshSql_ = sql; }
    const QString &selectSql() const { return selectSql_; }

    // Macros of the select statement and values of parameters that are not
    // fields; they hold for every statement of the data set.
    void setMacro(const QString &name, const QString &sqlText) { macros_[name] = sqlText; }
    void setParam(const QString &name, const QVariant &value);

    // A new row takes its key field's value from the generator (unquoted
    // name, as GEN_Id) when the key is still NULL.
    void setGenerator(const QString &generator, const QString &keyField, KeyMoment moment = KeyMoment::OnPost);
    // The field that identifies a row, for reopen(); set by setGenerator too.
    void setKeyField(const QString &keyField) { keyField_ = keyField; }

    // post() refuses a row whose required field is NULL.
    void setRequired(const QString &field, bool required = true);
    bool isRequired(const QString &field) const;

    // Runs the select and reads all its rows; the first becomes current.
    void open();
    void close();
    // Reopens and comes back to the row with the same key when there is one.
    void reopen();
    bool isOpen() const { return state_ != State::Inactive; }
    State state() const { return state_; }

    const Fields &fields() const;
    int rowCount() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    // Current row, -1 when there is none.
    int currentRow() const { return current_; }
    // Moving posts nothing: a row being edited must be posted or cancelled first.
    void setCurrentRow(int row);
    void first() { setCurrentRow(0); }
    bool next();  // false at the last row
    const Record &row(int index) const;

    // The current row (with its pending changes in Edit and Insert).
    const Record &record() const;
    const QVariant &value(const QString &name) const { return record().value(name); }
    const QVariant &oldValue(const QString &name) const;
    // Only in Edit and Insert; empty text becomes NULL.
    void setValue(const QString &name, const QVariant &value);

    // New empty row before the current one / at the end, in Insert state.
    void insert();
    void append();
    void edit();
    void post();
    void cancel();
    // Deletes the current row in the database and from the rows.
    void remove();
    // Reads the current row again with the refresh statement; a row that is
    // gone from the database leaves the rows.
    void refresh();

    // Makes the first row whose field equals the value current; text
    // compares without regard to case, and with `partial` as a prefix.
    bool locate(const QString &field, const QVariant &value, bool partial = false);

private:
    void requireState(bool ok, const char *what) const;
    void execModify(const QString &sql, const Record &row, const Record *old, Record *resultInto);
    void assignKey();
    void checkRequired() const;
    void afterWrite();

    Transaction *readTr_;
    Transaction *updateTr_ = nullptr;
    bool autoCommit_ = false;
    QString selectSql_, insertSql_, updateSql_, deleteSql_, refreshSql_;
    QHash<QString, QString> macros_;
    QHash<QString, QVariant> params_;
    QString generator_, keyField_;
    KeyMoment keyMoment_ = KeyMoment::OnPost;
    QSet<QString> required_;  // nameKey

    std::shared_ptr<const Fields> fields_;
    std::vector<Record> rows_;
    int current_ = -1;
    int insertAt_ = 0;
    State state_ = State::Inactive;
    Record buffer_;  // the row being edited or inserted
};

}  // namespace db
