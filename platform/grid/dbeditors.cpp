/*
 * Binds Qt input widgets to one field of a db::DataSet. FieldLink holds the binding: it observes
 * the set, shows the field's value through the widget's write callback (load), and puts the
 * widget's value back into the set through read (store), starting an edit when the set is
 * browsing. Each editor supplies read and write for its kind of value and calls store through
 * storeQuietly when the operator changes something. loading_ keeps a load from storing back, and
 * storing_ keeps a store from reloading its own write. Signal blockers in the editors' setters
 * keep programmatic changes from counting as the operator's.
 */
#include "platform/grid/dbeditors.h"

#include "platform/db/columninfo.h"
#include "platform/db/error.h"
#include "platform/grid/displayformat.h"
#include "platform/grid/textguard.h"

#include <QDebug>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

namespace grid {

// ---- FieldLink ----

FieldLink::FieldLink(QObject *owner) : QObject(owner) {}

FieldLink::~FieldLink()
{
    // Unregisters so the set does not notify a destroyed link.
    if (dataSet_) dataSet_->removeObserver(this);
}

void FieldLink::bind(db::DataSet *dataSet, const QString &field)
{
    // The old set stops notifying before the new one starts, and the new field's value is shown at
    // once.
    if (dataSet_) dataSet_->removeObserver(this);
    dataSet_ = dataSet;
    field_ = field;
    if (dataSet_) dataSet_->addObserver(this);
    load();
}

int FieldLink::textLength() const
{
    if (!isBound()) return 0;
    // Fields are matched without regard to case; a field the set lacks gives 0.
    for (const db::Field &f : dataSet_->fields())
        if (f.name.compare(field_, Qt::CaseInsensitive) == 0) return db::textLength(f);
    return 0;
}

void FieldLink::load()
{
    // Without a write callback there is nowhere to show a value.
    if (!write) return;
    QVariant value;
    // A value is read only from an open set that has a row (a current one, or one being inserted)
    // holding the field. In every other case the widget gets a null value.
    if (isBound() && dataSet_->isOpen() &&
        (dataSet_->currentRow() >= 0 || dataSet_->state() == db::DataSet::State::Insert) &&
        dataSet_->record().contains(field_))
        value = dataSet_->value(field_);
    // While write runs, widget signals that call store return at once.
    loading_ = true;
    write(value);
    loading_ = false;
    // Emitted after every load; the editors renew their length limit from it.
    emit valueChanged(value);
}

void FieldLink::store()
{
    // Does nothing during a load, when unbound, or without a read callback.
    if (loading_ || !isBound() || !read) return;
    if (!dataSet_->isOpen())
        throw db::Error(QStringLiteral("Field '%1' cannot take a value: its data set is closed").arg(field_));
    // The value is read before the edit starts: starting it tells every
    // editor of the row, this one included, to show the row again.
    const QVariant value = read();
    storing_ = true;
    try {
        // A browsing set is put into Edit first; a set already editing or inserting takes the
        // value as it is.
        if (dataSet_->state() == db::DataSet::State::Browse) dataSet_->edit();
        // Null-ness is compared as well, so a change between null and a non-null value that
        // compares equal is still written.
        if (!(dataSet_->value(field_) == value && value.isNull() == dataSet_->value(field_).isNull()))
            dataSet_->setValue(field_, value);
    } catch (...) {
        storing_ = false;
        throw;
    }
    storing_ = false;
    emit valueChanged(value);
}

void FieldLink::dataSetChanged(db::DataSet &, const db::DataSetChange &change)
{
    using Kind = db::DataSetChange::Kind;
    if (storing_) return;  // our own write
    switch (change.kind) {
    case Kind::FieldChanged:
        // Only a change of this field reloads; changes of other fields are ignored.
        if (change.field.compare(field_, Qt::CaseInsensitive) == 0) load();
        break;
    // Fetching or reordering rows does not reload the editor.
    case Kind::RowsFetched:
    case Kind::RowsReordered: break;
    default: load(); break;
    }
}

void FieldLink::dataSetDestroyed(db::DataSet &)
{
    // load sees no set and shows an empty value.
    dataSet_ = nullptr;
    load();
}

namespace {

// Stores what the operator typed, leaving a refused value to the editor.
void storeQuietly(FieldLink *link)
{
    try {
        link->store();
    } catch (const Exception &e) {
        // No row to write to (a closed or empty set): the editor keeps the
        // text and the dialog's post reports what is missing.
        qWarning() << "Field" << link->field() << "kept its value:" << e.what();
    }
}

}  // namespace

// ---- DbEdit ----

DbEdit::DbEdit(QWidget *parent) : QLineEdit(parent), link_(new FieldLink(this))
{
    // Empty text is stored as null.
    link_->read = [this]() -> QVariant { return text().isEmpty() ? QVariant() : QVariant(text()); };
    link_->write = [this](const QVariant &v) { setText(v.toString()); };
    connect(this, &QLineEdit::textEdited, this, [this] { storeQuietly(link_); });
    // The column's length is known once the set has its select: on binding
    // and on every (re)opening, both of which load the field.
    TextGuard::guard(this, 0);
    // The length limit is renewed from the field after every load.
    connect(link_, &FieldLink::valueChanged, this, [this] { TextGuard::guard(this, link_->textLength()); });
}

void DbEdit::bind(db::DataSet *dataSet, const QString &field) { link_->bind(dataSet, field); }

// ---- DbNumberEdit ----

DbNumberEdit::DbNumberEdit(QWidget *parent) : QLineEdit(parent), link_(new FieldLink(this))
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    link_->read = [this] { return value(); };
    link_->write = [this](const QVariant &v) {
        // A null shows an empty line. With a displayFormat the value is formatted through
        // formatFloat; otherwise it shows fixed decimals with the separator from FormatSettings.
        // For example, 2.5 with 2 decimals and a comma separator shows 2,50.
        if (v.isNull() || !v.isValid())
            setText({});
        else if (!displayFormat_.isEmpty())
            setText(formatFloat(displayFormat_, v.toDouble()));
        else
            setText(QString::number(v.toDouble(), 'f', decimals_)
                        .replace(u'.', FormatSettings::current().decimalSeparator));
    };
    connect(this, &QLineEdit::textEdited, this, [this] {
        // Text that does not parse is not stored, so the set keeps its last good value while the
        // operator types.
        if (hasValidValue()) storeQuietly(link_);
    });
}

