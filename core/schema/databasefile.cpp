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
#include <sys/xattr.h>
#include <unistd.h>

namespace schema {

namespace {

// A file in the making is named after its final name, this and the
// making process's id.
const QString kPartMark = QStringLiteral(".new-");

}  // namespace

void MarkDatabaseFile(const QString &path);

namespace {

bool processRunning(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

// Files in the making (or copies being checked) whose process has ended
// (killed, or crashed) can never be finished.
void removeLeftovers(const QString &path, const QString &mark)
{
    const QFileInfo info(path);
    QDir dir = info.absoluteDir();
    const QString prefix = info.fileName() + mark;
    for (const QString &name : dir.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
        bool number = false;
        const qint64 pid = name.mid(prefix.size()).toLongLong(&number);
        if (number && pid != ::getpid() && processRunning(pid)) continue;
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
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    // A file system that cannot refuse to replace: the data folder's lock
    // keeps another start of the program away.
    if (error == EINVAL && !QFileInfo::exists(to)) {
        if (::rename(source.constData(), target.constData()) == 0) return;
        error = errno;
    }
    throw Exception(
        QStringLiteral("rename \"%1\" to \"%2\": %3").arg(from, to, QString::fromLocal8Bit(std::strerror(error))));
}

}  // namespace

bool CreateDatabaseFile(const QString &path, const QString &user, const QString &password, const db::StopRequest &stop,
                        const db::CreateOptions &options)
{
    if (QFileInfo::exists(path)) throw Exception(QStringLiteral("The file \"%1\" exists already").arg(path));
    removeLeftovers(path, kPartMark);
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
        MarkDatabaseFile(part);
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

namespace schema {

namespace {

const char kMarkName[] = "user.fuelcards.schema";
const QString kCheckMark = QStringLiteral(".check-");

// What tells one database file from another without opening it: the
// header page's page size and ODS version and its creation time, which no
// later work changes. Empty for a file too short to be a database.
QByteArray fileIdentity(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray header = file.read(52);
    if (header.size() < 52) return {};
    return (header.mid(16, 4) + header.mid(44, 8)).toHex();
}

bool markedAsChecked(const QString &path)
{
    const QByteArray identity = fileIdentity(path);
    if (identity.isEmpty()) return false;
    char value[64] = {};
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), kMarkName, value, sizeof value);
    return size == identity.size() && QByteArray(value, int(size)) == identity;
}

// A copy beside the file, so that the file system can share its blocks.
bool copyFile(const QString &from, const QString &to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0) break;
        if (n < 0) {
            ok = false;
            break;
        }
    }
    ::close(in);
    ::close(out);
    return ok;
}

}  // namespace

void MarkDatabaseFile(const QString &path)
{
    const QByteArray identity = fileIdentity(path);
    if (identity.isEmpty()) return;
    // A file system without extended attributes only costs the next start
    // another check in a copy.
    if (::setxattr(QFile::encodeName(path).constData(), kMarkName, identity.constData(), size_t(identity.size()), 0) !=
        0)
        qInfo("The database file %s cannot be marked as checked: %s", qPrintable(path), std::strerror(errno));
}

QStringList CheckDatabaseFile(const db::ConnectParams &params)
{
    const QString &path = params.dbname;
    if (markedAsChecked(path)) return {};
    removeLeftovers(path, kCheckMark);
    const QString copy = path + kCheckMark + QString::number(::getpid());
    if (!copyFile(path, copy)) {
        QFile::remove(copy);
        qWarning("The database file %s could not be checked in a copy: %s", qPrintable(path), std::strerror(errno));
        return {};
    }
    QStringList missing;
    try {
        db::ConnectParams checked = params;
        checked.dbname = copy;
        db::Database database;
        database.attach(checked);
        missing = MissingSchemaObjects(database, false);
        database.detach();
    } catch (...) {
        QFile::remove(copy);
        throw;
    }
    QFile::remove(copy);
    if (missing.isEmpty()) MarkDatabaseFile(path);
    return missing;
}

}  // namespace schema
