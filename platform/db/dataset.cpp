#include "platform/db/dataset.h"

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/sqltext.h"
#include "platform/db/transaction.h"

namespace db {

namespace {

const QString kOld = QStringLiteral("OLD_");
const QString kNew = QStringLiteral("NEW_");

bool sameValue(const QVariant &a, const QVariant &b, bool partial)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) {
        const QString x = a.toString();
        const QString y = b.toString();
        return partial ? x.startsWith(y, Qt::CaseInsensitive) : x.compare(y, Qt::CaseInsensitive) == 0;
    }
    return QVariant::compare(a, b) == QPartialOrdering::Equivalent;
}

}  // namespace

DataSet::DataSet(Transaction &readTr) : readTr_(&readTr) {}

DataSet::~DataSet() = default;

void DataSet::setParam(const QString &name, const QVariant &value)
{
    params_[nameKey(name)] = normalized(value);
}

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

bool DataSet::isRequired(const QString &field) const
{
    return required_.contains(nameKey(field));
}

void DataSet::requireState(bool ok, const char *what) const
{
    if (!ok)
        throw Error(QStringLiteral("Data set cannot %1 in its present state").arg(QLatin1String(what)));
}

const Fields &DataSet::fields() const
{
    static const Fields none;
    return fields_ ? *fields_ : none;
}

void DataSet::open()
{
    close();
    Query q(*readTr_, selectSql_);
    for (auto it = macros_.begin(); it != macros_.end(); ++it)
        q.setMacro(it.key(), it.value());
    for (const QString &name : q.paramNames())
        q.setParam(name, params_.value(nameKey(name)));
    q.open();
    fields_ = q.record().sharedFields();
    while (q.next())
        rows_.push_back(q.record());
    q.close();
    buffer_ = Record(fields_);
    current_ = rows_.empty() ? -1 : 0;
    state_ = State::Browse;
}

void DataSet::close()
{
    rows_.clear();
    current_ = -1;
    state_ = State::Inactive;
    buffer_ = Record(fields_);
}

void DataSet::reopen()
{
    const QString keyName = keyField_;
    QVariant key;
    if (state_ == State::Browse && current_ >= 0 && !keyName.isEmpty())
        key = rows_[current_].value(keyName);
    open();
    if (!key.isNull())
        locate(keyName, key);
}

void DataSet::setCurrentRow(int row)
{
    requireState(state_ == State::Browse, "move");
    if (row < 0 || row >= rowCount())
        throw Error(QStringLiteral("Row %1 out of range").arg(row));
    current_ = row;
}

bool DataSet::next()
{
    if (current_ + 1 >= rowCount())
        return false;
    setCurrentRow(current_ + 1);
    return true;
}

const Record &DataSet::row(int index) const
{
    if (index < 0 || index >= rowCount())
        throw Error(QStringLiteral("Row %1 out of range").arg(index));
    return rows_[size_t(index)];
}

const Record &DataSet::record() const
{
    if (state_ == State::Edit || state_ == State::Insert || current_ < 0)
        return buffer_;
    return rows_[size_t(current_)];
}

const QVariant &DataSet::oldValue(const QString &name) const
{
    static const QVariant none;
    if (state_ == State::Insert || current_ < 0)
        return none;
    return rows_[size_t(current_)].value(name);
}

void DataSet::setValue(const QString &name, const QVariant &value)
{
    requireState(state_ == State::Edit || state_ == State::Insert, "take values");
    buffer_.setValue(name, value);
}

void DataSet::insert()
{
    requireState(state_ == State::Browse, "insert");
    buffer_ = Record(fields_);
    insertAt_ = current_ < 0 ? 0 : current_;
    state_ = State::Insert;
    if (keyMoment_ == KeyMoment::OnInsert)
        assignKey();
}

void DataSet::append()
{
    insert();
    insertAt_ = rowCount();
}

void DataSet::edit()
{
    requireState(state_ == State::Browse && current_ >= 0, "edit");
    buffer_ = rows_[size_t(current_)];
    state_ = State::Edit;
}

void DataSet::assignKey()
{
    if (generator_.isEmpty() || !buffer_.value(keyField_).isNull())
        return;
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
    if (sql.trimmed().isEmpty())
        throw Error(QStringLiteral("Data set has no statement for this change"));
    Query q(updateTransaction(), sql);
    for (auto it = macros_.begin(); it != macros_.end(); ++it)
        q.setMacro(it.key(), it.value());
    for (const QString &name : q.paramNames()) {
        QVariant v;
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
    if (resultInto)
        *resultInto = q.hasRow() ? q.record() : Record();
}

void DataSet::afterWrite()
{
    if (autoCommit_)
        updateTransaction().commitRetaining();
}

void DataSet::post()
{
    if (state_ == State::Edit) {
        checkRequired();
        execModify(updateSql_, buffer_, &rows_[size_t(current_)], nullptr);
        rows_[size_t(current_)] = buffer_;
    } else if (state_ == State::Insert) {
        assignKey();
        checkRequired();
        execModify(insertSql_, buffer_, nullptr, nullptr);
        rows_.insert(rows_.begin() + insertAt_, buffer_);
        current_ = insertAt_;
    } else {
        requireState(false, "post");
    }
    state_ = State::Browse;
    buffer_ = Record(fields_);
    // The write stands even when reading the row back fails.
    afterWrite();
    if (!refreshSql_.trimmed().isEmpty())
        refresh();
}

void DataSet::cancel()
{
    if (state_ == State::Edit || state_ == State::Insert) {
        state_ = State::Browse;
        buffer_ = Record(fields_);
    }
}

void DataSet::remove()
{
    requireState(state_ == State::Browse && current_ >= 0, "delete");
    const Record &row = rows_[size_t(current_)];
    execModify(deleteSql_, row, &row, nullptr);
    rows_.erase(rows_.begin() + current_);
    current_ = qMin(current_, rowCount() - 1);
    afterWrite();
}

void DataSet::refresh()
{
    requireState(state_ == State::Browse && current_ >= 0, "refresh");
    Record &row = rows_[size_t(current_)];
    Record fresh;
    execModify(refreshSql_, row, &row, &fresh);
    if (fresh.count() == 0) {
        // Gone from the database: it leaves the rows too.
        rows_.erase(rows_.begin() + current_);
        current_ = qMin(current_, rowCount() - 1);
        return;
    }
    for (int i = 0; i < fresh.count(); ++i) {
        const int at = row.indexOf(fresh.field(i).name);
        if (at >= 0)
            row.setValue(at, fresh.value(i));
    }
}

bool DataSet::locate(const QString &field, const QVariant &value, bool partial)
{
    requireState(state_ == State::Browse, "locate");
    if (rows_.empty())
        return false;
    const int col = rows_.front().indexOfOrThrow(field);
    const QVariant wanted = normalized(value);
    for (int r = 0; r < rowCount(); ++r) {
        if (sameValue(rows_[size_t(r)].value(col), wanted, partial)) {
            current_ = r;
            return true;
        }
    }
    return false;
}

}  // namespace db
