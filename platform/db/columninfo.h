#pragma once

#include "platform/db/record.h"

#include <QString>

namespace db {

class Transaction;

// The characters a text column of a result holds, as the statement's
// metadata declares it; 0 for a column of another type. The connection
// speaks a one-byte code page, so its bytes are its characters.
int textLength(const Field &field);

// The characters a table's text column is declared to hold, read from the
// database's own description of its tables; 0 when the table has no such
// column or it holds no text. Names as the schema spells them ("Card",
// "Owner").
int columnTextLength(Transaction &tr, const QString &table, const QString &column);

// Whether a table has a column, by the database's own description of its
// tables (names as the schema spells them).
bool columnExists(Transaction &tr, const QString &table, const QString &column);

}  // namespace db
