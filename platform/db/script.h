#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QVector>

#include <functional>

namespace db {

class Transaction;

// A script's run given up because its caller asked to stop: the statements
// not yet committed are rolled back.
class Cancelled : public Exception {
public:
    Cancelled() : Exception(QStringLiteral("Cancelled")) {}
};

// Asked before every statement of a script; true ends the run.
using StopRequest = std::function<bool()>;

struct ScriptStatement {
    QString sql;
    int line = 0;  // 1-based line where it starts
};

// Splits a script into statements: ";" ends a statement, or the terminator
// that SET TERM declares (the SET TERM lines themselves are consumed).
// Terminators inside string literals, quoted names and comments do not
// count; comment-only pieces are dropped.
QVector<ScriptStatement> splitScript(const QString &script);

// Runs one statement of a script in `tr` as it stands: no parameters, no
// macros (a procedure's body keeps its ":name" variables). A failure throws
// db::Error naming the statement's line and beginning.
void executeStatement(Transaction &tr, const ScriptStatement &statement);

// Runs a script statement by statement in one transaction, committing after
// every statement that defines something, so later statements see it.
// COMMIT and ROLLBACK statements do what they say; other SET statements
// (SQL DIALECT, NAMES, AUTODDL) are accepted and ignored: the connection
// already speaks dialect 3 and WIN1251. A failing statement throws
// db::Error naming its line and beginning; the work before it is committed
// when it was a definition and rolled back otherwise. When `stop` answers
// true before a statement, the run throws Cancelled.
void runScript(Database &db, const QString &script, const StopRequest &stop = {});

// Creates the database file and runs the script in it.
void createDatabase(const ConnectParams &params, const QString &script, const CreateOptions &options = {},
                    const StopRequest &stop = {});

}  // namespace db
