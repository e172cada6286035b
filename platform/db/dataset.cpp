/*
 * Holds the rows of a select in memory and lets the caller browse, edit, insert and delete them
 * through a single edit buffer. Rows are read from a cursor either all at once or block by block
 * on demand. A grouped select reads its group keys first and then runs its rows statement once per
 * key. Writes go through caller-set insert, update, delete and refresh statements on the update
 * transaction and can be committed retaining after each one. Every change of rows, state or
 * current row is announced to registered observers. A memory table has no cursor, and its writes
 * reach no database.
 */
#include "platform/db/dataset.h"

#include "platform/db/aftercommit.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/sqltext.h"
#include "platform/db/transaction.h"

#include <algorithm>

namespace db {

namespace {

const QString kOld = QStringLiteral("OLD_");
const QString kNew = QStringLiteral("NEW_");

// Null matches only null. When either side is a string, both are compared as text ignoring case,
// and partial makes it a prefix test: "Ivanov" matches "iva". Other values go through
// QVariant::compare.
bool sameValue(const QVariant &a, const QVariant &b, bool partial)
{
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) {
        const QString x = a.toString();
        const QString y = b.toString();
        return partial ? x.startsWith(y, Qt::CaseInsensitive) : x.compare(y, Qt::CaseInsensitive) == 0;
    }
    return QVariant::compare(a, b) == QPartialOrdering::Equivalent;
}

}  // namespace

// The select's open cursor while a data set reads on demand, with the
// transaction start it belongs to. Read group by group, it holds the rows
// statement (prepared once for every group with a key), the one for the
// rows without a key, and the groups still to come.
struct DataSet::Cursor {
    Cursor(Transaction &tr, const QString &sql) : query(tr, sql), current(&query), generation(0) {}
    Query query;
    // Made on first need, for the group whose key is null, which runs its own statement.
    std::unique_ptr<Query> nullRows;
    // Points at whichever of query and nullRows is being read now.
    Query *current;
    // The read transaction's generation when the cursor was opened; once the transaction restarts,
    // canFetchMore stops reading from it.
    quint64 generation;
    bool ended = false;
    std::vector<QVariant> groups;
    size_t nextGroup = 0;
};

namespace {
const QString kGroupKey = QStringLiteral("GROUP_KEY");
}

DataSet::DataSet(Transaction &readTr) : readTr_(&readTr) {}

DataSet::DataSet(InMemory) : readTr_(nullptr), inMemory_(true) {}

DataSet::~DataSet()
{
    // The cursor goes first. The observers are then told from a copy, since they may unregister
    // while being told.
    cursor_.reset();
    const auto observers = observers_;
    for (DataSetObserver *o : observers) o->dataSetDestroyed(*this);
}

