#pragma once

#include "platform/db/error.h"
#include "platform/db/record.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace db {

class Transaction;
class Query;
class DataSet;

// What changed in a data set, told to its observers after the change.
struct DataSetChange {
    enum class Kind {
        Reset,           // opened, closed, reopened or put back (restore): every row may differ
        RowsFetched,     // rows [row, row + count) read from an open cursor
        RowChanged,      // row `row` posted after an edit or refreshed
        RowInserted,     // a new row posted at `row`
        RowRemoved,      // row `row` deleted (or gone on refresh)
        CurrentChanged,  // another row became current (`row`, -1 for none)
        StateChanged,    // Browse / Edit / Insert switched
        FieldChanged,    // `field` of the row being edited took a value
        RowsReordered,   // the rows were sorted in memory
    };
    DataSetChange(Kind kind = Kind::Reset, int row = -1, int count = 0, QString field = {})
        : kind(kind), row(row), count(count), field(std::move(field))
    {}
    Kind kind;
    int row;
    int count;
    QString field;
};

// Something that follows a data set: a grid model, a data-aware editor. It
// registers with addObserver() and must remove itself before it dies; a
// data set that dies first calls dataSetDestroyed().
class DataSetObserver {
public:
    virtual ~DataSetObserver() = default;
    virtual void dataSetChanged(DataSet &dataSet, const DataSetChange &change) = 0;
    virtual void dataSetDestroyed(DataSet &) {}
};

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

    // How an open data set reads the rows of its select.
    enum class FetchMode {
        All,       // every row at open: small dictionaries
        OnDemand,  // rows as they are asked for (fetchMore / fetchTo): large journals
    };

    explicit DataSet(Transaction &readTr);
    virtual ~DataSet();
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    Transaction &readTransaction() const { return *readTr_; }
    Transaction &updateTransaction() const { return updateTr_ ? *updateTr_ : *readTr_; }
    void setUpdateTransaction(Transaction *tr) { updateTr_ = tr; }
    // Commit the update transaction (retaining) after every post and delete.
    void setAutoCommit(bool on) { autoCommit_ = on; }
    // Its writes wait in the update transaction for whoever commits it
    // (the settings window's OK): a set that neither commits them itself
    // nor keeps its rows in memory only.
    bool leavesWritesToCommit() const { return !inMemory_ && !autoCommit_; }

    void setSelectSql(const QString &sql) { selectSql_ = sql; }
    void setInsertSql(const QString &sql) { insertSql_ = sql; }
    void setUpdateSql(const QString &sql) { updateSql_ = sql; }
    void setDeleteSql(const QString &sql) { deleteSql_ = sql; }
    const QString &deleteSql() const { return deleteSql_; }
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

    void addObserver(DataSetObserver *observer);
    void removeObserver(DataSetObserver *observer);

    // OnDemand keeps the select's cursor open after open() and reads rows
    // in blocks as a view needs them. The read transaction must stay active
    // while the cursor is open (a new start ends the cursor: the rows read
    // so far stay, no more come). Set before open().
    void setFetchMode(FetchMode mode) { fetchMode_ = mode; }
    FetchMode fetchMode() const { return fetchMode_; }
    void setFetchBlock(int rows) { fetchBlock_ = qMax(1, rows); }
    int fetchBlock() const { return fetchBlock_; }
    // The cursor still holds unread rows.
    bool canFetchMore() const;
    // Reads up to `rows` more rows (a block when 0); the number read.
    int fetchMore(int rows = 0);
    // Reads until row `row` exists or the cursor ends; whether it exists.
    bool fetchTo(int row);
    void fetchAll();
    // A select read group after group, for an order led by a small lookup
    // table's value (stations, fuels, cards): `groups` gives the groups'
    // keys in the order they show, NULL standing for the rows without one;
    // `rows` gives one group's rows in order with its key bound to
    // :GROUP_KEY, `nullRows` those without a key. Each group is read through
    // the journal's index on its key as the view asks for rows, so a screen
    // never waits for the whole selection to be sorted. The select
    // (setSelectSql) still gives the same rows in the same order: aggregates,
    // locate and exports use it. Empty: the select is read as it stands.
    struct GroupedSelect {
        QString groups, rows, nullRows;
        bool isEmpty() const { return groups.isEmpty(); }
    };
    void setGroupedSelect(GroupedSelect grouped) { grouped_ = std::move(grouped); }
    const GroupedSelect &groupedSelect() const { return grouped_; }
    // Rows read from the database by this data set's selects since it was
    // made (for checking that a view reads only what it shows).
    qint64 rowsRead() const { return rowsRead_; }

    // One row of aggregates over the rows the select gives (all of them,
    // read or not): `select <expressions> from (<select without its order
    // by>) q`, with the data set's macros and parameters. The expressions
    // are SQL the program writes and name the select's columns as q."Name";
    // see aggregateSql().
    Record aggregate(const QStringList &expressions) const;
    QString aggregateSql(const QStringList &expressions) const;
    // A cheaper select with the same rows (and the same names for the
    // aggregated columns) for aggregate() to run over instead: e.g. the
    // journal's own table without its outer joins to lookup rows, which
    // never change the row count. Empty: the select itself.
    void setAggregateSelectSql(const QString &sql) { aggregateSelectSql_ = sql; }

    // Runs the select; the first row becomes current. FetchMode::All reads
    // every row, OnDemand only the first block.
    void open();
    void close();
    // Reopens and comes back to the row with the same key when there is one.
    void reopen();
    bool isOpen() const { return state_ != State::Inactive; }
    State state() const { return state_; }

    const Fields &fields() const;
    // Rows read so far (all of them once the cursor has ended).
    int rowCount() const { return int(rows_.size()); }
    bool isEmpty() const { return rowCount() == 0; }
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

    // What a post or a delete changes in memory: the rows, the current row,
    // the state and the row being written. Kept before a write that the
    // database may take back afterwards (a savepoint rolled back when a
    // later statement of the same part fails), and put back then, so that
    // the rows shown are the rows stored and a row being written is still
    // being written with what the operator typed. Meant for sets read whole.
    struct Kept {
        std::vector<Record> rows;
        int current = -1;
        int insertAt = 0;
        State state = State::Inactive;
        Record buffer;
    };
    Kept keep() const;
    // Puts back what keep() took; the observers are told the rows were
    // reset (the rows may differ, the state is that of the kept moment).
    void restore(const Kept &kept);

    // Makes the row whose field equals the value current (text without
    // regard to case) among the rows read so far and, reading on a block
    // at a time, among the first `readUpTo` rows at most; reads nothing for
    // a key the select does not hold. False when none of them has it.
    bool locateRead(const QString &field, const QVariant &value, int readUpTo = 0);
    // Makes the first row whose field equals the value current; text
    // compares without regard to case, and with `partial` as a prefix.
    // A data set reading on demand goes on reading until it finds the row;
    // with an exact match on the key field it first asks the database
    // whether the select holds that key at all, so a missing row costs no
    // reading.
    bool locate(const QString &field, const QVariant &value, bool partial = false);

