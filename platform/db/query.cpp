/*
 * Runs one SQL statement in a transaction: the text is prepared on first use, after its macros are
 * expanded and its named parameters rewritten, and the prepared handles live in Impl with the
 * generations of the attachment and transaction they belong to. exec() runs a statement and reads
 * its single output row, while open() and next() walk a cursor whose rows come through a RowBlock
 * that may read ahead. Each run binds the current parameter values into an input message whose
 * layout is rebuilt only when the values' types or sizes change. executeProcedure, genId and
 * selectAll are small wrappers over Query.
 */
#include "platform/db/query.h"

#include "platform/db/database.h"
#include "platform/db/fbapi.h"
#include "platform/db/messagevalues.h"
#include "platform/db/rowblock.h"
#include "platform/db/sqltext.h"
#include "platform/db/transaction.h"
#include "platform/text/cp1251.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace db {

using msg::Slot;

// Dropped only by unprepare() or the query's end; its destructor closes the cursor before it frees
// the statement the cursor came from.
struct Query::Impl {
    // What the handles below belong to. The client library must not be
    // asked to close a cursor or free a statement whose transaction or
    // attachment has ended (it can hang); such handles are only released.
    const Transaction *tr = nullptr;  // outlives the query
    // The attachment's generation when the statement was prepared; a different generation means
    // the handles belong to an attachment that has ended.
    quint64 dbGeneration = 0;
    // The transaction's generation when the cursor was opened, so a cursor that the transaction's
    // next start has outlived is neither read nor closed through the library.
    quint64 cursorGeneration = 0;

