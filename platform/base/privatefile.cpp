/*
 * Writes a file through a work file beside it, renamed onto the target only once all its bytes are
 * synced. Any step that fails unlinks the work file and throws through fail(). produceFile lets a
 * writer fill a file in a private temporary folder, reads it back whole and hands the bytes to
 * writeFile, so both ways end in the same rename.
 */
#include "platform/base/privatefile.h"

#include "platform/base/exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace privatefile {

namespace {

// The message names the target path, not the work file's name. Since it never returns, callers
// need no return after it.
[[noreturn]] void fail(const QString &path, int error)
{
    throw Exception(QStringLiteral("Не удалось записать файл %1: %2")
                        .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error))));
}

// Loops because write() may take fewer bytes than asked for. On EINTR the same bytes are tried
// again; any other error returns false and leaves errno for the caller.
bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

}  // namespace

void writeFile(const QString &path, const QByteArray &data, int mode)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    QByteArray work;
    int fd = -1;
    // A fresh name each try: a name someone else already holds is skipped.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // The leading dot hides the work file, and the random part is zero-padded to 16 hex
        // digits: for the target "out.txt" the name is ".out.txt.<16 hex digits>.tmp".
        const QString name = QStringLiteral(".%1.%2.tmp")
                                 .arg(target.fileName())
                                 .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        work = QFile::encodeName(QDir(folder).filePath(name));
        fd = ::open(work.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
        // Any failure but EEXIST ends at once; only a taken name is worth another try.
        if (fd < 0 && errno != EEXIST) fail(path, errno);
    }
    // After 100 taken names the loop gives up, with EEXIST as the cause.
    if (fd < 0) fail(path, EEXIST);
    // The mode asked for, whatever the umask left of it.
    if (::fchmod(fd, mode_t(mode)) != 0 || !writeAll(fd, data) || ::fsync(fd) != 0) {
        // errno is saved before close and unlink can overwrite it.
        const int error = errno;
        ::close(fd);
        ::unlink(work.constData());
        fail(path, error);
    }
    // rename replaces the target in one step, so a reader of the path finds either the old file or
    // the new one.
    if (::close(fd) != 0 || ::rename(work.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        const int error = errno;
        ::unlink(work.constData());
        fail(path, error);
    }
}

void produceFile(const QString &path, const std::function<void(const QString &work)> &produce, int mode)
{
    QTemporaryDir folder;  // made 0700 under a random name
    if (!folder.isValid())
        throw Exception(QStringLiteral("Не удалось создать временную папку: %1").arg(folder.errorString()));
    // An empty file name, as from a path ending in a slash, falls back to "file" so that produce
    // still gets a path inside the folder.
    const QString work =
        folder.filePath(QFileInfo(path).fileName().isEmpty() ? QStringLiteral("file") : QFileInfo(path).fileName());
    produce(work);
    QFile file(work);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Не удалось прочитать файл %1: %2").arg(QDir::toNativeSeparators(work), file.errorString()));
    const QByteArray data = file.readAll();
    file.close();
    // The QTemporaryDir destructor removes the folder and what produce wrote, whether this returns
    // or throws.
    writeFile(path, data, mode);
}

}  // namespace privatefile