protected:
    // For data sets without a database (the memory table): the fields are
    // given, open() makes an empty set, and post and remove keep the rows
    // in memory only.
    struct InMemory {};
    explicit DataSet(InMemory);
    void setMemoryFields(std::shared_ptr<const Fields> fields);
    // Orders the rows; the current row keeps its record.
    void sortRows(const std::function<bool(const Record &, const Record &)> &less);
    void notify(const DataSetChange &change);

private:
    struct Cursor;
    void readRows(int count, bool tell = true);
    std::unique_ptr<Cursor> openCursor();
    bool openNextGroup();
    void bindSelectParams(Query &q) const;
    void setState(State state);
    void closeQuietly();
    void removeRowAt(int row);
    void setCurrent(int row);
    bool keyInSelect(const QString &field, const QVariant &value);
    void requireState(bool ok, const char *what) const;
    void execModify(const QString &sql, const Record &row, const Record *old, Record *resultInto);
    void assignKey();
    void checkRequired() const;
    void afterWrite();

    Transaction *readTr_;
    Transaction *updateTr_ = nullptr;
    bool autoCommit_ = false;
    QString selectSql_, aggregateSelectSql_, insertSql_, updateSql_, deleteSql_, refreshSql_;
    GroupedSelect grouped_;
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

    bool inMemory_ = false;
    FetchMode fetchMode_ = FetchMode::All;
    int fetchBlock_ = 100;
    std::unique_ptr<Cursor> cursor_;
    qint64 rowsRead_ = 0;
    std::vector<DataSetObserver *> observers_;
};

}  // namespace db
