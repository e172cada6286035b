/*
 * Converts single values between QVariant and the client library's message buffers. slotFor picks
 * the type a parameter value travels in, the put functions write a non-null value at its place,
 * and the read functions decode a column's bytes back into a QVariant. Text goes through code page
 * 1251 unless its character set is octets, and dates count days from the Modified Julian epoch.
 * Blobs are written and read through blob handles of the given transaction.
 */
#include "platform/db/messagevalues.h"

#include "platform/db/record.h"
#include "platform/text/cp1251.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstring>

namespace db::msg {

namespace {

constexpr unsigned kCharsetOctets = 1;
// The character set given to text parameters, so the server takes their bytes as code page 1251.
constexpr unsigned kCharsetWin1251 = 52;
constexpr unsigned kMaxVarying = 32765;
// Modified Julian day 0 (1858-11-17), the day count of Firebird dates.
constexpr qint64 kMjdOffset = 2400001;
// Blobs travel in segments of at most this many bytes.
constexpr qsizetype kSegment = 32768;

// 10 to the power of -scale: scale -2 gives 100; zero or a positive scale gives 1.
qint64 scaleFactor(int scale)
{
    qint64 p = 1;
    for (int i = 0; i < -scale; ++i) p *= 10;
    return p;
}

QVariant scaled(qint64 v, int scale)
{
    // An unscaled value stays an integer; a scaled one becomes a double, e.g. 12345 at scale -2
    // reads as 123.45, with a double's rounding.
    if (scale == 0) return QVariant(v);
    return QVariant(double(v) / double(scaleFactor(scale)));
}

QByteArray textBytes(const QVariant &v)
{
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    return cp1251::fromUnicode(v.toString());
}

template <typename T>
T load(const unsigned char *p)
{
    // memcpy reads and writes a value at an offset that may not be aligned for its type.
    T x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

template <typename T>
void store(unsigned char *p, const T &x)
{
    std::memcpy(p, &x, sizeof x);
}

// 2000-01-01 is Julian day 2451545 and goes as 51544. Times count ten-thousandths of a second,
// hence milliseconds times 10; reading divides by 10 and drops the last digit.
ISC_DATE dayNumber(const QDate &d) { return ISC_DATE(d.toJulianDay() - kMjdOffset); }
ISC_TIME timeOfDay(const QTime &t) { return ISC_TIME(t.msecsSinceStartOfDay()) * 10; }
QDate dayOf(ISC_DATE d) { return QDate::fromJulianDay(qint64(d) + kMjdOffset); }
QTime timeOf(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(int(t / 10)); }

}  // namespace

Slot slotFor(const QVariant &v, unsigned ownType, unsigned place)
{
    switch (valueKind(v)) {
    // A Decimal goes as its units in a 64-bit integer, with its scale negated in the slot so the
    // server places the decimal point.
    case ValueKind::Decimal: return {SQL_INT64, 8, -v.value<Decimal>().scale, 0, 0};
    case ValueKind::Boolean:
        // Only a BOOLEAN parameter takes a boolean; for any other, true and false travel as the
        // integers 1 and 0.
        return ownType == SQL_BOOLEAN ? Slot{SQL_BOOLEAN, 1, 0, 0, 0} : Slot{SQL_INT64, 8, 0, 0, 0};
    case ValueKind::Integer: return {SQL_INT64, 8, 0, 0, 0};
    case ValueKind::Float: return {SQL_DOUBLE, 8, 0, 0, 0};
    case ValueKind::Date: return {SQL_TYPE_DATE, 4, 0, 0, 0};
    case ValueKind::Time: return {SQL_TYPE_TIME, 4, 0, 0, 0};
    case ValueKind::DateTime: return {SQL_TIMESTAMP, 8, 0, 0, 0};
    case ValueKind::Null:
    case ValueKind::Text: break;
    }
    // Text; the room is rounded up so that one message layout serves many
    // values.
    const unsigned len = unsigned(textBytes(v).size());
    if (len > kMaxVarying)
        throw Error(QStringLiteral("Text of %1 bytes is too long for parameter %2").arg(len).arg(place));
    // Room rounded up to a multiple of 32, at least 32 and at most kMaxVarying: 0 bytes take 32,
    // 40 take 64, 32765 take 32765.
    return {SQL_VARYING, qMin(kMaxVarying, qMax(32u, (len + 31u) / 32u * 32u)), 0, 0, kCharsetWin1251};
}

void putInt64(unsigned char *p, const QVariant &v)
{
    qint64 x;
    if (v.metaType() == QMetaType::fromType<Decimal>())
        x = v.value<Decimal>().units;
    else if (v.typeId() == QMetaType::Bool)
        x = v.toBool() ? 1 : 0;
    else
        x = v.toLongLong();
    store(p, x);
}

void putBoolean(unsigned char *p, const QVariant &v) { *p = v.toBool() ? 1 : 0; }

void putDouble(unsigned char *p, const QVariant &v) { store(p, v.toDouble()); }

void putDate(unsigned char *p, const QVariant &v) { store(p, dayNumber(v.toDate())); }

void putTime(unsigned char *p, const QVariant &v) { store(p, timeOfDay(v.toTime())); }

void putTimestamp(unsigned char *p, const QVariant &v)
{
    const QDateTime dt = v.toDateTime();
    ISC_TIMESTAMP ts;
    ts.timestamp_date = dayNumber(dt.date());
    ts.timestamp_time = timeOfDay(dt.time());
    store(p, ts);
}

// A VARCHAR place is a two-byte length followed by the bytes; the slot was sized from these same
// bytes, so they fit its room.
void putVarying(unsigned char *p, const QVariant &v)
{
    const QByteArray bytes = textBytes(v);
    const unsigned short len = static_cast<unsigned short>(bytes.size());
    store(p, len);
    std::memcpy(p + 2, bytes.constData(), len);
}

void putBlob(Firebird::IAttachment *att, Firebird::ITransaction *tra, unsigned char *p, const QVariant &v)
{
    fb::Status st;
    const QByteArray bytes = textBytes(v);
    ISC_QUAD id{};
    // The blob is created in the given transaction, written in segments of at most kSegment bytes
    // and closed, and only then is its id stored in the message; on failure the handle is released
    // and the error passes on.
    Firebird::IBlob *blob = att->createBlob(&st, tra, &id, 0, nullptr);
    try {
        for (qsizetype off = 0; off < bytes.size(); off += kSegment) {
            const qsizetype part = qMin<qsizetype>(kSegment, bytes.size() - off);
            blob->putSegment(&st, unsigned(part), bytes.constData() + off);
        }
        blob->close(&st);
    } catch (...) {
        blob->release();
        throw;
    }
    store(p, id);
}

QVariant readText(const unsigned char *p, unsigned length, unsigned charset)
{
    // Octets come back as raw bytes; other text is decoded and the blanks that pad a CHAR to its
    // length are stripped.
    const QByteArray bytes(reinterpret_cast<const char *>(p), int(length));
    if (charset == kCharsetOctets) return bytes;
    QString s = cp1251::toUnicode(bytes);
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == u' ') --end;
    s.truncate(end);
    return s;
}

QVariant readVarying(const unsigned char *p, unsigned charset)
{
    const auto len = load<unsigned short>(p);
    const QByteArray bytes(reinterpret_cast<const char *>(p + 2), len);
    return charset == kCharsetOctets ? QVariant(bytes) : QVariant(cp1251::toUnicode(bytes));
}

QVariant readShort(const unsigned char *p, int scale)
{
    const auto x = load<qint16>(p);
    return scale ? scaled(x, scale) : QVariant(int(x));
}

QVariant readLong(const unsigned char *p, int scale)
{
    const auto x = load<qint32>(p);
    return scale ? scaled(x, scale) : QVariant(int(x));
}

QVariant readInt64(const unsigned char *p, int scale) { return scaled(load<qint64>(p), scale); }

QVariant readFloat(const unsigned char *p) { return double(load<float>(p)); }

QVariant readDouble(const unsigned char *p) { return load<double>(p); }

QVariant readDate(const unsigned char *p) { return dayOf(load<ISC_DATE>(p)); }

QVariant readTime(const unsigned char *p) { return timeOf(load<ISC_TIME>(p)); }

QVariant readTimestamp(const unsigned char *p)
{
    const auto ts = load<ISC_TIMESTAMP>(p);
    return QDateTime(dayOf(ts.timestamp_date), timeOf(ts.timestamp_time));
}

QVariant readBoolean(const unsigned char *p) { return *p != 0; }

QVariant readBlob(Firebird::IAttachment *att, Firebird::ITransaction *tra, const unsigned char *p, bool text)
{
    fb::Status st;
    auto blobId = load<ISC_QUAD>(p);
    // Segments are read until the blob reports no more data, each partial segment appended as it
    // comes; on failure the handle is released and the error passes on.
    Firebird::IBlob *blob = att->openBlob(&st, tra, &blobId, 0, nullptr);
    QByteArray bytes;
    try {
        char chunk[kSegment];
        for (;;) {
            unsigned got = 0;
            const int rc = blob->getSegment(&st, sizeof chunk, chunk, &got);
            if (rc == Firebird::IStatus::RESULT_NO_DATA) break;
            bytes.append(chunk, got);
        }
        blob->close(&st);
    } catch (...) {
        blob->release();
        throw;
    }
    // Sub type 1 is decoded from code page 1251; any other blob stays bytes.
    return text ? QVariant(cp1251::toUnicode(bytes)) : QVariant(bytes);
}

}  // namespace db::msg
