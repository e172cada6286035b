#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

SingleInstance::SingleInstance(const QString &dataDir) : lock_(std::make_unique<QLockFile>(lockPath(dataDir)))
{
    // A lock whose process has died is taken over at once.
    lock_->setStaleLockTime(0);
}

QString SingleInstance::lockPath(const QString &dataDir)
{
    // The same folder by another spelling (a trailing "/", "..", a link)
    // is the same folder.
    const QFileInfo info(dataDir);
    QString path = info.canonicalFilePath();
    if (path.isEmpty()) path = QDir::cleanPath(info.absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString name = QStringLiteral("fuelcards-%1.lock").arg(QString::fromLatin1(hash.left(32)));
    // The runtime folder is the user's own (XDG_RUNTIME_DIR, or a private
    // folder Qt makes); without one the shared temporary folder, with the
    // user in the name.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return QDir(runtime).filePath(name);
    return QDir::temp().filePath(QStringLiteral("fuelcards-%1-%2").arg(::getuid()).arg(name.mid(10)));
}

bool SingleInstance::acquire()
{
    if (lock_->tryLock(0)) return true;
    return lock_->error() != QLockFile::LockFailedError;
}
