#pragma once

// Internal to platform/db: one value in the client library's message
// buffers, one small function per type the engine sends or takes. A Query
// chooses the function by the column's or the parameter's type; each
// function reads or writes only its own place in the buffer.

#include "platform/db/fbapi.h"

#include <QVariant>

namespace db::msg {

// The type a value travels as; the server converts it to the parameter's own.
struct Slot {
    unsigned type = 0;
    unsigned length = 0;
    int scale = 0;
    int subType = 0;
    unsigned charset = 0;
    bool operator==(const Slot &) const = default;
};

// The slot for a non-null value of a parameter whose own type is `ownType`
// (a boolean goes as a boolean only to a boolean parameter). Text longer
// than a VARCHAR can carry is an error naming the 1-based `place`.
Slot slotFor(const QVariant &value, unsigned ownType, unsigned place);

// Writers: a non-null value into the place `p` of its slot's type.
void putInt64(unsigned char *p, const QVariant &value);  // Decimal by its units, bool as 1 or 0
void putBoolean(unsigned char *p, const QVariant &value);
void putDouble(unsigned char *p, const QVariant &value);
void putDate(unsigned char *p, const QVariant &value);
void putTime(unsigned char *p, const QVariant &value);
void putTimestamp(unsigned char *p, const QVariant &value);
void putVarying(unsigned char *p, const QVariant &value);  // text in code page 1251, bytes as they are
// Writes the value as a new blob of the transaction and its id into `p`.
void putBlob(Firebird::IAttachment *att, Firebird::ITransaction *tra, unsigned char *p, const QVariant &value);

// Readers: the non-null value at `p` of a column of that type.
QVariant readText(const unsigned char *p, unsigned length, unsigned charset);  // CHAR: trailing blanks go
QVariant readVarying(const unsigned char *p, unsigned charset);
QVariant readShort(const unsigned char *p, int scale);  // int, or double when scaled
QVariant readLong(const unsigned char *p, int scale);
QVariant readInt64(const unsigned char *p, int scale);  // qlonglong, or double when scaled
QVariant readFloat(const unsigned char *p);
QVariant readDouble(const unsigned char *p);
QVariant readDate(const unsigned char *p);
QVariant readTime(const unsigned char *p);
QVariant readTimestamp(const unsigned char *p);
QVariant readBoolean(const unsigned char *p);
// The blob whose id is at `p`: text (sub type 1) as QString, else QByteArray.
QVariant readBlob(Firebird::IAttachment *att, Firebird::ITransaction *tra, const unsigned char *p, bool text);

}  // namespace db::msg
