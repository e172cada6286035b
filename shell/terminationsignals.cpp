/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal Received: the handler writes each signal's
 * number as one byte into a socket pair, and a notifier on the other end calls Read in the event
 * loop. The handler and Claim reach the one watcher through file-scope globals that the
 * constructor sets and the destructor clears. The hold blocks the signals in its thread, then
 * claims the handlers before it unblocks them.
 */
#include "shell/terminationsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end for the handler; -1 while no watcher exists.
volatile sig_atomic_t writeFd = -1;
TTerminationSignals *instance = nullptr;

void OnSignal(int signal) {
    // The handler restores errno, because write may change it under the interrupted code.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full buffer means an end is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(writeFd, &number, 1);
    errno = saved;
}

sigset_t SignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignals)
        sigaddset(&set, signal);
    return set;
}

void Install(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        sigaction(signal, &action, nullptr);
}

}  // namespace

TTerminationSignals::TTerminationSignals(QObject *Parent) : QObject(Parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0)
        qFatal("Cannot create the socket pair for termination signals: %s", strerror(errno));
    notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TTerminationSignals::Read);
    writeFd = fds_[0];
    instance = this;
    Install(OnSignal);
}

TTerminationSignals::~TTerminationSignals() {
    // Default handlers return before the descriptors close, so no handler writes to a closed
    // socket.
    Install(SIG_DFL);
    instance = nullptr;
    writeFd = -1;
    delete notifier_;
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void TTerminationSignals::Claim() {
    if (instance)
        Install(OnSignal);
}

void TTerminationSignals::Read() {
    unsigned char number = 0;
    // The socket is non-blocking, so the loop drains every queued number and stops once read finds
    // nothing.
    while (::read(fds_[1], &number, 1) == 1)
        emit Received(number);
}

TTerminationSignalsHold::TTerminationSignalsHold() {
    const sigset_t set = SignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TTerminationSignalsHold::~TTerminationSignalsHold() {
    // The claim comes before the unblock, so a pending signal runs our handler rather than the
    // engine's.
    TTerminationSignals::Claim();
    const sigset_t set = SignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}