    ParsedSql parsed;
    Firebird::IStatement *stmt = nullptr;
    Firebird::IMessageMetadata *inMeta = nullptr;
    Firebird::IMessageMetadata *outMeta = nullptr;
    // Open until the query closes it; its handle goes as soon as it has no
    // row left.
    bool cursorOpen = false;
    Firebird::IResultSet *cursor = nullptr;
    RowBlock ahead;  // the cursor's rows read and not yet asked for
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
        // A statement of an ended attachment is only released, which also leaves stmt null and
        // skips the free below.
        if (stmt && !attachmentLive()) fb::release(stmt);
        if (stmt) {
            try {
                // free() runs through fb::call like every other call on the attachment; when it
                // fails the handle is released instead.
                fb::call(tr->database(), [&] {
                    fb::Status st;
                    stmt->free(&st);  // releases on success
                    stmt = nullptr;
                });
            } catch (const Error &) {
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
        // A block's fetch left to finish on its own still uses the cursor
        // and its buffers: it is waited for (or cancelled) first.
        if (ahead.inFlight() && tr && tr->hasDatabase()) {
            // Waiting with CallKind::Any waits for the read left running, so the buffers are not
            // cleared under it.
            try {
                fb::settle(tr->database(), fb::CallKind::Any);
            } catch (const Error &) {
                // Back, cancelled: the cursor goes all the same.
            }
        }
        ahead.clear();
        cursorOpen = false;
        if (!cursor) return;
        // A cursor whose transaction ended or started again is only released, never closed through
        // the library.
        if (!cursorLive()) {
            fb::release(cursor);
            return;
        }
        try {
            fb::call(tr->database(), [&] {
                fb::Status st;
                cursor->close(&st);  // releases on success
                cursor = nullptr;
            });
        } catch (const Error &) {
            // The transaction already ended and took the cursor with it,
            // or the connection was dropped under it.
            fb::release(cursor);
        }
    }

    unsigned outCount() const { return fields ? unsigned(fields->size()) : 0; }

    // The values of the output message's row.
    QVector<QVariant> readRow(Firebird::IAttachment *att, Firebird::ITransaction *tra) const;
    // Fetches the cursor's next row into `row`; false at its end, where
    // the cursor is closed at once: closing the query then costs no call.
    bool fetchRow(Firebird::IAttachment *att, Firebird::ITransaction *tra, QVector<QVariant> &row)
    {
        fb::Status st;
        // The Status throws on a failed fetch, so any result other than RESULT_OK here is the end
        // of the rows.
        if (cursor->fetchNext(&st, outBuf.data()) == Firebird::IStatus::RESULT_OK) {
            row = readRow(att, tra);
            return true;
        }
        try {
            cursor->close(&st);  // releases on success
            cursor = nullptr;
        } catch (const Firebird::FbException &) {
            fb::release(cursor);
        }
        return false;
    }
    // fetchRow on the open cursor's attachment and transaction.
    RowBlock::FetchRow fetch;
};

// Nothing is prepared here; the statement is prepared on its first use.
Query::Query(Transaction &tr, const QString &sql) : tr_(&tr), sql_(sql) {}

Query::~Query() = default;

void Query::unprepare()
{
    // Dropping Impl closes any cursor and frees the statement; the record loses its fields until
    // the next prepare.
    impl_.reset();
    hasRow_ = false;
    record_ = Record();
}

void Query::setMacro(const QString &name, const QString &sqlText)
{
    // A macro changes the statement's text, so the preparation goes; a parameter value only
    // changes the next binding, so setParam keeps it.
    unprepare();
    macros_[name] = sqlText;
}

void Query::setParam(const QString &name, const QVariant &value) { params_[nameKey(name)] = normalized(value); }

// A positional value wins over a named one for the same place in inputValues.
void Query::setParam(int index, const QVariant &value) { positional_[index] = normalized(value); }

void Query::clearParams()
{
    params_.clear();
    positional_.clear();
}

QStringList Query::paramNames()
{
    // The names in the order of their places in the rewritten text, one per place.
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
    fb::call(tr_->database(), [&] {
        fb::Status st;
        // getPlan with false asks for the plan in its short form; the text is decoded from code
        // page 1251.
        text = cp1251::toUnicode(QByteArray(impl_->stmt->getPlan(&st, false)));
    });
    return text.trimmed();
}

bool Query::isOpen() const { return impl_ && impl_->cursorOpen; }

void Query::prepare()
{
    // A preparation is reused while its attachment lives; one from an ended attachment is dropped
    // and the statement prepared again, so callers may call prepare() before every use.
    if (impl_ && impl_->attachmentLive()) return;
    unprepare();  // nothing, or a statement of an attachment that has ended
    auto impl = std::make_unique<Impl>();
    // Macros are expanded first, so parameters inside macro text are rewritten too.
    impl->parsed = rewriteParams(expandMacros(sql_, macros_));
    Firebird::IAttachment *att = tr_->database().handle();
    Firebird::ITransaction *tra = tr_->handle();
    impl->tr = tr_;
    impl->dbGeneration = tr_->database().generation();
    fb::call(tr_->database(), [&] {
        fb::Status st;
        const QByteArray text = cp1251::fromUnicode(impl->parsed.sql);
        // Dialect 3, with the metadata fetched along with the preparation.
        impl->stmt = att->prepare(&st, tra, unsigned(text.size()), text.constData(), 3,
                                  Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        impl->flags = impl->stmt->getFlags(&st);
        // A cursor for update (which may lock each row it reads) reads none
        // ahead, as a server's client library reads it.
        if (impl->stmt->getType(&st) == isc_info_sql_stmt_select_for_upd) impl->ahead = RowBlock(1);
        impl->inMeta = impl->stmt->getInputMetadata(&st);
        impl->outMeta = impl->stmt->getOutputMetadata(&st);
        auto fields = std::make_shared<Fields>();
        const unsigned n = impl->outMeta->getCount(&st);
        for (unsigned i = 0; i < n; ++i) {
            Field f;
            // Columns are named by their aliases; names and relations come in code page 1251.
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
        // The server's count of parameters must equal the names rewriteParams found, or
        // inputValues would put values in the wrong places. A throw here leaves impl_ unset, so
        // the local Impl frees the new statement and the next use prepares again.
        if (inCount != unsigned(impl->parsed.params.size()))
            throw Error(QStringLiteral("Statement has %1 parameters, its text names %2")
                            .arg(inCount)
                            .arg(impl->parsed.params.size()));
    });
    // Assigned only after every call has succeeded.
    impl_ = std::move(impl);
    record_ = Record(impl_->fields);
}

namespace {

// The slot each parameter's value travels in: its own type for NULL and
// for a blob, else the type the value asks for.
std::vector<Slot> wantedSlots(Firebird::IMessageMetadata *inMeta, const QVector<QVariant> &values)
{
    fb::Status st;
    const unsigned n = inMeta->getCount(&st);
    std::vector<Slot> wanted(n);
    for (unsigned i = 0; i < n; ++i) {
        const QVariant &v = values[int(i)];
        const unsigned own = inMeta->getType(&st, i) & ~1u;
        if (v.isNull() || own == SQL_BLOB)
            wanted[i] = {own, inMeta->getLength(&st, i), inMeta->getScale(&st, i), inMeta->getSubType(&st, i),
                         inMeta->getCharSet(&st, i)};
        else
            wanted[i] = msg::slotFor(v, own, i + 1);
    }
    return wanted;
}

// The message layout for those slots (every field nullable).
Firebird::IMessageMetadata *buildLayout(Firebird::IMessageMetadata *inMeta, const std::vector<Slot> &wanted)
{
    // Every field gets the nullable bit, so each has a null flag for bindValues to set. The
    // builder is released on both paths; the caller owns the metadata returned.
    fb::Status st;
    Firebird::IMetadataBuilder *b = inMeta->getBuilder(&st);
    Firebird::IMessageMetadata *m = nullptr;
    try {
        for (unsigned i = 0; i < unsigned(wanted.size()); ++i) {
            const Slot &s = wanted[i];
            b->setType(&st, i, s.type | 1u);
            b->setLength(&st, i, s.length);
            b->setScale(&st, i, s.scale);
            b->setSubType(&st, i, s.subType);
            b->setCharSet(&st, i, s.charset);
        }
        m = b->getMetadata(&st);
    } catch (...) {
        b->release();
        throw;
    }
    b->release();
    return m;
}

// Writes one non-null value into its place, by the type of its slot.
void putValue(Firebird::IAttachment *att, Firebird::ITransaction *tra, unsigned type, unsigned char *p,
              const QVariant &v, unsigned place)
{
    // Dispatched on the slot's type; a non-null value keeps its parameter's own type only for a
    // blob, so only the types slotFor gives and SQL_BLOB are expected here.
    switch (type) {
    case SQL_BLOB: msg::putBlob(att, tra, p, v); break;
    case SQL_INT64: msg::putInt64(p, v); break;
    case SQL_BOOLEAN: msg::putBoolean(p, v); break;
    case SQL_DOUBLE: msg::putDouble(p, v); break;
    case SQL_TYPE_DATE: msg::putDate(p, v); break;
    case SQL_TYPE_TIME: msg::putTime(p, v); break;
    case SQL_TIMESTAMP: msg::putTimestamp(p, v); break;
    case SQL_VARYING: msg::putVarying(p, v); break;
    default: throw Error(QStringLiteral("Cannot bind a value to parameter %1").arg(place));
    }
}

// Reads one non-null value of a column, by its type.
QVariant readValue(Firebird::IAttachment *att, Firebird::ITransaction *tra, const Field &f, unsigned charset,
                   const unsigned char *p)
{
    // The nullable bit is masked off; CHAR and VARCHAR use the column's character set from the
    // output metadata.
    switch (f.type & ~1u) {
    case SQL_TEXT: return msg::readText(p, f.length, charset);
    case SQL_VARYING: return msg::readVarying(p, charset);
    case SQL_SHORT: return msg::readShort(p, f.scale);
    case SQL_LONG: return msg::readLong(p, f.scale);
    case SQL_INT64: return msg::readInt64(p, f.scale);
    case SQL_FLOAT: return msg::readFloat(p);
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return msg::readDouble(p);
    case SQL_TYPE_DATE: return msg::readDate(p);
    case SQL_TYPE_TIME: return msg::readTime(p);
    case SQL_TIMESTAMP: return msg::readTimestamp(p);
    case SQL_BOOLEAN: return msg::readBoolean(p);
    case SQL_BLOB: return msg::readBlob(att, tra, p, f.subType == 1);
    case SQL_NULL: return {};
    default: throw Error(QStringLiteral("Field \"%1\" has a type this program cannot read").arg(f.name));
    }
}

// Builds the input message from the parameters' values; the layout is made
// anew only when the values' slots differ from the last ones.
void bindValues(Firebird::IAttachment *att, Firebird::ITransaction *tra, Firebird::IMessageMetadata *inMeta,
                const QVector<QVariant> &values, Firebird::IMessageMetadata *&bindMeta, std::vector<Slot> &bindSlots,
                std::vector<unsigned char> &buf)
{
    fb::Status st;
    const std::vector<Slot> wanted = wantedSlots(inMeta, values);
    // The layout is kept across runs: texts of 10 and 20 bytes both take a 32-byte slot and reuse
    // it, while one of 40 bytes takes 64 and rebuilds it and its buffer.
    if (!bindMeta || wanted != bindSlots) {
        Firebird::IMessageMetadata *m = buildLayout(inMeta, wanted);
        fb::release(bindMeta);
        bindMeta = m;
        bindSlots = wanted;
        buf.assign(bindMeta->getMessageLength(&st), 0);
    }
    // The buffer is zeroed on every run so no byte of an earlier run stays in it; a null flag of
    // -1 marks NULL.
    std::fill(buf.begin(), buf.end(), 0);
    for (unsigned i = 0; i < unsigned(wanted.size()); ++i) {
        const QVariant &v = values[int(i)];
        auto *nullFlag = reinterpret_cast<short *>(buf.data() + bindMeta->getNullOffset(&st, i));
        *nullFlag = v.isNull() ? -1 : 0;
        // Offsets come from the built layout, not inMeta, since the slots may differ from the
        // parameters' own types.
        if (!v.isNull()) putValue(att, tra, wanted[i].type, buf.data() + bindMeta->getOffset(&st, i), v, i + 1);
    }
}

}  // namespace

QVector<QVariant> Query::Impl::readRow(Firebird::IAttachment *att, Firebird::ITransaction *tra) const
{
    fb::Status st;
    const Fields &fs = *fields;
    const unsigned char *buf = outBuf.data();
    QVector<QVariant> values(fs.size());
    for (int i = 0; i < fs.size(); ++i) {
        const unsigned at = unsigned(i);
        // A nonzero null flag leaves the value an invalid QVariant, which is how NULL is held.
        if (*reinterpret_cast<const short *>(buf + outMeta->getNullOffset(&st, at))) continue;
        values[i] = readValue(att, tra, fs[i], outMeta->getCharSet(&st, at), buf + outMeta->getOffset(&st, at));
    }
    return values;
}

QVector<QVariant> Query::inputValues() const
{
    QVector<QVariant> values;
    for (int i = 0; i < impl_->parsed.params.size(); ++i)
        values << (positional_.contains(i) ? positional_.value(i) : params_.value(nameKey(impl_->parsed.params[i])));
    return values;
}

void Query::exec()
{
    close();
    prepare();
    // A statement with a cursor is opened and its first row read into the record, so exec() serves
    // a one-row select too.
    if (impl_->flags & Firebird::IStatement::FLAG_HAS_CURSOR) {
        open();
        next();
        return;
    }
    const QVector<QVariant> values = inputValues();
    Firebird::IAttachment *att = tr_->database().handle();
    Firebird::ITransaction *tra = tr_->handle();
    // The binding in the same call: it may write blobs to the server.
    fb::call(tr_->database(), [&] {
        bindValues(att, tra, impl_->inMeta, values, impl_->bindMeta, impl_->bindSlots, impl_->inBuf);
        fb::Status st;
        const bool hasOutput = impl_->outCount() > 0;
        // The output message is passed only when the statement has one, e.g. the execute procedure
        // of executeProcedure with its return values.
        impl_->stmt->execute(&st, tra, impl_->bindMeta, impl_->inBuf.data(), hasOutput ? impl_->outMeta : nullptr,
                             hasOutput ? impl_->outBuf.data() : nullptr);
        rowsAffected_ = int(impl_->stmt->getAffectedRecords(&st));
        hasRow_ = hasOutput;
        // hasRow_ is true whenever there is an output message, and record_ holds that single row.
        if (hasOutput) record_.setValues(impl_->readRow(att, tra));
    });
}

void Query::open()
{
    close();
    prepare();
    if (!(impl_->flags & Firebird::IStatement::FLAG_HAS_CURSOR))
        throw Error(QStringLiteral("Statement does not return rows"));
    const QVector<QVariant> values = inputValues();
    Database &db = tr_->database();
    Firebird::IAttachment *att = db.handle();
    Firebird::ITransaction *tra = tr_->handle();
    // Whether calls are watched is asked outside the call; only then does the RowBlock begin
    // reading ahead within the open's own call.
    const bool readAhead = fb::watchesCalls(db);
    fb::call(db, [&] {
        bindValues(att, tra, impl_->inMeta, values, impl_->bindMeta, impl_->bindSlots, impl_->inBuf);
        fb::Status st;
        impl_->cursor = impl_->stmt->openCursor(&st, tra, impl_->bindMeta, impl_->inBuf.data(), impl_->outMeta, 0);
        impl_->cursorOpen = true;
        impl_->cursorGeneration = tr_->generation();
        // The fetch keeps raw pointers to Impl and the handles; closeCursor waits for any read
        // still using them before they go.
        impl_->fetch = [impl = impl_.get(), att, tra](QVector<QVariant> &row) { return impl->fetchRow(att, tra, row); };
        if (readAhead) impl_->ahead.readWithin(impl_->fetch);
    });
    // An open cursor counts no affected rows.
    rowsAffected_ = 0;
}

bool Query::next()
{
    if (!isOpen()) throw Error(QStringLiteral("Query is not open"));
    // A cursor whose transaction ended or started again is not read: the query closes it and
    // throws.
    if (!impl_->cursorLive()) {
        close();
        // A connection closed after a cancel says why.
        if (tr_->hasDatabase() && !tr_->database().isAttached()) tr_->database().handle();
        throw Error(QStringLiteral("Query was closed by the end of its transaction"));
    }
    QVector<QVariant> values;
    // The RowBlock gives a row it has read ahead or fetches more.
    hasRow_ = impl_->ahead.next(tr_->database(), impl_->fetch, values);
    if (hasRow_)
        record_.setValues(std::move(values));
    else
        record_.clearValues();
    return hasRow_;
}

void Query::close()
{
    // Only the cursor goes; the preparation stays for the next exec or open.
    if (impl_) impl_->closeCursor();
    hasRow_ = false;
}

Record executeProcedure(Transaction &tr, const QString &procedure, const QVariantList &args)
{
    // With two arguments the text is execute procedure, the quoted name and (?, ?); the arguments
    // bind by place.
    QString sql = QStringLiteral("execute procedure ") + quoteIdentifier(procedure);
    if (!args.isEmpty()) {
        QStringList marks;
        for (int i = 0; i < args.size(); ++i) marks << QStringLiteral("?");
        sql += u'(' + marks.join(QStringLiteral(", ")) + u')';
    }
    Query q(tr, sql);
    for (int i = 0; i < args.size(); ++i) q.setParam(i, args[i]);
    q.exec();
    // The record holds the procedure's output values when it returns any.
    return q.record();
}

qint64 genId(Transaction &tr, const QString &generator, int step)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    // A name of letters, digits, _ and $ that starts with a letter goes unquoted, so the server
    // takes it in upper case: GEN_Id names GEN_ID. Any other name is quoted and kept as written.
    const QString name = plain.match(generator).hasMatch() ? generator : quoteIdentifier(generator);
    // gen_id adds the step to the generator and returns the new value; a step of 0 reads it
    // unchanged.
    Query q(tr, QStringLiteral("select gen_id(%1, %2) from rdb$database").arg(name).arg(step));
    q.exec();
    return q.record().value(0).toLongLong();
}

QVector<Record> selectAll(Transaction &tr, const QString &sql, const QVariantHash &params)
{
    // Named parameters only; every row is read before the function returns, so the whole result is
    // held in memory.
    Query q(tr, sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.setParam(it.key(), it.value());
    QVector<Record> rows;
    q.open();
    while (q.next()) rows << q.record();
    return rows;
}

}  // namespace db
