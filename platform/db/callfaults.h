#pragma once

// For tests only: a fault at a chosen call into the client library, the
// way a database server fails a running program. Every call (an attach, a
// statement, a fetch, a commit) is counted; the one armed fails before it
// reaches the library, with the error a lost connection, or a call the
// operator cancelled, gives. Calls before and after it go through as usual,
// so the program's state after one failure is what the test sees.

#include <QString>
#include <QtGlobal>

namespace db::callfaults {

enum class Kind {
    LostConnection,  // the server is gone ("Нет связи с сервером базы данных …")
    Cancelled        // the operator cancelled the call in the wait's box
};

// Counts calls from zero again; `at` > 0 makes the at-th call fail as `kind`,
// 0 only counts.
void arm(qint64 at, Kind kind);
// No fault, no count kept.
void disarm();
// Calls counted since the last arm.
qint64 counted();
// The armed call has failed.
bool struck();

// Called before every call into the client library on the database
// `dbname`; throws db::Error at the armed call.
void beforeCall(const QString &dbname);

}  // namespace db::callfaults
