#include "platform/base/terminationsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t signalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignals) sigaddset(&set, signal);
    return set;
}

// A child made by fork() starts with the forking thread's mask and keeps it
// across exec: a program the operator opens from here (a workbook's
// application) would not end on SIGTERM.
void unblockInChild()
{
    const sigset_t set = signalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

void blockTerminationSignals()
{
    const sigset_t set = signalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    static std::once_flag childHook;
    std::call_once(childHook, [] { pthread_atfork(nullptr, nullptr, unblockInChild); });
}

int terminationSignalsPollDescriptor()
{
    static const int fd = [] {
        const sigset_t set = signalSet();
        return ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    }();
    return fd;
}

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    blockTerminationSignals();
    const sigset_t set = signalSet();
    fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) qFatal("Cannot open the signal descriptor for termination signals: %s", std::strerror(errno));
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::read);
}

// The signals stay blocked: one that comes while the program is coming
// down has nothing left to end.
TerminationSignals::~TerminationSignals()
{
    delete notifier_;
    ::close(fd_);
}

bool TerminationSignals::pending()
{
    sigset_t waiting;
    sigemptyset(&waiting);
    if (sigpending(&waiting) != 0) return false;
    for (const int signal : kSignals)
        if (sigismember(&waiting, signal) == 1) return true;
    return false;
}

void TerminationSignals::read()
{
    signalfd_siginfo info;
    while (::read(fd_, &info, sizeof info) == ssize_t(sizeof info)) emit received(int(info.ssi_signo));
}
