#include "platform/base/readfile.h"

#include "platform/base/exception.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace readfile {

namespace {

// What stands at the path when it is no regular file; empty for a file.
QString kindCause(mode_t mode)
{
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return QStringLiteral("Это не файл, а папка.");
    if (S_ISFIFO(mode)) return QStringLiteral("Это не файл, а именованный канал (FIFO).");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("Это не файл, а устройство.");
    if (S_ISSOCK(mode)) return QStringLiteral("Это не файл, а сокет.");
    return QStringLiteral("Это не обычный файл.");
}

// The system's name of an error ("EACCES"), for the brackets after the cause.
QString errorName(int error)
{
    if (const char *name = ::strerrorname_np(error)) return QString::fromLatin1(name);
    return QStringLiteral("errno %1").arg(error);
}

// Why the system refused the file, in the operator's words.
QString errorCause(int error)
{
    QString cause;
    switch (error) {
    case EACCES:
    case EPERM: cause = QStringLiteral("Нет права на чтение файла"); break;
    case ELOOP: cause = QStringLiteral("Ссылки на файл ведут по кругу"); break;
    case ENOTDIR: cause = QStringLiteral("Часть пути к файлу — не папка"); break;
    case ENAMETOOLONG: cause = QStringLiteral("Путь к файлу слишком длинный"); break;
    case EIO: cause = QStringLiteral("Файл не читается с диска"); break;
    case EMFILE:
    case ENFILE: cause = QStringLiteral("Программа открыла слишком много файлов"); break;
    case ENOMEM: cause = QStringLiteral("Не хватило памяти"); break;
    case EOVERFLOW:
    case EFBIG: cause = QStringLiteral("Файл слишком велик"); break;
    case ENXIO:
    case ENODEV: cause = QStringLiteral("Устройство, на котором лежит файл, недоступно"); break;
    default: cause = QStringLiteral("Файл не открывается"); break;
    }
    return QStringLiteral("%1 (%2).").arg(cause, errorName(error));
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 kMb = 1024 * 1024;
    if (bytes >= kMb && bytes % kMb == 0) return QStringLiteral("%1 МБ").arg(bytes / kMb);
    return QStringLiteral("%1 КБ").arg(bytes / 1024);
}

}  // namespace

QString tooLarge(const Kind &kind)
{
    return QStringLiteral("Файл больше %1: это не %2.").arg(sizeText(kind.maxSize), QString::fromUtf16(kind.noun));
}

namespace {

// The file's kind as the path names it now (links followed); throws the
// cause for anything but a regular file. False: there is nothing there.
bool checkKind(const QByteArray &name)
{
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT) return false;
        throw Exception(errorCause(error));
    }
    if (const QString cause = kindCause(st.st_mode); !cause.isEmpty()) throw Exception(cause);
    return true;
}

// A file opened here: its reads stop at the caller's cancel and at the
// kind's size, should the file grow while it is read; a failed read says
// its cause in Russian too.
class OpenedFile : public QFile {
public:
    OpenedFile(const Kind &kind, const std::atomic<bool> *cancel) : kind_(kind), cancel_(cancel) {}

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
            setErrorString(QStringLiteral("Чтение файла прервано."));
            return -1;
        }
        const qint64 got = QFile::readData(data, maxSize);
        if (got < 0) {
            setErrorString(errorCause(errno));
            return -1;
        }
        // Bytes read again after a seek count too: only a file that has
        // really grown is refused.
        if ((read_ += got) > kind_.maxSize && size() > kind_.maxSize) {
            setErrorString(tooLarge(kind_));
            return -1;
        }
        return got;
    }

private:
    const Kind kind_;
    const std::atomic<bool> *const cancel_;
    qint64 read_ = 0;
};

}  // namespace

std::unique_ptr<QIODevice> open(const QString &path, const Kind &kind, const std::atomic<bool> *cancel)
{
    const QByteArray name = QFile::encodeName(path);
    // What is no file is refused from its kind alone, before any open: a
    // named pipe's open would wait for a writer, a device's may have effects
    // of its own, and a socket's or a terminal's fails with a cause that
    // says nothing of what stands there.
    if (!checkKind(name)) return nullptr;
    // O_NONBLOCK: should a pipe have been put there since, its open does
    // not wait for a writer; a regular file ignores the flag.
    int fd;
    do fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return nullptr;
        // Swapped since the look: what stands there now says why.
        if (!checkKind(name)) return nullptr;
        throw Exception(errorCause(error));
    }
    auto file = std::make_unique<OpenedFile>(kind, cancel);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Exception(errorCause(EIO));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw Exception(errorCause(errno));
    if (const QString cause = kindCause(st.st_mode); !cause.isEmpty()) throw Exception(cause);
    if (st.st_size > kind.maxSize) throw Exception(tooLarge(kind));
    // Reads of a regular file wait for the disk as reads do.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

bool exists(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}

std::optional<QByteArray> read(const QString &path, const Kind &kind)
{
    const std::unique_ptr<QIODevice> file = open(path, kind);
    if (!file) return std::nullopt;
    QByteArray bytes;
    bytes.reserve(qsizetype(file->size()));
    char buffer[65536];
    for (;;) {
        const qint64 n = file->read(buffer, sizeof buffer);
        if (n < 0) throw Exception(file->errorString());
        if (n == 0) break;
        if (bytes.size() + n > kind.maxSize) throw Exception(tooLarge(kind));
        bytes.append(buffer, n);
    }
    return bytes;
}

}  // namespace readfile
