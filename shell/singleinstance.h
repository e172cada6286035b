#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One running instance per data folder and user: a lock file in the user's
// runtime folder whose name is a hash of the data folder's full path. Two
// programs on one data folder would share its database file, settings and
// ports; programs on other data folders (another site, a test) and other
// users' programs never meet, nor does one user's lock keep another out.
class SingleInstance {
public:
    explicit SingleInstance(const QString &dataDir);

    // False when another instance of this user holds the lock of the data
    // folder: the caller then ends silently. Any other failure lets the
    // program run unprotected.
    bool acquire();

    static QString lockPath(const QString &dataDir);

private:
    std::unique_ptr<QLockFile> lock_;
};
