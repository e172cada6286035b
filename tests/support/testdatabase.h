#pragma once

// Databases made from the program's schema for the tests, and short
// statements against them, each in a committed transaction of its own.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantHash>

namespace db {
class Database;
}

// A new database file made from the program's schema at Path, attached.
// Commits need not reach the disk: the file is thrown away after the test.
void CreateSchemaDatabase(db::Database &database, const QString &path);

// A database file made from the program's schema at Path, for a program
// that attaches it itself: a copy of one made once per test executable.
// False when the copy failed.
bool PlaceSchemaDatabase(const QString &path);

void ExecSql(db::Database &database, const QString &sql, const QVariantHash &params = {});
// The first column of the first row, or an invalid value when no row came.
QVariant ScalarSql(db::Database &database, const QString &sql, const QVariantHash &params = {});

// "TerminalTransNo" of a terminal's stored card transactions, in order.
QList<qint64> StoredTransNumbers(db::Database &database, int terminalId);
