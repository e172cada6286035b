#pragma once

// What a test can tell of a running program from /proc: whether it holds a
// file open, and whether it sits waiting in an event loop.

#include <QDir>
#include <QFile>
#include <QString>
#include <QThread>

namespace processprobe {

inline bool HasFileOpen(qint64 pid, const QString &path)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds + QLatin1Char('/') + fd) == path) return true;
    return false;
}

// Sleeping in every sample: waiting in an event loop (a box's or the main
// one).
inline bool Idle(qint64 pid)
{
    for (int i = 0; i < 5; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray text = stat.readAll();
        const qsizetype end = text.lastIndexOf(')');
        if (end < 0 || text.mid(end + 2, 1) != "S") return false;
        QThread::msleep(100);
    }
    return true;
}

}  // namespace processprobe
