#include "platform/db/query.h"

#include "platform/db/database.h"
#include "platform/db/fbapi.h"
#include "platform/db/sqltext.h"
#include "platform/db/transaction.h"
#include "platform/text/cp1251.h"

#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <vector>

namespace db {

namespace {

constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetWin1251 = 52;
constexpr unsigned kMaxVarying = 32765;
// Modified Julian day 0 (1858-11-17), the day count of Firebird dates.
constexpr qint64 kMjdOffset = 2400001;

// The type a value travels as; the server converts it to the parameter's own.
struct Slot {
    unsigned type = 0;
    unsigned length = 0;
    int scale = 0;
    int subType = 0;
    unsigned charset = 0;
    bool operator==(const Slot &) const = default;
};

qint64 scaleFactor(int scale)
{
    qint64 p = 1;
    for (int i = 0; i < -scale; ++i) p *= 10;
    return p;
}

QVariant scaled(qint64 v, int scale)
{
    if (scale == 0) return QVariant(v);
    return QVariant(double(v) / double(scaleFactor(scale)));
}

QByteArray textBytes(const QVariant &v)
{
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    return cp1251::fromUnicode(v.toString());
}

}  // namespace

struct Query::Impl {
    // What the handles below belong to. The client library must not be
    // asked to close a cursor or free a statement whose transaction or
    // attachment has ended (it can hang); such handles are only released.
    const Transaction *tr = nullptr;  // outlives the query
    quint64 dbGeneration = 0;
    quint64 cursorGeneration = 0;

    ParsedSql parsed;
    Firebird::IStatement *stmt = nullptr;
    Firebird::IMessageMetadata *inMeta = nullptr;
    Firebird::IMessageMetadata *outMeta = nullptr;
    Firebird::IResultSet *cursor = nullptr;
    unsigned flags = 0;
    std::shared_ptr<const Fields> fields;
    std::vector<unsigned char> outBuf;

    Firebird::IMessageMetadata *bindMeta = nullptr;
    std::vector<Slot> bindSlots;
    std::vector<unsigned char> inBuf;

    ~Impl()
    {
        closeCursor();
        fb::release(bindMeta);
        fb::release(inMeta);
        fb::release(outMeta);
        if (stmt && !attachmentLive()) fb::release(stmt);
        if (stmt) {
            try {
                fb::Status st;
                stmt->free(&st);  // releases on success
                stmt = nullptr;
            } catch (const Firebird::FbException &) {
                fb::release(stmt);
            }
        }
    }

    bool attachmentLive() const
    {
        return tr && tr->hasDatabase() && tr->database().isAttached() && tr->database().generation() == dbGeneration;
    }

    bool cursorLive() const { return attachmentLive() && tr->isActive() && tr->generation() == cursorGeneration; }

    void closeCursor()
    {
        if (!cursor) return;
        if (!cursorLive()) {
            fb::release(cursor);
            return;
        }
        try {
            fb::Status st;
            cursor->close(&st);  // releases on success
            cursor = nullptr;
        } catch (const Firebird::FbException &) {
            // The transaction already ended and took the cursor with it.
            fb::release(cursor);
        }
    }