void DataSet::addObserver(DataSetObserver *observer)
{
    // A null observer or one already registered is ignored.
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void DataSet::removeObserver(DataSetObserver *observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void DataSet::notify(const DataSetChange &change)
{
    // An observer may remove itself (or another) while being told.
    const auto observers = observers_;
    for (DataSetObserver *o : observers)
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) o->dataSetChanged(*this, change);
}

void DataSet::setState(State state)
{
    if (state_ == state) return;
    state_ = state;
    notify({DataSetChange::Kind::StateChanged, current_});
}

void DataSet::setCurrent(int row)
{
    if (current_ == row) return;
    current_ = row;
    notify({DataSetChange::Kind::CurrentChanged, row});
}

void DataSet::setMemoryFields(std::shared_ptr<const Fields> fields)
{
    requireState(state_ == State::Inactive, "change its fields");
    fields_ = std::move(fields);
    buffer_ = Record(fields_);
}

void DataSet::sortRows(const std::function<bool(const Record &, const Record &)> &less)
{
    requireState(state_ == State::Browse, "sort");
    // The current row is tracked by its address, taken before any row is moved.
    const Record *currentRecord = current_ >= 0 ? &rows_[size_t(current_)] : nullptr;
    std::vector<int> order(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    // Indices are sorted, not rows, so the current row's new place can be found. Example: current
    // row at 0 sorted to position 2 gives newCurrent 2. Stable sort keeps equal rows in their old
    // order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return less(rows_[size_t(a)], rows_[size_t(b)]); });
    std::vector<Record> sorted;
    sorted.reserve(rows_.size());
    int newCurrent = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        if (currentRecord == &rows_[size_t(order[i])]) newCurrent = int(i);
        sorted.push_back(std::move(rows_[size_t(order[i])]));
    }
    rows_ = std::move(sorted);
    current_ = newCurrent;
    notify({DataSetChange::Kind::RowsReordered, current_});
    notify({DataSetChange::Kind::CurrentChanged, current_});
}

bool DataSet::canFetchMore() const
{
    // Reading needs an unfinished cursor and an active read transaction with the same generation
    // the cursor was opened under.
    return cursor_ && !cursor_->ended && readTr_->isActive() && readTr_->generation() == cursor_->generation;
}

void DataSet::readRows(int count, bool tell)
{
    const int first = rowCount();
    // Drops a finished cursor and reports only the rows this call added, as one RowsFetched.
    const auto finish = [&] {
        if (cursor_ && cursor_->ended) cursor_.reset();
        if (tell && rowCount() > first) notify({DataSetChange::Kind::RowsFetched, first, rowCount() - first});
    };
    try {
        while (count-- > 0) {
            if (!canFetchMore()) break;
            if (!cursor_->current->next()) {
                cursor_->current->close();
                // A finished group is closed and the next one opened; count is given back, so
                // moving to the next group does not use up one of the rows asked for.
                if (openNextGroup()) {
                    ++count;
                    continue;
                }
                cursor_->ended = true;
                break;
            }
            rows_.push_back(cursor_->current->record());
            ++rowsRead_;
        }
    } catch (...) {
        // The rows read before the failure stay, and the observers learn
        // of them.
        finish();
        throw;
    }
    finish();
}

int DataSet::fetchMore(int rows)
{
    const int before = rowCount();
    readRows(rows > 0 ? rows : fetchBlock_);
    return rowCount() - before;
}

bool DataSet::fetchTo(int row)
{
    if (row >= rowCount() && canFetchMore()) {
        // Whole blocks, so scrolling row by row does not read row by row.
        const int wanted = row + 1 - rowCount();
        // Rounded up to whole blocks. With a block of 50, 10 rows held and row 74 wanted, 65 are
        // missing, so 100 rows are read.
        readRows((wanted + fetchBlock_ - 1) / fetchBlock_ * fetchBlock_);
    }
    return row >= 0 && row < rowCount();
}

void DataSet::fetchAll()
{
    while (canFetchMore()) readRows(fetchBlock_ * 16);
}

QString DataSet::aggregateSql(const QStringList &expressions) const
{
    // The select, with macros expanded and its order by removed, becomes a derived table that the
    // expressions aggregate over; aggregateSelectSql_ replaces it when set.
    return QStringLiteral("select %1 from (%2) q")
        .arg(expressions.join(QStringLiteral(", ")),
             withoutOrderBy(expandMacros(aggregateSelectSql_.isEmpty() ? selectSql_ : aggregateSelectSql_, macros_)));
}

Record DataSet::aggregate(const QStringList &expressions) const
{
    if (inMemory_) throw Error(QStringLiteral("A memory table has no select to aggregate"));
    Query q(*readTr_, aggregateSql(expressions));
    // Parameters come from the data set's stored values; a name with none gets an empty QVariant.
    for (const QString &name : q.paramNames()) q.setParam(name, params_.value(nameKey(name)));
    q.exec();
    return q.record();
}

// Names are stored under nameKey, so later lookups use the same spelling rules; values are
// normalized first.
void DataSet::setParam(const QString &name, const QVariant &value) { params_[nameKey(name)] = normalized(value); }

void DataSet::setGenerator(const QString &generator, const QString &keyField, KeyMoment moment)
{
    generator_ = generator;
    keyField_ = keyField;
    keyMoment_ = moment;
}

void DataSet::setRequired(const QString &field, bool required)
{
    if (required)
        required_.insert(nameKey(field));
    else
        required_.remove(nameKey(field));
}

bool DataSet::isRequired(const QString &field) const { return required_.contains(nameKey(field)); }

void DataSet::requireState(bool ok, const char *what) const
{
    if (!ok) throw Error(QStringLiteral("Data set cannot %1 in its present state").arg(QLatin1String(what)));
}

const Fields &DataSet::fields() const
{
    static const Fields none;
    return fields_ ? *fields_ : none;
}

void DataSet::bindSelectParams(Query &q) const
{
    for (auto it = macros_.begin(); it != macros_.end(); ++it) q.setMacro(it.key(), it.value());
    for (const QString &name : q.paramNames()) q.setParam(name, params_.value(nameKey(name)));
}

void DataSet::open()
{
    // The close is quiet, so observers get one Reset at the end instead of two.
    closeQuietly();
    if (!inMemory_) {
        cursor_ = openCursor();
        // Every row is read now and the cursor is dropped, so canFetchMore is false from here on.
        if (fetchMode_ == FetchMode::All) {
            while (cursor_->query.next()) {
                rows_.push_back(cursor_->query.record());
                ++rowsRead_;
            }
            cursor_.reset();
        } else {
            // The reset below tells the observers about these rows.
            readRows(fetchBlock_, false);
        }
    }
    buffer_ = Record(fields_);
    current_ = rowCount() == 0 ? -1 : 0;
    state_ = State::Browse;
    notify({DataSetChange::Kind::Reset, current_});
}

std::unique_ptr<DataSet::Cursor> DataSet::openCursor()
{
    // A grouped select in All mode still runs as one plain select.
    if (grouped_.isEmpty() || fetchMode_ == FetchMode::All) {
        auto cursor = std::make_unique<Cursor>(*readTr_, selectSql_);
        Query &q = cursor->query;
        bindSelectParams(q);
        q.open();
        cursor->generation = readTr_->generation();
        fields_ = q.record().sharedFields();
        return cursor;
    }
    std::unique_ptr<Cursor> cursor;
    {
        Query groups(*readTr_, grouped_.groups);
        bindSelectParams(groups);
        groups.open();
        std::vector<QVariant> keys;
        while (groups.next()) keys.push_back(groups.record().value(0));
        cursor = std::make_unique<Cursor>(*readTr_, grouped_.rows);
        cursor->groups = std::move(keys);
    }
    cursor->generation = readTr_->generation();
    bindSelectParams(cursor->query);
    // No row has been read yet, so the field layout is taken from the prepared rows statement.
    fields_ = std::make_shared<const Fields>(cursor->query.fields());
    // The first group's rows are open before the cursor is the data set's.
    std::swap(cursor_, cursor);
    const bool any = openNextGroup();
    std::swap(cursor_, cursor);
    // No groups at all means the cursor starts out ended.
    if (!any) cursor->ended = true;
    return cursor;
}

bool DataSet::openNextGroup()
{
    Cursor &c = *cursor_;
    // Returns false once every key has been used; each call uses the next one.
    if (c.nextGroup >= c.groups.size()) return false;
    const QVariant &key = c.groups[c.nextGroup++];
    if (key.isNull()) {
        if (!c.nullRows) c.nullRows = std::make_unique<Query>(*readTr_, grouped_.nullRows);
        c.current = c.nullRows.get();
    } else {
        c.current = &c.query;
    }
    Query &q = *c.current;
    q.close();
    for (auto it = macros_.begin(); it != macros_.end(); ++it) q.setMacro(it.key(), it.value());
    for (const QString &name : q.paramNames())
        q.setParam(name, nameKey(name) == kGroupKey ? key : params_.value(nameKey(name)));
    q.open();
    return true;
}

void DataSet::closeQuietly()
{
    cursor_.reset();
    rows_.clear();
    current_ = -1;
    state_ = State::Inactive;
    // The buffer is reset to the current field layout, which a close keeps.
    buffer_ = Record(fields_);
}

void DataSet::close()
{
    const bool wasOpen = state_ != State::Inactive;
    closeQuietly();
    if (wasOpen) notify({DataSetChange::Kind::Reset, -1});
}

void DataSet::reopen()
{
    const QString keyName = keyField_;
    QVariant key;
    // Only a Browse row with a key field set can be found again after reopening. Otherwise the
    // data set stays at its first row.
    if (state_ == State::Browse && current_ >= 0 && !keyName.isEmpty()) key = rows_[size_t(current_)].value(keyName);
    open();
    if (!key.isNull()) locate(keyName, key);
}

void DataSet::setCurrentRow(int row)
{
    requireState(state_ == State::Browse, "move");
    // A row beyond those held is read up to first; it is an error only if the result ends before
    // it.
    if (row < 0 || !fetchTo(row)) throw Error(QStringLiteral("Row %1 out of range").arg(row));
    setCurrent(row);
}

bool DataSet::next()
{
    // At the end of the result this returns false rather than throwing.
    if (!fetchTo(current_ + 1)) return false;
    setCurrentRow(current_ + 1);
    return true;
}

const Record &DataSet::row(int index) const
{
    if (index < 0 || index >= rowCount()) throw Error(QStringLiteral("Row %1 out of range").arg(index));
    return rows_[size_t(index)];
}

const Record &DataSet::record() const
{
    // While editing or inserting, and when there is no current row, the edit buffer is what is
    // shown.
    if (state_ == State::Edit || state_ == State::Insert || current_ < 0) return buffer_;
    return rows_[size_t(current_)];
}

const QVariant &DataSet::oldValue(const QString &name) const
{
    static const QVariant none;
    // An inserted row and a missing current row have no old values, so an empty QVariant is
    // returned.
    if (state_ == State::Insert || current_ < 0) return none;
    return rows_[size_t(current_)].value(name);
}

void DataSet::setValue(const QString &name, const QVariant &value)
{
    requireState(state_ == State::Edit || state_ == State::Insert, "take values");
    buffer_.setValue(name, value);
    notify({DataSetChange::Kind::FieldChanged, current_, 0, name});
}

void DataSet::insert()
{
    requireState(state_ == State::Browse, "insert");
    buffer_ = Record(fields_);
    // The new row will go in front of the current one, or at 0 when there are no rows.
    insertAt_ = current_ < 0 ? 0 : current_;
    if (keyMoment_ == KeyMoment::OnInsert) assignKey();
    setState(State::Insert);
}

void DataSet::append()
{
    // A row appended to a result still being read would land in the
    // middle of it once the rest comes.
    fetchAll();
    insert();
    // Overrides the place insert chose, so the row goes after the last one.
    insertAt_ = rowCount();
}

void DataSet::edit()
{
    requireState(state_ == State::Browse && current_ >= 0, "edit");
    buffer_ = rows_[size_t(current_)];
    setState(State::Edit);
}

void DataSet::assignKey()
{
    // Only a non-memory data set with a generator gets a key, and only while the key field is
    // null, so a key given at insert is not replaced at post.
    if (inMemory_ || generator_.isEmpty() || !buffer_.value(keyField_).isNull()) return;
    buffer_.setValue(keyField_, genId(updateTransaction(), generator_));
}

void DataSet::checkRequired() const
{
    for (int i = 0; i < buffer_.count(); ++i) {
        const QString &name = buffer_.field(i).name;
        if (required_.contains(nameKey(name)) && buffer_.value(i).isNull())
            throw Exception(QStringLiteral("Field '%1' must have a value").arg(name));
    }
}

void DataSet::execModify(const QString &sql, const Record &row, const Record *old, Record *resultInto)
{
    if (inMemory_) return;
    if (sql.trimmed().isEmpty()) throw Error(QStringLiteral("Data set has no statement for this change"));
    Query q(updateTransaction(), sql);
    for (auto it = macros_.begin(); it != macros_.end(); ++it) q.setMacro(it.key(), it.value());
    for (const QString &name : q.paramNames()) {
        QVariant v;
        // OLD_ and NEW_ are both four characters long, hence mid(4). OLD_ID takes ID from old, or
        // null without old, and NEW_ID takes it from row. A name that row does not hold, even with
        // a prefix, falls back to the stored parameters under its full name.
        if (name.startsWith(kOld, Qt::CaseInsensitive) && row.contains(name.mid(4)))
            v = old ? old->value(name.mid(4)) : QVariant();
        else if (name.startsWith(kNew, Qt::CaseInsensitive) && row.contains(name.mid(4)))
            v = row.value(name.mid(4));
        else if (row.contains(name))
            v = row.value(name);
        else
            v = params_.value(nameKey(name));
        q.setParam(name, v);
    }
    q.exec();
    // A statement returning no row leaves an empty Record, which refresh reads as a deleted row.
    if (resultInto) *resultInto = q.hasRow() ? q.record() : Record();
}

void DataSet::afterWrite()
{
    if (!autoCommit_ || inMemory_) return;
    Transaction &tr = updateTransaction();
    try {
        // Commits retaining, so the transaction stays open for further reads and writes.
        tr.commitRetaining();
    } catch (...) {
        // The write the operator is told has failed must not wait in the
        // transaction for the next post's commit to store it.
        try {
            if (tr.isActive()) tr.rollbackRetaining();
        } catch (const Error &) {
            // A connection gone takes the write with it.
        }
        throw;
    }
}

void DataSet::post()
{
    DataSetChange change;
    // The row joins the rows only once its write is committed: a failed
    // commit leaves it in Edit or Insert, to be saved again or cancelled.
    if (state_ == State::Edit) {
        checkRequired();
        // The update sees the stored row as its old values and the buffer as its new ones.
        execModify(updateSql_, buffer_, &rows_[size_t(current_)], nullptr);
        afterWrite();
        rows_[size_t(current_)] = buffer_;
        change = {DataSetChange::Kind::RowChanged, current_};
    } else if (state_ == State::Insert) {
        assignKey();
        checkRequired();
        execModify(insertSql_, buffer_, nullptr, nullptr);
        afterWrite();
        rows_.insert(rows_.begin() + insertAt_, buffer_);
        current_ = insertAt_;
        change = {DataSetChange::Kind::RowInserted, current_, 1};
    } else {
        requireState(false, "post");
    }
    // Observers hear about the row first, then the state, then the current row.
    state_ = State::Browse;
    buffer_ = Record(fields_);
    notify(change);
    notify({DataSetChange::Kind::StateChanged, current_});
    notify({DataSetChange::Kind::CurrentChanged, current_});
    if (inMemory_ || refreshSql_.trimmed().isEmpty()) return;
    // A committed write stands even when reading the row back fails, and
    // the failure says so; an uncommitted one is still the caller's to
    // commit or undo.
    if (autoCommit_)
        afterCommit(QStringLiteral("Запись сохранена"), QStringLiteral("прочитать её заново не удалось"),
                    [this] { refresh(); });
    else
        refresh();
}

void DataSet::cancel()
{
    if (state_ == State::Edit || state_ == State::Insert) {
        buffer_ = Record(fields_);
        setState(State::Browse);
    }
}

void DataSet::remove()
{
    requireState(state_ == State::Browse && current_ >= 0, "delete");
    const Record &row = rows_[size_t(current_)];
    execModify(deleteSql_, row, &row, nullptr);
    afterWrite();
    // Without autocommit, or for a memory table, the row is taken out at once.
    if (!autoCommit_ || inMemory_) return removeRowAt(current_);
    // The next row may have to be read to take the place.
    afterCommit(QStringLiteral("Запись удалена"), QStringLiteral("прочитать список заново не удалось"),
                [this] { removeRowAt(current_); });
}

void DataSet::removeRowAt(int row)
{
    rows_.erase(rows_.begin() + row);
    // Observers read the current record while they follow the removal: the
    // current row must name a row that is still held, not the erased last one.
    const int wanted = current_;
    // Example: three rows held, current 2, row 2 erased. Current is 1 while RowRemoved is told.
    // The next unread row is then read, and current goes back to 2 if it arrived.
    current_ = qMin(current_, rowCount() - 1);
    notify({DataSetChange::Kind::RowRemoved, row, 1});
    if (wanted >= rowCount()) fetchTo(wanted);  // the next unread row takes the place
    current_ = qMin(wanted, rowCount() - 1);
    notify({DataSetChange::Kind::CurrentChanged, current_});
}

void DataSet::refresh()
{
    requireState(state_ == State::Browse && current_ >= 0, "refresh");
    Record &row = rows_[size_t(current_)];
    Record fresh;
    execModify(refreshSql_, row, &row, &fresh);
    // An empty result means the row is no longer in the database.
    if (fresh.count() == 0) {
        // Gone from the database: it leaves the rows too.
        removeRowAt(current_);
        return;
    }
    // Only fields found by name in the current row are copied; any others in the result are
    // ignored.
    for (int i = 0; i < fresh.count(); ++i) {
        const int at = row.indexOf(fresh.field(i).name);
        if (at >= 0) row.setValue(at, fresh.value(i));
    }
    notify({DataSetChange::Kind::RowChanged, current_});
}

bool DataSet::locate(const QString &field, const QVariant &value, bool partial)
{
    requireState(state_ == State::Browse, "locate");
    if (!fields_) return false;
    const int col = Record(fields_).indexOfOrThrow(field);
    const QVariant wanted = normalized(value);
    bool probed = false;
    for (int r = 0;; ++r) {
        if (r >= rowCount()) {
            if (!canFetchMore()) return false;
            // Only a key that the select holds is worth reading on for.
            if (!probed && !partial && !keyField_.isEmpty() && nameKey(keyField_) == nameKey(field) &&
                !keyInSelect(fields_->at(col).name, wanted))
                return false;
            probed = true;
            // fetchTo reads whole blocks, so stepping one row at a time still reads block by
            // block.
            if (!fetchTo(r)) return false;
        }
        if (sameValue(rows_[size_t(r)].value(col), wanted, partial)) {
            setCurrent(r);
            return true;
        }
    }
}

bool DataSet::locateRead(const QString &field, const QVariant &value, int readUpTo)
{
    requireState(state_ == State::Browse, "locate");
    if (!fields_) return false;
    const int col = Record(fields_).indexOfOrThrow(field);
    const QVariant wanted = normalized(value);
    const auto find = [&](int from) {
        for (int r = from; r < rowCount(); ++r) {
            if (sameValue(rows_[size_t(r)].value(col), wanted, false)) {
                setCurrent(r);
                return true;
            }
        }
        return false;
    };
    if (find(0)) return true;
    // Nothing more is read once readUpTo rows are held, even if the cursor has more.
    if (rowCount() >= readUpTo || !canFetchMore()) return false;
    if (!keyField_.isEmpty() && nameKey(keyField_) == nameKey(field) && !keyInSelect(fields_->at(col).name, wanted))
        return false;
    while (rowCount() < readUpTo && canFetchMore()) {
        const int from = rowCount();
        // Each pass reads one block and searches only the rows it added.
        fetchMore();
        if (find(from)) return true;
    }
    return false;
}

bool DataSet::keyInSelect(const QString &field, const QVariant &value)
{
    // A null key never equals anything, so it is never probed.
    if (value.isNull()) return false;
    static const QString kProbe = QStringLiteral("LOCATE_KEY_");
    // Asks the select, without its ordering, whether any row has this value in the field; its own
    // parameters keep their stored values.
    Query q(*readTr_, QStringLiteral("select first 1 1 from (%1) q where q.%2 = :%3")
                          .arg(withoutOrderBy(expandMacros(selectSql_, macros_)), quoteIdentifier(field), kProbe));
    for (const QString &name : q.paramNames())
        q.setParam(name, nameKey(name) == kProbe ? value : params_.value(nameKey(name)));
    q.exec();
    return q.hasRow();
}

}  // namespace db
