#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class IniFile;

// The operator's data folder (settings files, devices.xml, the database)
// lives outside the program's build and installation folders, so that a
// new build or a clean one never touches it.

// The folder named by "--data DIR" (or "--data=DIR") among the arguments,
// else by the environment variable FUELCARDS_DATA, else the user's data
// location (QStandardPaths::AppDataLocation).
QString DataDirSetting(const QStringList &Arguments);

// Fills Dir from the Shipped folder: every file missing is copied, none is
// overwritten. When config.ini names no database of its own and db.fdb is
// missing, the database is created there from the program's schema, under
// a temporary name until it is complete. Stop is asked between the
// statements that make it; when it answers true the database is not made
// and the result is false. Throws Exception (a Russian text, the
// technical one beneath) when the folder, a file or the database cannot be
// made; nothing half-made is left.
bool PrepareDataDir(const QString &Dir, const QString &Shipped, const std::function<bool()> &Stop = {});

// A settings file the start reads that stands there but cannot be read (no
// regular file, no text, no right to it) stops the start: read as empty it
// would give every key its default, and config.ini's default database is a
// new empty one. Throws Exception naming the file, the cause beneath.
void RequireStartSettings(const IniFile &File);
