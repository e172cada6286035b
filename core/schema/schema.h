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

// Makes a new database file at `path` (a local file; an existing file is
// an error) under a temporary name beside it, and gives it its name only
// once the whole schema is in it and on disk: whatever ends the process
// meanwhile leaves no file at `path` or a complete one. What an earlier
// attempt left behind (its process gone) is removed first. Returns false,
// with nothing left behind, when `stop` asked to stop before a statement;
// failures throw with nothing left behind either.
bool CreateDatabaseFile(const QString &path, const QString &user, const QString &password,
                        const db::StopRequest &stop = {}, const db::CreateOptions &options = {});

// Checks a local database file before the program attaches to it, without
// changing a byte of it (an attachment alone changes its header): a file
// marked as checked (at its making, or at an earlier check) that is still
// the same database passes at once; any other file is attached in a copy
// beside it, and marked when it passes. Returns what the file lacks of the
// schema (MissingSchemaObjects without upgrades). Throws db::Error when
// the engine cannot open it as a database. A copy that cannot be made
// (no room) is no failure: the check is then left to the attachment.
QStringList CheckDatabaseFile(const db::ConnectParams &params);

// Marks a database file as holding the program's schema (an extended
// attribute naming the database, so that a file copied over it is not
// taken for it).
void MarkDatabaseFile(const QString &path);

// What the database lacks of the schema: one Russian text per missing
// table, column, index, trigger, procedure, function, generator or seed
// row, in the script's order; empty for a complete database. Without
// `withUpgrades` the objects that UpgradeDatabase makes are not asked
// for: a database of an earlier build lacks them until its upgrade.
QStringList MissingSchemaObjects(db::Database &database, bool withUpgrades);

// The names of what UpgradeDatabase adds to a database of an earlier build
// (a column as table + "." + column).
QStringList UpgradeMadeObjects();

// What the database lacks of the columns an upgrade adds that the program
// can work without, losing only what they keep ("Terminal"."CutLists", the
// terminals' marks of lists written in part): one Russian text per missing
// column, naming it, what the program does without it and the right the
// upgrade needs to add it; empty when they are all there. The start tells
// these once and goes on; MissingSchemaObjects does not ask for them.
QStringList MissingOptionalColumns(db::Database &database);

// Brings a database made by an earlier build of the program up to date:
// the journals' time and sort indexes, the card journal's running day totals, the tanks'
// book kept as movements and day and month totals instead of stored
// balances, and which tank states count as measured (the rule
// "TankStateMeasured"). Each step looks at
// the system tables first, so that a database already up to date is left
// untouched; a step that fails (a user who may not change the metadata)
// becomes one warning text and the others still run. Ends with
// MergeTransactionDays (core/daymerge.h).
QStringList UpgradeDatabase(db::Database &database);

}  // namespace schema
