#pragma once

#include "platform/db/dataset.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPair>
#include <QVector>

namespace grid {

// Binds one widget to one field of a data set: shows the current row's
// value whenever the data set moves, reopens or posts, and writes what the
// operator changes into the row (starting an edit on a browsed row). The
// widget gives `read` (its value, invalid for none) and `write` (show a
// value); `changedSignal` is the widget's own "value changed by the user"
// moment, connected by the editor.
class FieldLink : public QObject, private db::DataSetObserver {
    Q_OBJECT
public:
    explicit FieldLink(QObject *owner);
    ~FieldLink() override;

    void bind(db::DataSet *dataSet, const QString &field);
    db::DataSet *dataSet() const { return dataSet_; }
    const QString &field() const { return field_; }
    bool isBound() const { return dataSet_ && !field_.isEmpty(); }

    std::function<QVariant()> read;
    std::function<void(const QVariant &)> write;

    // The characters the field's column holds, as the data set's select
    // declares it; 0 when it is no text or not known yet.
    int textLength() const;

    // Shows the field's present value.
    void load();
    // Writes the widget's value into the row; errors (no row, closed set)
    // come back as db::Error.
    void store();

signals:
    // The field's value changed (loaded or stored).
    void valueChanged(const QVariant &value);

private:
    void dataSetChanged(db::DataSet &dataSet, const db::DataSetChange &change) override;
    void dataSetDestroyed(db::DataSet &dataSet) override;

    db::DataSet *dataSet_ = nullptr;
    QString field_;
    bool loading_ = false;
    bool storing_ = false;
};

// Text field editor. Empty text is NULL. It takes no more characters than
// the field's column holds and only those the database can store (see
// TextGuard), the column's length read from the data set's select.
class DbEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DbEdit(QWidget *parent = nullptr);
    void bind(db::DataSet *dataSet, const QString &field);
    FieldLink *link() const { return link_; }

private:
    FieldLink *link_;
};

// Number editor: accepts a number with either separator; shows it with
// `decimals` places (the display format when set). Empty is NULL; text that
// is no number is refused (the field keeps its value, hasValidValue false).
class DbNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DbNumberEdit(QWidget *parent = nullptr);
    void bind(db::DataSet *dataSet, const QString &field);
    void setDecimals(int decimals);
    int decimals() const { return decimals_; }
    void setDisplayFormat(const QString &format) { displayFormat_ = format; }
    bool hasValidValue() const;
    QVariant value() const;  // double or int (decimals 0), invalid for empty
    FieldLink *link() const { return link_; }

private:
    FieldLink *link_;
    int decimals_ = 2;
    QString displayFormat_;
};

// Date-time editor with an empty state for NULL (cleared by Delete when
// `nullable`). The display format is a Qt one ("dd.MM.yy HH:mm").
class DbDateTimeEdit : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit DbDateTimeEdit(QWidget *parent = nullptr);
    void bind(db::DataSet *dataSet, const QString &field);
    bool isNull() const { return null_; }
    void setNull();
    QVariant value() const;  // QDateTime (QDate in date mode), invalid when empty
    void setValue(const QVariant &value);
    FieldLink *link() const { return link_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    FieldLink *link_;
    bool null_ = true;
};

// Combo box of texts (typing allowed when editable). With key items the
// field holds the key of the chosen entry, else its text; typing a text is
// held to the field's column as in DbEdit.
class DbComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DbComboBox(QWidget *parent = nullptr);
    void bind(db::DataSet *dataSet, const QString &field);
    void setItems(const QStringList &texts, const QVariantList &keys = {});
    QVariant value() const;
    void setValue(const QVariant &value);
    FieldLink *link() const { return link_; }

private:
    FieldLink *link_;
    QVariantList keys_;
};

// Lookup combo box: shows the name of the entry whose key is the field's
// value; the list comes as key/name pairs or from a data set's key and list
// fields (read when given).
class DbLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DbLookupComboBox(QWidget *parent = nullptr);
    void bind(db::DataSet *dataSet, const QString &field);
    void setLookupItems(const QVector<QPair<QVariant, QString>> &items);
    void setLookupDataSet(db::DataSet &list, const QString &keyField, const QString &listField);
    QVariant value() const;  // key of the chosen entry, invalid for none
    void setValue(const QVariant &key);
    FieldLink *link() const { return link_; }

private:
    FieldLink *link_;
};

}  // namespace grid
