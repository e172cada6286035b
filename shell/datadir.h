#pragma once

#include <QString>
#include <QStringList>

// The operator's data folder (settings files, devices.xml, the database)
// lives outside the program's build and installation folders, so that a
// new build or a clean one never touches it.

// The folder named by "--data DIR" (or "--data=DIR") among the arguments,
// else by the environment variable FUELCARDS_DATA, else the user's data
// location (QStandardPaths::AppDataLocation).
QString DataDirSetting(const QStringList &Arguments);

// Fills Dir from the Shipped folder: every file missing is copied, none is
// overwritten. When config.ini names no database of its own and db.fdb is
// missing, the database is created there from the program's schema.
// Throws Exception when the folder, a file or the database cannot be made.
void PrepareDataDir(const QString &Dir, const QString &Shipped);
