#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace privatefile {

// Mode of a file that holds card data: its owner alone reads it.
constexpr int kOwnerOnly = 0600;

// Writes `data` as the file `path`: a new file is made beside it under a
// fresh name (O_CREAT | O_EXCL | O_NOFOLLOW, so nothing planted there is
// opened or followed), written, synced and then renamed over `path`. A
// symbolic link at `path` is replaced, never written through. Throws
// Exception naming the file on failure; `path` is then as it was.
void writeFile(const QString &path, const QByteArray &data, int mode = kOwnerOnly);

// For writers that want a file name of their own: `produce` writes to a
// path in a new folder only the user can enter; what it wrote then goes to
// `path` as writeFile puts it. The folder is removed in every case.
void produceFile(const QString &path, const std::function<void(const QString &work)> &produce, int mode = kOwnerOnly);

}  // namespace privatefile
