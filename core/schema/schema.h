#pragma once

#include "platform/db/database.h"

#include <QString>

namespace schema {

// The whole schema as one script (tables, triggers, procedures, seed rows),
// in the order it must run.
QString SchemaScript();

// Creates a new database file (an existing file is an error) at `path` and
// builds the schema in it. `path` may also be "host:path" for a server.
// Failures throw db::Error with the server's message.
void CreateDatabase(const QString &path, const QString &user, const QString &password,
                    const db::CreateOptions &options = {});

}  // namespace schema