    unsigned outCount() const { return fields ? unsigned(fields->size()) : 0; }
};

Query::Query(Transaction &tr, const QString &sql) : tr_(&tr), sql_(sql) {}

Query::~Query() = default;

void Query::unprepare()
{
    impl_.reset();
    hasRow_ = false;
    record_ = Record();
}

void Query::setMacro(const QString &name, const QString &sqlText)
{
    unprepare();
    macros_[name] = sqlText;
}

void Query::setParam(const QString &name, const QVariant &value) { params_[nameKey(name)] = normalized(value); }

void Query::setParam(int index, const QVariant &value) { positional_[index] = normalized(value); }

void Query::clearParams()
{
    params_.clear();
    positional_.clear();
}

QStringList Query::paramNames()
{
    prepare();
    return impl_->parsed.params;
}

bool Query::hasParam(const QString &name)
{
    const QString key = nameKey(name);
    for (const QString &p : paramNames())
        if (nameKey(p) == key) return true;
    return false;
}

const Fields &Query::fields()
{
    prepare();
    return *impl_->fields;
}

QString Query::plan()
{
    prepare();
    QString text;
    fb::guarded([&] {
        fb::Status st;
        text = cp1251::toUnicode(QByteArray(impl_->stmt->getPlan(&st, false)));
    });
    return text.trimmed();
}

bool Query::isOpen() const { return impl_ && impl_->cursor; }

void Query::prepare()
{
    if (impl_ && impl_->attachmentLive()) return;
    unprepare();  // nothing, or a statement of an attachment that has ended
    auto impl = std::make_unique<Impl>();
    impl->parsed = rewriteParams(expandMacros(sql_, macros_));
    Firebird::IAttachment *att = tr_->database().handle();
    Firebird::ITransaction *tra = tr_->handle();
    impl->tr = tr_;
    impl->dbGeneration = tr_->database().generation();
    fb::guarded([&] {
        fb::Status st;
        const QByteArray text = cp1251::fromUnicode(impl->parsed.sql);
        impl->stmt = att->prepare(&st, tra, unsigned(text.size()), text.constData(), 3,
                                  Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        impl->flags = impl->stmt->getFlags(&st);
        impl->inMeta = impl->stmt->getInputMetadata(&st);
        impl->outMeta = impl->stmt->getOutputMetadata(&st);
        auto fields = std::make_shared<Fields>();
        const unsigned n = impl->outMeta->getCount(&st);
        for (unsigned i = 0; i < n; ++i) {
            Field f;
            f.name = cp1251::toUnicode(QByteArray(impl->outMeta->getAlias(&st, i)));
            f.relation = cp1251::toUnicode(QByteArray(impl->outMeta->getRelation(&st, i)));
            f.type = impl->outMeta->getType(&st, i);
            f.subType = impl->outMeta->getSubType(&st, i);
            f.scale = impl->outMeta->getScale(&st, i);
            f.length = impl->outMeta->getLength(&st, i);
            f.nullable = impl->outMeta->isNullable(&st, i);
            fields->push_back(f);
        }
        impl->fields = fields;
        impl->outBuf.assign(impl->outMeta->getMessageLength(&st), 0);
        const unsigned inCount = impl->inMeta->getCount(&st);
        if (inCount != unsigned(impl->parsed.params.size()))
            throw Error(QStringLiteral("Statement has %1 parameters, its text names %2")
                            .arg(inCount)
                            .arg(impl->parsed.params.size()));
    });
    impl_ = std::move(impl);
    record_ = Record(impl_->fields);
}

// Builds the input message from the parameters' values.
static void bindValues(Firebird::IAttachment *att, Firebird::ITransaction *tra, Firebird::IMessageMetadata *inMeta,
                       const QVector<QVariant> &values, Firebird::IMessageMetadata *&bindMeta,
                       std::vector<Slot> &bindSlots, std::vector<unsigned char> &buf)
{
    fb::Status st;
    const unsigned n = inMeta->getCount(&st);
    std::vector<Slot> wanted(n);
    for (unsigned i = 0; i < n; ++i) {
        const QVariant &v = values[int(i)];
        const unsigned own = inMeta->getType(&st, i) & ~1u;
        Slot s;
        if (v.isNull() || own == SQL_BLOB) {
            s.type = own;
            s.length = inMeta->getLength(&st, i);
            s.scale = inMeta->getScale(&st, i);
            s.subType = inMeta->getSubType(&st, i);
            s.charset = inMeta->getCharSet(&st, i);
        } else {
            switch (valueKind(v)) {
            case ValueKind::Decimal: s = {SQL_INT64, 8, -v.value<Decimal>().scale, 0, 0}; break;
            case ValueKind::Boolean:
                s = own == SQL_BOOLEAN ? Slot{SQL_BOOLEAN, 1, 0, 0, 0} : Slot{SQL_INT64, 8, 0, 0, 0};
                break;
            case ValueKind::Integer: s = {SQL_INT64, 8, 0, 0, 0}; break;
            case ValueKind::Float: s = {SQL_DOUBLE, 8, 0, 0, 0}; break;
            case ValueKind::Date: s = {SQL_TYPE_DATE, 4, 0, 0, 0}; break;
            case ValueKind::Time: s = {SQL_TYPE_TIME, 4, 0, 0, 0}; break;
            case ValueKind::DateTime: s = {SQL_TIMESTAMP, 8, 0, 0, 0}; break;
            case ValueKind::Null:
            case ValueKind::Text: {
                // Text; the room is rounded up so that one message layout
                // serves many values.
                const unsigned len = unsigned(textBytes(v).size());
                if (len > kMaxVarying)
                    throw Error(QStringLiteral("Text of %1 bytes is too long for parameter %2").arg(len).arg(i + 1));
                s = {SQL_VARYING, qMin(kMaxVarying, qMax(32u, (len + 31u) / 32u * 32u)), 0, 0, kCharsetWin1251};
                break;
            }
            }
        }
        wanted[i] = s;
    }
    if (!bindMeta || wanted != bindSlots) {
        Firebird::IMetadataBuilder *b = inMeta->getBuilder(&st);
        try {
            for (unsigned i = 0; i < n; ++i) {
                const Slot &s = wanted[i];
                b->setType(&st, i, s.type | 1u);
                b->setLength(&st, i, s.length);
                b->setScale(&st, i, s.scale);
                b->setSubType(&st, i, s.subType);
                b->setCharSet(&st, i, s.charset);
            }
            Firebird::IMessageMetadata *m = b->getMetadata(&st);
            fb::release(bindMeta);
            bindMeta = m;
        } catch (...) {
            b->release();
            throw;
        }
        b->release();
        bindSlots = wanted;
        buf.assign(bindMeta->getMessageLength(&st), 0);
    }
    std::fill(buf.begin(), buf.end(), 0);
    for (unsigned i = 0; i < n; ++i) {
        const QVariant &v = values[int(i)];
        const Slot &s = wanted[i];
        unsigned char *p = buf.data() + bindMeta->getOffset(&st, i);
        auto *nullFlag = reinterpret_cast<short *>(buf.data() + bindMeta->getNullOffset(&st, i));
        *nullFlag = v.isNull() ? -1 : 0;
        if (v.isNull()) continue;
        switch (s.type) {
        case SQL_BLOB: {
            const QByteArray bytes = textBytes(v);
            ISC_QUAD id{};
            Firebird::IBlob *blob = att->createBlob(&st, tra, &id, 0, nullptr);
            try {
                for (qsizetype off = 0; off < bytes.size(); off += 32768) {
                    const qsizetype part = qMin<qsizetype>(32768, bytes.size() - off);
                    blob->putSegment(&st, unsigned(part), bytes.constData() + off);
                }
                blob->close(&st);
            } catch (...) {
                blob->release();
                throw;
            }
            std::memcpy(p, &id, sizeof id);
            break;
        }
        case SQL_INT64: {
            qint64 x;
            if (v.metaType() == QMetaType::fromType<Decimal>())
                x = v.value<Decimal>().units;
            else if (v.typeId() == QMetaType::Bool)
                x = v.toBool() ? 1 : 0;
            else
                x = v.toLongLong();
            std::memcpy(p, &x, 8);
            break;
        }
        case SQL_BOOLEAN: *p = v.toBool() ? 1 : 0; break;
        case SQL_DOUBLE: {
            const double x = v.toDouble();
            std::memcpy(p, &x, 8);
            break;
        }
        case SQL_TYPE_DATE: {
            const ISC_DATE d = ISC_DATE(v.toDate().toJulianDay() - kMjdOffset);
            std::memcpy(p, &d, 4);
            break;
        }
        case SQL_TYPE_TIME: {
            const ISC_TIME t = ISC_TIME(v.toTime().msecsSinceStartOfDay()) * 10;
            std::memcpy(p, &t, 4);
            break;
        }
        case SQL_TIMESTAMP: {
            const QDateTime dt = v.toDateTime();
            ISC_TIMESTAMP ts;
            ts.timestamp_date = ISC_DATE(dt.date().toJulianDay() - kMjdOffset);
            ts.timestamp_time = ISC_TIME(dt.time().msecsSinceStartOfDay()) * 10;
            std::memcpy(p, &ts, 8);
            break;
        }
        case SQL_VARYING: {
            const QByteArray bytes = textBytes(v);
            const unsigned short len = static_cast<unsigned short>(bytes.size());
            std::memcpy(p, &len, 2);
            std::memcpy(p + 2, bytes.constData(), len);
            break;
        }
        default: throw Error(QStringLiteral("Cannot bind a value to parameter %1").arg(i + 1));
        }
    }
}

static QVariant readBlob(Firebird::IAttachment *att, Firebird::ITransaction *tra, const ISC_QUAD &id, bool text)
{
    fb::Status st;
    ISC_QUAD blobId = id;
    Firebird::IBlob *blob = att->openBlob(&st, tra, &blobId, 0, nullptr);
    QByteArray bytes;
    try {
        char chunk[32768];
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
    return text ? QVariant(cp1251::toUnicode(bytes)) : QVariant(bytes);
}

void Query::fetchInto()
{
    Firebird::IAttachment *att = tr_->database().handle();
    Firebird::ITransaction *tra = tr_->handle();
    fb::Status st;
    const Fields &fs = *impl_->fields;
    const unsigned char *buf = impl_->outBuf.data();
    QVector<QVariant> values(fs.size());
    for (int i = 0; i < fs.size(); ++i) {
        const Field &f = fs[i];
        const short isNull = *reinterpret_cast<const short *>(buf + impl_->outMeta->getNullOffset(&st, unsigned(i)));
        if (isNull) continue;
        const unsigned char *p = buf + impl_->outMeta->getOffset(&st, unsigned(i));
        const unsigned charset = impl_->outMeta->getCharSet(&st, unsigned(i));
        QVariant v;
        switch (f.type & ~1u) {
        case SQL_TEXT: {
            const QByteArray bytes(reinterpret_cast<const char *>(p), int(f.length));
            if (charset == kCharsetOctets) {
                v = bytes;
            } else {
                QString s = cp1251::toUnicode(bytes);
                qsizetype end = s.size();
                while (end > 0 && s[end - 1] == u' ') --end;
                s.truncate(end);
                v = s;
            }
            break;
        }
        case SQL_VARYING: {
            unsigned short len;
            std::memcpy(&len, p, 2);
            const QByteArray bytes(reinterpret_cast<const char *>(p + 2), len);
            v = charset == kCharsetOctets ? QVariant(bytes) : QVariant(cp1251::toUnicode(bytes));
            break;
        }
        case SQL_SHORT: {
            qint16 x;
            std::memcpy(&x, p, 2);
            v = f.scale ? scaled(x, f.scale) : QVariant(int(x));
            break;
        }
        case SQL_LONG: {
            qint32 x;
            std::memcpy(&x, p, 4);
            v = f.scale ? scaled(x, f.scale) : QVariant(int(x));
            break;
        }
        case SQL_INT64: {
            qint64 x;
            std::memcpy(&x, p, 8);
            v = scaled(x, f.scale);
            break;
        }
        case SQL_FLOAT: {
            float x;
            std::memcpy(&x, p, 4);
            v = double(x);
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double x;
            std::memcpy(&x, p, 8);
            v = x;
            break;
        }
        case SQL_TYPE_DATE: {
            ISC_DATE d;
            std::memcpy(&d, p, 4);
            v = QDate::fromJulianDay(qint64(d) + kMjdOffset);
            break;
        }
        case SQL_TYPE_TIME: {
            ISC_TIME t;
            std::memcpy(&t, p, 4);
            v = QTime::fromMSecsSinceStartOfDay(int(t / 10));
            break;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, p, 8);
            v = QDateTime(QDate::fromJulianDay(qint64(ts.timestamp_date) + kMjdOffset),
                          QTime::fromMSecsSinceStartOfDay(int(ts.timestamp_time / 10)));
            break;
        }
        case SQL_BOOLEAN: v = *p != 0; break;
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, p, sizeof id);
            v = readBlob(att, tra, id, f.subType == 1);
            break;
        }
        case SQL_NULL: break;
        default: throw Error(QStringLiteral("Field \"%1\" has a type this program cannot read").arg(f.name));
        }
        values[i] = v;
    }
    record_.setValues(std::move(values));
}

