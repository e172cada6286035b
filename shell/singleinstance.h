#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One running instance per executable path: a lock file in the temporary
// folder whose name is a hash of the executable's full path. Copies in other
// folders get other names and run side by side.
class SingleInstance {
public:
    explicit SingleInstance(const QString &executablePath);

    // False when another instance from the same path holds the lock, or the
    // lock may not be opened by this user: the caller then ends silently.
    // Any other failure lets the program run unprotected.
    bool acquire();

    static QString lockPath(const QString &executablePath);

private:
    std::unique_ptr<QLockFile> lock_;
};
