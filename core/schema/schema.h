#pragma once

#include "platform/db/database.h"
#include "platform/db/script.h"

#include <QString>
#include <QStringList>

namespace schema {

// The whole schema as one script (tables, triggers, procedures, seed rows),
// in the order it must run.
QString SchemaScript();

// Creates a new database file (an existing file is an error) at `path` and
// builds the schema in it. `path` may also be "host:path" for a server.
// Failures throw db::Error with the server's message.
void CreateDatabase(const QString &path, const QString &user, const QString &password,
                    const db::CreateOptions &options = {});

// The statement of the schema script that defines the object `name` (a
// table, index, trigger, procedure ...), as the script writes it, without
// its terminator. Throws Exception when the script defines no such object.
db::ScriptStatement SchemaStatement(const QString &name);

// Brings a database made by an earlier build of the program up to date:
// the journals' time and sort indexes, the card journal's running day totals, and the tanks'
// book kept as movements and day and month totals instead of stored
// balances. Each step looks at
// the system tables first, so that a database already up to date is left
// untouched; a step that fails (a user who may not change the metadata)
// becomes one warning text and the others still run. Ends with
// MergeTransactionDays.
QStringList UpgradeDatabase(db::Database &database);

// Folds the day totals of the card transactions journal into one row per
// day, and the tanks' book day and month totals that new book states touched
// into one row per tank and day (month), each in a short transaction of its
// own. Never throws: a conflict with
// another merge (or any failure) only goes to the log, and the rows wait
// for the next merge.
void MergeTransactionDays(db::Database &database);

}  // namespace schema
