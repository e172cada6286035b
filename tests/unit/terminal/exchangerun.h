#pragma once

// What every exchange test does around a terminal: run its exchange in a
// worker thread, as the synchronisation window does, and reach the test
// database in short transactions of its own.

#include <QString>
#include <QVariant>
#include <QVariantHash>

#include <functional>

class TTerminal;
namespace db {
class Database;
}

// Runs terminal.Sync in a worker thread while the main thread handles the
// terminal's messages in its event loop. Returns the text of an exception
// that escaped Sync, empty when none did. `tick`, when given, runs in the
// main thread every 2 ms while the exchange goes on.
QString RunSyncInWorker(TTerminal &terminal, bool writeLists, const std::function<void()> &tick = {});

// A new database file made from the program's schema, attached: embedded,
// or on the test server when one is named (tests/support/testdatabase.h).
void CreateSchemaDatabase(db::Database &database, const QString &path);

void ExecSql(db::Database &database, const QString &sql, const QVariantHash &params = {});
// The first column of the first row, or an invalid value when no row came.
QVariant ScalarSql(db::Database &database, const QString &sql, const QVariantHash &params = {});
