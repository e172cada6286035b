#pragma once

// Databases made from the program's schema for the tests, and short
// statements against them, each in a committed transaction of its own.
//
// Tests name a file in a temporary folder of their own; by default the
// embedded engine opens that file. When the environment names a Firebird
// server (FUELCARDS_TEST_SERVER, for example "localhost/3051", as
// scripts/firebird-server sets it), the same file is reached through that
// server instead, as SYSDBA with the password in FUELCARDS_TEST_PASSWORD, so
// one set of tests covers both ways the program reaches its database.

#include "platform/db/database.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantHash>

namespace testdb {

// Connection parameters for the database file `path`.
db::ConnectParams Location(const QString &path);

// The server prefix ("localhost/3051"), empty when the tests run embedded.
QString Server();

}  // namespace testdb

// A new database file made from the program's schema at Path (embedded, or
// on the test server when one is named), attached. Commits need not reach
// the disk: the file is thrown away after the test.
void CreateSchemaDatabase(db::Database &database, const QString &path);

// A database file made from the program's schema at Path, for a program
// that attaches it itself: a copy of an embedded one made once per test
// executable. False when the copy failed.
bool PlaceSchemaDatabase(const QString &path);

void ExecSql(db::Database &database, const QString &sql, const QVariantHash &params = {});
// The first column of the first row, or an invalid value when no row came.
QVariant ScalarSql(db::Database &database, const QString &sql, const QVariantHash &params = {});

// From now on every change of the database's structure fails, as it does
// for a server user without the right to make it.
void RefuseSchemaChanges(db::Database &database);

// Stations ("Azs") keyed first..end-1, each named "Станция <key>", in one
// block.
void SeedStations(db::Database &database, int first, int end);

// "TerminalTransNo" of a terminal's stored card transactions, in order.
QList<qint64> StoredTransNumbers(db::Database &database, int terminalId);

// The upgrade as successive starts run it beside a desk that keeps
// storing: a step that conflicts with the desk's commits is done again at
// the next start. At most three starts; the warnings of the last.
QStringList UpgradeOverStarts(db::Database &database);
