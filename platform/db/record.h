#pragma once

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

namespace db {

// An exact number with a fixed count of decimal places (NUMERIC/DECIMAL
// columns, money with 2 places). Bound as a scaled integer, so no rounding
// happens on the way to the database.
struct Decimal {
    qint64 units = 0;  // value * 10^scale
    int scale = 2;

    static Decimal fromDouble(double value, int scale = 2);
    double toDouble() const;
    QString toString() const;  // "12.30", "-0.05"
    bool operator==(const Decimal &) const = default;
};

// Description of one column of a result.
struct Field {
    QString name;       // alias as the statement names it ("Id" for `"CardId" as "Id"`)
    QString relation;   // table or procedure the column comes from, empty for expressions
    unsigned type = 0;  // Firebird SQL type without the null flag (SQL_VARYING, SQL_LONG, ...)
    int subType = 0;
    int scale = 0;        // negative for NUMERIC/DECIMAL
    unsigned length = 0;  // bytes
    bool nullable = true;
};

using Fields = QVector<Field>;

// One row: values by column, found by name without regard to case. Values
// come as QVariant: text QString, SMALLINT/INTEGER int, BIGINT qlonglong,
// NUMERIC/DECIMAL and floating point double, DATE QDate, TIMESTAMP QDateTime,
// TIME QTime, BOOLEAN bool, text BLOB QString, other BLOB QByteArray; NULL is
// an invalid QVariant.
class Record {
public:
    Record() = default;
    explicit Record(std::shared_ptr<const Fields> fields);

    int count() const { return int(values_.size()); }
    const Fields &fields() const;
    const std::shared_ptr<const Fields> &sharedFields() const { return fields_; }
    const Field &field(int index) const;
    // Index of the column with that name, exact case first, then without
    // regard to case; -1 when there is none.
    int indexOf(const QString &name) const;
    // Like indexOf, but a missing column is an error.
    int indexOfOrThrow(const QString &name) const;
    bool contains(const QString &name) const { return indexOf(name) >= 0; }

    const QVariant &value(int index) const;
    const QVariant &value(const QString &name) const;
    // Empty text is stored as NULL.
    void setValue(int index, const QVariant &value);
    void setValue(const QString &name, const QVariant &value);
    void clearValues();

    bool isNull(const QString &name) const { return value(name).isNull(); }
    // Typed reads; NULL gives the empty text, 0, an invalid date.
    QString asString(const QString &name) const;
    int asInteger(const QString &name) const;
    qint64 asInt64(const QString &name) const;
    double asDouble(const QString &name) const;
    Decimal asDecimal(const QString &name, int scale = 2) const;
    QDateTime asDateTime(const QString &name) const;
    QDate asDate(const QString &name) const;
    bool asBoolean(const QString &name) const;  // numbers: true when above 0

    const QVector<QVariant> &values() const { return values_; }
    void setValues(QVector<QVariant> values) { values_ = std::move(values); }

private:
    std::shared_ptr<const Fields> fields_;
    QVector<QVariant> values_;
};

// Empty text and invalid dates and times become NULL; everything else
// stays as it is.
QVariant normalized(const QVariant &value);

// The kinds of value this layer tells apart: the one mapping from QVariant
// types that binding a parameter and showing a value in a grid both follow.
// Every text-like type (QString, QByteArray, anything else) is Text.
enum class ValueKind { Null, Decimal, Boolean, Integer, Float, Date, Time, DateTime, Text };
ValueKind valueKind(const QVariant &value);
// Integer, Float or Decimal.
bool isNumeric(const QVariant &value);
// A number of any numeric kind as a double; a Decimal by its units.
double toDouble(const QVariant &value);

}  // namespace db

Q_DECLARE_METATYPE(db::Decimal)
