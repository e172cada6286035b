#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

// The permission bits of a file (or folder) itself, a link not followed;
// -1 when there is none.
inline int FileMode(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}
