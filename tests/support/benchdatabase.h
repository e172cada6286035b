#pragma once

// The large card transactions journal the benchmarks time their reading
// over. Making a million rows takes minutes, so each benchmark keeps its
// file in the build folder beside its program and makes it only when it is
// missing.

#include "platform/db/database.h"

#include <QString>

namespace testsupport {

// The file `fileName` in the running program's folder.
QString besideProgram(const QString &fileName);

// The embedded engine's connection to a kept database file.
db::ConnectParams embeddedAt(const QString &path);

// Makes the file at `path` from the schema with the journal's dictionaries
// and its first `rows` transactions (seedJournal), unless the file exists.
// It is built under another name and renamed when whole, so a run broken
// off leaves nothing a later run would take for a finished journal.
void makeJournalDatabaseOnce(const QString &path, int rows);

}  // namespace testsupport