Firebird::ITransaction *Query::bindInput()
{
    Firebird::IAttachment *att = tr_->database().handle();
    Firebird::ITransaction *tra = tr_->handle();
    QVector<QVariant> values;
    for (int i = 0; i < impl_->parsed.params.size(); ++i)
        values << (positional_.contains(i) ? positional_.value(i) : params_.value(nameKey(impl_->parsed.params[i])));
    fb::guarded([&] { bindValues(att, tra, impl_->inMeta, values, impl_->bindMeta, impl_->bindSlots, impl_->inBuf); });
    return tra;
}

void Query::exec()
{
    close();
    prepare();
    if (impl_->flags & Firebird::IStatement::FLAG_HAS_CURSOR) {
        open();
        next();
        return;
    }
    Firebird::ITransaction *tra = bindInput();
    fb::guarded([&] {
        fb::Status st;
        const bool hasOutput = impl_->outCount() > 0;
        impl_->stmt->execute(&st, tra, impl_->bindMeta, impl_->inBuf.data(), hasOutput ? impl_->outMeta : nullptr,
                             hasOutput ? impl_->outBuf.data() : nullptr);
        rowsAffected_ = int(impl_->stmt->getAffectedRecords(&st));
        hasRow_ = hasOutput;
        if (hasOutput) fetchInto();
    });
}

