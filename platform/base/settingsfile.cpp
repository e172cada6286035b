#include "platform/base/settingsfile.h"

#include "platform/base/exception.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settingsfile {

namespace {

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString kindCause(mode_t mode)
{
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return QStringLiteral("Это не файл, а папка.");
    if (S_ISFIFO(mode)) return QStringLiteral("Это не файл, а именованный канал (FIFO).");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("Это не файл, а устройство.");
    if (S_ISSOCK(mode)) return QStringLiteral("Это не файл, а сокет.");
    return QStringLiteral("Это не обычный файл.");
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 kMb = 1024 * 1024;
    if (bytes >= kMb && bytes % kMb == 0) return QStringLiteral("%1 МБ").arg(bytes / kMb);
    return QStringLiteral("%1 КБ").arg(bytes / 1024);
}

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::optional<QByteArray> read(const QString &path, qint64 maxSize)
{
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for
    // a writer that never comes; a regular file ignores the flag.
    const Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) {
        const int error = errno;
        if (error == ENOENT) return std::nullopt;
        throw Exception(QStringLiteral("Файл не открывается: %1").arg(systemText(error)));
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) throw Exception(systemText(errno));
    if (const QString cause = kindCause(st.st_mode); !cause.isEmpty()) throw Exception(cause);
    // A settings file is kilobytes; a huge one is not taken into memory.
    if (st.st_size > maxSize)
        throw Exception(QStringLiteral("Файл больше %1: это не файл настроек.").arg(sizeText(maxSize)));
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Exception(QStringLiteral("Файл не читается: %1").arg(systemText(errno)));
        }
        if (n == 0) break;
        // The file may grow while it is read.
        if (bytes.size() + n > maxSize)
            throw Exception(QStringLiteral("Файл больше %1: это не файл настроек.").arg(sizeText(maxSize)));
        bytes.append(buffer, n);
    }
    return bytes;
}

}  // namespace settingsfile
