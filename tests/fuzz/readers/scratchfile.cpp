/*
 * Writes each fuzz input under the given name in one temporary folder made on first use, replacing
 * the previous input's file. Failing to make the folder or to write every byte aborts the run.
 */
#include "tests/fuzz/readers/scratchfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

QString scratchFile(const QByteArray &bytes, const QString &name)
{
    static QTemporaryDir dir;
    if (!dir.isValid()) std::abort();
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) std::abort();
    return path;
}