void Query::open()
{
    close();
    prepare();
    if (!(impl_->flags & Firebird::IStatement::FLAG_HAS_CURSOR))
        throw Error(QStringLiteral("Statement does not return rows"));
    Firebird::ITransaction *tra = bindInput();
    fb::guarded([&] {
        fb::Status st;
        impl_->cursor = impl_->stmt->openCursor(&st, tra, impl_->bindMeta, impl_->inBuf.data(), impl_->outMeta, 0);
        impl_->cursorGeneration = tr_->generation();
    });
    rowsAffected_ = 0;
}

bool Query::next()
{
    if (!isOpen()) throw Error(QStringLiteral("Query is not open"));
    if (!impl_->cursorLive()) {
        close();
        throw Error(QStringLiteral("Query was closed by the end of its transaction"));
    }
    return fb::guarded([&] {
        fb::Status st;
        hasRow_ = impl_->cursor->fetchNext(&st, impl_->outBuf.data()) == Firebird::IStatus::RESULT_OK;
        if (hasRow_)
            fetchInto();
        else
            record_.clearValues();
        return hasRow_;
    });
}

void Query::close()
{
    if (impl_) impl_->closeCursor();
    hasRow_ = false;
}

Record executeProcedure(Transaction &tr, const QString &procedure, const QVariantList &args)
{
    QString sql = QStringLiteral("execute procedure ") + quoteIdentifier(procedure);
    if (!args.isEmpty()) {
        QStringList marks;
        for (int i = 0; i < args.size(); ++i) marks << QStringLiteral("?");
        sql += u'(' + marks.join(QStringLiteral(", ")) + u')';
    }
    Query q(tr, sql);
    for (int i = 0; i < args.size(); ++i) q.setParam(i, args[i]);
    q.exec();
    return q.record();
}

qint64 genId(Transaction &tr, const QString &generator, int step)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    const QString name = plain.match(generator).hasMatch() ? generator : quoteIdentifier(generator);
    Query q(tr, QStringLiteral("select gen_id(%1, %2) from rdb$database").arg(name).arg(step));
    q.exec();
    return q.record().value(0).toLongLong();
}

QVector<Record> selectAll(Transaction &tr, const QString &sql, const QVariantHash &params)
{
    Query q(tr, sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.setParam(it.key(), it.value());
    QVector<Record> rows;
    q.open();
    while (q.next()) rows << q.record();
    return rows;
}

}  // namespace db