void DbNumberEdit::bind(db::DataSet *dataSet, const QString &field) { link_->bind(dataSet, field); }

// A negative count becomes 0.
void DbNumberEdit::setDecimals(int decimals) { decimals_ = qMax(0, decimals); }

static bool parseNumber(QString text, double *out)
{
    text = text.trimmed();
    // Spaces and non-breaking spaces are dropped, and a comma is read as the decimal point; for
    // example, " 1 234,5 " parses as 1234.5.
    text.remove(u' ').remove(QChar(0x00A0));
    text.replace(u',', u'.');
    bool ok = false;
    *out = text.toDouble(&ok);
    return ok;
}

bool DbNumberEdit::hasValidValue() const
{
    double v;
    return text().trimmed().isEmpty() || parseNumber(text(), &v);
}

QVariant DbNumberEdit::value() const
{
    double v;
    if (text().trimmed().isEmpty() || !parseNumber(text(), &v)) return {};
    // With no decimals, a whole number goes to the set as qint64: 3 gives qint64 3, while 3.5
    // stays a double.
    if (decimals_ == 0 && v == double(qint64(v))) return QVariant(qint64(v));
    return v;
}

// ---- DbDateTimeEdit ----

DbDateTimeEdit::DbDateTimeEdit(QWidget *parent) : QDateTimeEdit(parent), link_(new FieldLink(this))
{
    setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    setCalendarPopup(true);
    link_->read = [this] { return value(); };
    link_->write = [this](const QVariant &v) { setValue(v); };
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (signalsBlocked()) return;
        // Any change by the operator ends the null state and shows the line again.
        null_ = false;
        lineEdit()->setVisible(true);
        storeQuietly(link_);
    });
}

void DbDateTimeEdit::bind(db::DataSet *dataSet, const QString &field) { link_->bind(dataSet, field); }

void DbDateTimeEdit::setNull()
{
    null_ = true;
    // The editor keeps a date inside; an empty line shows that it holds none.
    // That date is today's, where the calendar opens and the arrows start.
    {
        const QSignalBlocker block(this);
        setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    }
    lineEdit()->clear();
    // null_ is set, so value() gives null and the field is emptied.
    storeQuietly(link_);
}

QVariant DbDateTimeEdit::value() const
{
    if (null_) return {};
    // A display format without time sections gives a QDate; otherwise the full date and time are
    // given.
    if (!displayedSections().testAnyFlags(QDateTimeEdit::TimeSections_Mask)) return dateTime().date();
    return dateTime();
}

void DbDateTimeEdit::setValue(const QVariant &value)
{
    const QSignalBlocker block(this);
    // A null value keeps today's midnight inside the editor and an empty line.
    if (value.isNull() || !value.isValid()) {
        null_ = true;
        setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        lineEdit()->clear();
        return;
    }
    null_ = false;
    if (value.typeId() == QMetaType::QDate)
        setDateTime(QDateTime(value.toDate(), QTime(0, 0)));
    else
        setDateTime(value.toDateTime());
    // The line text is set from the new date, refilling a line that an earlier null had cleared.
    lineEdit()->setText(textFromDateTime(dateTime()));
}

