#include "tests/support/badfiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstring>
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace badfiles {

namespace {

bool makeSocket(const QByteArray &name)
{
    sockaddr_un address{};
    if (size_t(name.size()) >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    // The socket's file stays when its descriptor is closed.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The rights that let root read any file, as bits of a capability set.
constexpr quint32 kReadOverride = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool capabilities(__user_cap_header_struct &header, __user_cap_data_struct (&data)[2])
{
    header = {_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool effectiveReadOverride(bool on)
{
    __user_cap_header_struct header{};
    __user_cap_data_struct data[2]{};
    if (!capabilities(header, data)) return false;
    if (((data[0].effective & kReadOverride) != 0) == on) return false;
    data[0].effective =
        on ? data[0].effective | (data[0].permitted & kReadOverride) : data[0].effective & ~kReadOverride;
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

const std::vector<Case> &all()
{
    static const std::vector<Case> cases{
        {Bad::Fifo, "Fifo"},     {Bad::Socket, "Socket"},       {Bad::DeviceLink, "DeviceLink"},
        {Bad::Folder, "Folder"}, {Bad::LinkLoop, "LinkLoop"},   {Bad::Unreadable, "Unreadable"},
        {Bad::Empty, "Empty"},   {Bad::Oversized, "Oversized"},
    };
    return cases;
}

bool make(Bad bad, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    switch (bad) {
    case Bad::Fifo: return ::mkfifo(name.constData(), 0600) == 0;
    case Bad::Socket: return makeSocket(name);
    // A terminal: with no controlling terminal its open fails with ENXIO.
    case Bad::DeviceLink: return ::symlink("/dev/tty", name.constData()) == 0;
    case Bad::Folder: return QDir().mkpath(path);
    case Bad::LinkLoop: return ::symlink(name.constData(), name.constData()) == 0;
    case Bad::Unreadable: {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("[custom]\r\n") < 0) return false;
        file.close();
        return ::chmod(name.constData(), 0) == 0;
    }
    case Bad::Empty: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }
    case Bad::Oversized: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(kOversized);
    }
    }
    return false;
}

QString cause(Bad bad)
{
    switch (bad) {
    case Bad::Fifo: return QStringLiteral("Это не файл, а именованный канал (FIFO).");
    case Bad::Socket: return QStringLiteral("Это не файл, а сокет.");
    case Bad::DeviceLink: return QStringLiteral("Это не файл, а устройство.");
    case Bad::Folder: return QStringLiteral("Это не файл, а папка.");
    case Bad::LinkLoop: return QStringLiteral("Ссылки на файл ведут по кругу (ELOOP).");
    case Bad::Unreadable: return QStringLiteral("Нет права на чтение файла (EACCES).");
    case Bad::Empty: return {};
    case Bad::Oversized: return QStringLiteral("Файл больше ");
    }
    return {};
}

WithoutReadOverride::WithoutReadOverride() : dropped_(effectiveReadOverride(false)) {}

bool WithoutReadOverride::active()
{
    __user_cap_header_struct header{};
    __user_cap_data_struct data[2]{};
    return capabilities(header, data) && (data[0].effective & kReadOverride) != 0;
}

WithoutReadOverride::~WithoutReadOverride()
{
    if (dropped_) effectiveReadOverride(true);
}

std::function<void()> withoutReadOverride()
{
    if (!WithoutReadOverride::active()) return [] {};
    // Looked up here: the child may only make system calls.
    std::vector<gid_t> groups(size_t(qMax(0, ::getgroups(0, nullptr))));
    groups.resize(size_t(qMax(0, ::getgroups(int(groups.size()), groups.data()))));
    if (const group *engine = ::getgrnam("firebird")) groups.push_back(engine->gr_gid);
    return [groups] {
        ::setgroups(groups.size(), groups.data());
        // Out of the bounding set, the rights do not come back when the
        // child runs the program as root.
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    };
}

int threadCount()
{
    const QString tasks = QStringLiteral("/proc/self/task/");
    int threads = 0;
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks + task + QStringLiteral("/comm"));
        // Qt's pool of workers (the painting's image scaling) keeps its
        // threads a while for the next task; they are not the program's.
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("Thread (pooled)")) continue;
        ++threads;
    }
    return threads;
}

bool threadsBackTo(int threads)
{
    // A thread that has said its end still takes a moment to be gone.
    const QDeadlineTimer limit(5000);
    while (threadCount() > threads) {
        if (limit.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

}  // namespace badfiles
