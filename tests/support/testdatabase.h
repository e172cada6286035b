#pragma once

#include "platform/db/database.h"

#include <QString>

// Where a test keeps its database. Tests name a file in a temporary folder
// of their own; by default the embedded engine opens that file. When the
// environment names a Firebird server (FUELCARDS_TEST_SERVER, for example
// "localhost/3051", as scripts/firebird-server sets it), the same file is
// reached through that server instead, as SYSDBA with the password in
// FUELCARDS_TEST_PASSWORD, so one set of tests covers both ways the program
// reaches its database.
namespace testdb {

// Connection parameters for the database file `path`.
db::ConnectParams Location(const QString &path);

// The server prefix ("localhost/3051"), empty when the tests run embedded.
QString Server();

}  // namespace testdb