void DbDateTimeEdit::keyPressEvent(QKeyEvent *event)
{
    // Delete or Backspace with the whole text selected makes the field null instead of editing one
    // section.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        lineEdit()->selectedText() == lineEdit()->text()) {
        setNull();
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
}

// ---- DbComboBox ----

DbComboBox::DbComboBox(QWidget *parent) : QComboBox(parent), link_(new FieldLink(this))
{
    link_->read = [this] { return value(); };
    link_->write = [this](const QVariant &v) { setValue(v); };
    connect(this, &QComboBox::activated, this, [this] { storeQuietly(link_); });
    connect(this, &QComboBox::editTextChanged, this, [this] {
        // In an editable box each typed change is stored; edits made under a blocker are skipped.
        if (isEditable() && !signalsBlocked()) storeQuietly(link_);
    });
    // A box made editable after its construction gets its line edit then.
    connect(link_, &FieldLink::valueChanged, this, [this] {
        if (isEditable()) TextGuard::guard(this, link_->textLength());
    });
}

void DbComboBox::bind(db::DataSet *dataSet, const QString &field) { link_->bind(dataSet, field); }

void DbComboBox::setItems(const QStringList &texts, const QVariantList &keys)
{
    const QSignalBlocker block(this);
    clear();
    addItems(texts);
    keys_ = keys;
    // No item is current after a refill; load then selects the field's value.
    setCurrentIndex(-1);
    link_->load();
}

QVariant DbComboBox::value() const
{
    if (!keys_.isEmpty()) {
        const int i = currentIndex();
        // With keys, the result is the current item's key. It is null when no item is current, or
        // when an editable box's typed text differs from the item's text.
        return i >= 0 && i < keys_.size() && (!isEditable() || itemText(i) == currentText()) ? keys_[i] : QVariant();
    }
    return currentText().isEmpty() ? QVariant() : QVariant(currentText());
}

void DbComboBox::setValue(const QVariant &value)
{
    const QSignalBlocker block(this);
    if (!keys_.isEmpty()) {
        int found = -1;
        // The last matching key wins; a null value matches nothing and clears the selection.
        for (int i = 0; i < keys_.size() && !value.isNull(); ++i)
            if (keys_[i] == value) found = i;
        setCurrentIndex(found);
        if (found < 0 && isEditable()) setEditText({});
        return;
    }
    const int i = findText(value.toString());
    setCurrentIndex(i);
    // An editable box without keys shows the value even when no item matches it.
    if (isEditable()) setEditText(value.toString());
}

// ---- DbLookupComboBox ----

DbLookupComboBox::DbLookupComboBox(QWidget *parent) : QComboBox(parent), link_(new FieldLink(this))
{
    link_->read = [this] { return value(); };
    link_->write = [this](const QVariant &v) { setValue(v); };
    connect(this, &QComboBox::activated, this, [this] { storeQuietly(link_); });
}

void DbLookupComboBox::bind(db::DataSet *dataSet, const QString &field) { link_->bind(dataSet, field); }

void DbLookupComboBox::setLookupItems(const QVector<QPair<QVariant, QString>> &items)
{
    const QSignalBlocker block(this);
    clear();
    for (const auto &[key, text] : items) addItem(text, key);
    setCurrentIndex(-1);
    link_->load();
}

void DbLookupComboBox::setLookupDataSet(db::DataSet &list, const QString &keyField, const QString &listField)
{
    // The list is opened when needed and read in full, so every row becomes a choice.
    if (!list.isOpen()) list.open();
    list.fetchAll();
    QVector<QPair<QVariant, QString>> items;
    for (int r = 0; r < list.rowCount(); ++r)
        items.append({list.row(r).value(keyField), list.row(r).asString(listField)});
    setLookupItems(items);
}

QVariant DbLookupComboBox::value() const { return currentIndex() >= 0 ? itemData(currentIndex()) : QVariant(); }

void DbLookupComboBox::setValue(const QVariant &key)
{
    const QSignalBlocker block(this);
    int found = -1;
    // A key matches when it is equal, or when both its integer and string forms agree; for
    // example, the string "5" matches the number 5. The last match wins, and a null key selects
    // nothing.
    for (int i = 0; i < count() && !key.isNull(); ++i)
        if (itemData(i) == key ||
            (itemData(i).toLongLong() == key.toLongLong() && itemData(i).toString() == key.toString()))
            found = i;
    setCurrentIndex(found);
}

}  // namespace grid
