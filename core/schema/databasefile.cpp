#include "core/schema/schema.h"

#include "platform/base/exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace schema {

namespace {

// A file in the making is named after its final name, this and the
// making process's id.
const QString kPartMark = QStringLiteral(".new-");

bool processRunning(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Files in the making whose process has ended (killed, or crashed) can
// never be finished.
void removeLeftovers(const QString &path)
{
    const QFileInfo info(path);
    QDir dir = info.absoluteDir();
    const QString prefix = info.fileName() + kPartMark;
    for (const QString &name : dir.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
        bool number = false;
        const qint64 pid = name.mid(prefix.size()).toLongLong(&number);
        if (number && pid != ::getpid() && processRunning(pid))
            continue;
        dir.remove(name);
    }
}

void syncToDisk(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        throw Exception(QStringLiteral("open \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (rc != 0)
        throw Exception(QStringLiteral("fsync \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

// Gives the finished file its name, never over a file that appeared there
// meanwhile.
void giveName(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return;
    int error = errno;
    // A file system that cannot refuse to replace: the data folder's lock
    // keeps another start of the program away.
    if (error == EINVAL && !QFileInfo::exists(to)) {
        if (::rename(source.constData(), target.constData()) == 0)
            return;
        error = errno;
    }
    throw Exception(QStringLiteral("rename \"%1\" to \"%2\": %3")
                        .arg(from, to, QString::fromLocal8Bit(std::strerror(error))));
}

}  // namespace

bool CreateDatabaseFile(const QString &path, const QString &user, const QString &password,
                        const db::StopRequest &stop, const db::CreateOptions &options)
{
    if (QFileInfo::exists(path))
        throw Exception(QStringLiteral("The file \"%1\" exists already").arg(path));
    removeLeftovers(path);
    const QString part = path + kPartMark + QString::number(::getpid());
    try {
        {
            db::ConnectParams params;
            params.dbname = part;
            params.user = user;
            params.password = password;
            db::Database database;
            database.create(params, options);
            db::runScript(database, SchemaScript(), stop);
            const QStringList missing = MissingSchemaObjects(database, true);
            if (!missing.isEmpty())
                throw Exception(QStringLiteral("The new database lacks: %1").arg(missing.join(QStringLiteral(", "))));
            database.detach();
        }
        // The operator's figures: readable by the operator alone.
        QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner);
        // On disk before it has its name, and the name on disk after.
        syncToDisk(part, O_RDONLY);
        giveName(part, path);
        syncToDisk(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
    } catch (const db::Cancelled &) {
        QFile::remove(part);
        return false;
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    return true;
}

}  // namespace schema
