#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

SingleInstance::SingleInstance(const QString &executablePath)
    : lock_(std::make_unique<QLockFile>(lockPath(executablePath))) {
    // A lock whose process has died is taken over at once.
    lock_->setStaleLockTime(0);
}

QString SingleInstance::lockPath(const QString &executablePath) {
    const QString canonical = QFileInfo(executablePath).absoluteFilePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir::temp().filePath(QStringLiteral("fuelcards-%1.lock").arg(QString::fromLatin1(hash.left(32))));
}

bool SingleInstance::acquire() {
    if (lock_->tryLock(0))
        return true;
    switch (lock_->error()) {
    case QLockFile::LockFailedError:
    case QLockFile::PermissionError:
        return false;
    default:
        return true;
    }
}
