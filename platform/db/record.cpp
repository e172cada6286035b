/*
 * Implements the fixed-point Decimal and the Record row. Decimal keeps a scaled integer and
 * converts through powers of ten. Record holds one value per entry of a shared Fields list, finds
 * columns by name, normalizes each value it stores, and offers typed reads that convert between
 * the stored QVariant types. Free functions sort a QVariant into a ValueKind and turn any numeric
 * kind into a double.
 */
#include "platform/db/record.h"

#include "platform/db/error.h"

#include <cmath>

namespace db {

namespace {

// 10^n by repeated multiplication; n of zero or below gives 1, so pow10(2) is 100 and pow10(0) is
// 1.
qint64 pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

const QVariant &nullValue()
{
    // One shared null value that clearValues copies into every slot.
    static const QVariant v;
    return v;
}

}  // namespace

Decimal Decimal::fromDouble(double value, int scale)
{
    // Scales, then rounds to the nearest unit: fromDouble(1.5, 2) gives llround(150.0), which is
    // 150 units.
    return Decimal{qint64(std::llround(value * double(pow10(scale)))), scale};
}

double Decimal::toDouble() const { return double(units) / double(pow10(scale)); }

QString Decimal::toString() const
{
    // A scale of zero or below has no fraction part: units 7 with scale -1 prints "70".
    if (scale <= 0) return QString::number(units * pow10(-scale));
    const qint64 p = pow10(scale);
    const qint64 whole = units / p;
    const qint64 frac = units % p;
    // The sign is taken from units because whole may be 0: units -5 with scale 2 gives whole 0 and
    // frac -5, printed as "-" + "0" + "." + "05", which is "-0.05".
    QString s = (units < 0 ? QStringLiteral("-") : QString()) + QString::number(qAbs(whole));
    return s + u'.' + QString::number(qAbs(frac)).rightJustified(scale, u'0');
}

QVariant normalized(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString().isEmpty() ? QVariant() : value;
    case QMetaType::QDate: return value.toDate().isValid() ? value : QVariant();
    case QMetaType::QDateTime: return value.toDateTime().isValid() ? value : QVariant();
    case QMetaType::QTime: return value.toTime().isValid() ? value : QVariant();
    default: return value;
    }
}

Record::Record(std::shared_ptr<const Fields> fields) : fields_(std::move(fields))
{
    // One null value per field; a record without fields holds no values.
    values_.resize(fields_ ? fields_->size() : 0);
}

const Fields &Record::fields() const
{
    static const Fields none;
    // A record built without fields reports an empty list instead of dereferencing null.
    return fields_ ? *fields_ : none;
}

const Field &Record::field(int index) const { return fields().at(index); }

int Record::indexOf(const QString &name) const
{
    const Fields &f = fields();
    // The exact-case pass runs first, so a name matching two columns that differ only in case
    // picks the exact one.
    for (int i = 0; i < f.size(); ++i)
        if (f[i].name == name) return i;
    for (int i = 0; i < f.size(); ++i)
        if (f[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int Record::indexOfOrThrow(const QString &name) const
{
    const int i = indexOf(name);
    if (i < 0) throw Error(QStringLiteral("Field \"%1\" not found").arg(name));
    return i;
}

const QVariant &Record::value(int index) const
{
    if (index < 0 || index >= values_.size()) throw Error(QStringLiteral("Field index %1 out of range").arg(index));
    return values_[index];
}

const QVariant &Record::value(const QString &name) const { return value(indexOfOrThrow(name)); }

void Record::setValue(int index, const QVariant &value)
{
    if (index < 0 || index >= values_.size()) throw Error(QStringLiteral("Field index %1 out of range").arg(index));
    // Every stored value goes through normalized, so empty text and invalid dates are stored as
    // NULL.
    values_[index] = normalized(value);
}

void Record::setValue(const QString &name, const QVariant &value) { setValue(indexOfOrThrow(name), value); }

void Record::clearValues()
{
    for (QVariant &v : values_) v = nullValue();
}

QString Record::asString(const QString &name) const
{
    const QVariant &v = value(name);
    if (v.isNull()) return {};
    // A Decimal is printed with its own toString: units 1230 with scale 2 gives "12.30".
    if (v.metaType() == QMetaType::fromType<Decimal>()) return v.value<Decimal>().toString();
    return v.toString();
}

int Record::asInteger(const QString &name) const
{
    const QVariant &v = value(name);
    // Doubles are rounded, not truncated: 2.6 gives 3.
    if (v.typeId() == QMetaType::Double) return int(std::lround(v.toDouble()));
    return v.toInt();
}

qint64 Record::asInt64(const QString &name) const
{
    const QVariant &v = value(name);
    if (v.typeId() == QMetaType::Double) return std::llround(v.toDouble());
    return v.toLongLong();
}

double Record::asDouble(const QString &name) const { return toDouble(value(name)); }

Decimal Record::asDecimal(const QString &name, int scale) const
{
    const QVariant &v = value(name);
    if (v.metaType() == QMetaType::fromType<Decimal>()) {
        Decimal d = v.value<Decimal>();
        if (d.scale == scale) return d;
        // A Decimal of another scale is rescaled through double: units 1234 at scale 2 asked at
        // scale 1 is 12.34, which becomes 123 units.
        return Decimal::fromDouble(d.toDouble(), scale);
    }
    return Decimal::fromDouble(v.toDouble(), scale);
}

QDateTime Record::asDateTime(const QString &name) const
{
    const QVariant &v = value(name);
    // A bare date becomes that day at midnight.
    if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
    return v.toDateTime();
}

QDate Record::asDate(const QString &name) const
{
    const QVariant &v = value(name);
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    return v.toDate();
}

bool Record::asBoolean(const QString &name) const
{
    const QVariant &v = value(name);
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    // Anything but bool counts as true only when its value as a double is above 0, so NULL and
    // text that is not a number give false.
    return v.toDouble() > 0;
}

ValueKind valueKind(const QVariant &value)
{
    // NULL is tested first, so a null of any type is Null; Decimal is tested before the switch
    // because its type has no case there.
    if (value.isNull()) return ValueKind::Null;
    if (value.metaType() == QMetaType::fromType<Decimal>()) return ValueKind::Decimal;
    switch (value.typeId()) {
    case QMetaType::Bool: return ValueKind::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return ValueKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float: return ValueKind::Float;
    case QMetaType::QDate: return ValueKind::Date;
    case QMetaType::QTime: return ValueKind::Time;
    case QMetaType::QDateTime: return ValueKind::DateTime;
    default: return ValueKind::Text;
    }
}

bool isNumeric(const QVariant &value)
{
    const ValueKind kind = valueKind(value);
    return kind == ValueKind::Integer || kind == ValueKind::Float || kind == ValueKind::Decimal;
}

double toDouble(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Decimal>()) return value.value<Decimal>().toDouble();
    return value.toDouble();
}

}  // namespace db
