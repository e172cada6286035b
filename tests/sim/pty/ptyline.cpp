#include "tests/sim/pty/ptyline.h"

#include "core/globals.h"
#include "platform/base/exception.h"
#include "platform/ini/inifile.h"

#include <QDir>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {
using Clock = std::chrono::steady_clock;

void closeFd(int &fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}
}  // namespace

struct PtyLine::Impl : Link {
    Device &device;
    int master = -1;
    int slave = -1;  // kept open so the master never sees a hang-up between the program's opens
    int wake[2] = {-1, -1};
    // Tells the program's closes of the slave, for a device that watches
    // them; -1 for any other.
    int closes = -1;
    QString path;
    std::thread thread;

    // Guards the master descriptor, the cut counter and the pacing clocks:
    // the line thread and inject() both write.
    mutable std::recursive_mutex mutex;
    std::atomic<bool> stopping{false};
    std::atomic<bool> silent{false};
    std::atomic<bool> stalled{false};
    std::atomic<bool> busy{false};

    std::atomic<int> baud{0};
    std::atomic<qint64> toDevice{0};
    std::atomic<qint64> fromDevice{0};
    qint64 cutLeft = -1;
    bool cutting = false;         // a cut is under way
    Clock::time_point outFree{};  // when the line towards the program is free again
    Clock::time_point inFree{};

    explicit Impl(Device &dev) : device(dev) {}

    std::chrono::nanoseconds byteTime() const
    {
        const int b = baud.load();
        return b > 0 ? std::chrono::nanoseconds(10'000'000'000LL / b) : std::chrono::nanoseconds(0);
    }

    // Counts n bytes against a pending cut; returns how many may still move.
    qint64 allowance(qint64 n)
    {
        if (cutLeft < 0) return n;
        return std::min(n, cutLeft);
    }
    // Returns true when the line must now be cut (by the caller, once it
    // holds the line's lock no more).
    bool moved(qint64 n)
    {
        if (cutLeft < 0) return false;
        cutLeft -= n;
        return cutLeft <= 0;
    }
    // Tells the device and then closes the master, so that a program that
    // sees the hang-up finds the device knowing of it. The device is told
    // outside the line's lock: a device answers with its own lock held and
    // then takes the line's, so the line never waits for a device.
    void cut()
    {
        {
            std::lock_guard lock(mutex);
            if (master < 0 || cutting) return;
            cutting = true;
            // A hang-up flushes the program's input queue; let it take what
            // went out before the cut first (bounded: it may not be reading).
            const auto until = Clock::now() + std::chrono::milliseconds(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (int queued = 1; Clock::now() < until;) {
                if (::ioctl(slave, TIOCINQ, &queued) != 0 || queued == 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        device.lineDropped();
        std::lock_guard lock(mutex);
        // The slave stays open until the line is destroyed: it keeps the
        // pseudo-terminal's number taken, so that the program, which may try
        // the dead line's name again, never opens a line another test (in
        // this process or another) has made since. The hang-up reaches the
        // program all the same.
        closeFd(master);
        cutting = false;
    }

    void send(const QByteArray &bytes) override
    {
        if (sendLocked(bytes)) cut();
    }

    // True when the line must be cut after these bytes.
    bool sendLocked(const QByteArray &bytes)
    {
        std::lock_guard lock(mutex);
        bool cutNow = false;
        const auto step = byteTime();
        if (step.count() > 0 && outFree < Clock::now()) outFree = Clock::now();
        for (qsizetype pos = 0; pos < bytes.size() && master >= 0;) {
            qsizetype n = bytes.size() - pos;
            if (step.count() > 0) {
                // The bytes of one answer leave back to back, each when the
                // previous one is out; a late wake-up sends every byte whose
                // time has come at once, so the lateness does not add up.
                std::this_thread::sleep_until(outFree);
                const auto due = 1 + (Clock::now() - outFree) / step;
                n = std::min<qsizetype>(n, qsizetype(due));
                outFree += step * n;
            }
            n = allowance(n);
            if (n <= 0) break;
            // Counted before they leave, so that a reader who has them sees them counted.
            fromDevice += n;
            const ssize_t w = ::write(master, bytes.constData() + pos, size_t(n));
            fromDevice -= n - std::max<ssize_t>(w, 0);
            if (w < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN) {
                    pollfd p{master, POLLOUT, 0};
                    ::poll(&p, 1, 50);
                    if (stopping) break;
                    continue;
                }
                break;  // the slave side is gone; the answer is lost like on a real line
            }
            pos += w;
            cutNow = moved(w) || cutNow;
        }
        return cutNow;
    }

    void deliver(QByteArray bytes)
    {
        if (bytes.isEmpty()) return;
        const auto step = byteTime();
        if (step.count() > 0) {
            // The bytes arrive only once the line has carried them.
            const auto now = Clock::now();
            if (inFree < now) inFree = now;
            inFree += step * bytes.size();
            std::this_thread::sleep_until(inFree);
        }
        toDevice += bytes.size();
        if (!silent) device.received(bytes, *this);
    }

    void run()
    {
        char buf[512];
        while (!stopping) {
            int fd;
            {
                std::lock_guard lock(mutex);
                fd = master;
            }
            pollfd p[3] = {{wake[0], POLLIN, 0}, {closes, POLLIN, 0}, {fd, short(stalled || fd < 0 ? 0 : POLLIN), 0}};
            const int r = ::poll(p, fd >= 0 ? 3 : 2, device.wakeInMs());
            if (r < 0 && errno != EINTR) break;
            if (p[0].revents & POLLIN) {
                char c[64];
                while (::read(wake[0], c, sizeof c) > 0) {}
                continue;
            }
            // The device's quiet time has passed.
            if (r == 0) {
                device.wake(*this);
                continue;
            }
            // Before the data: what the program writes after it opens the
            // line again belongs to the next call.
            if (p[1].revents & POLLIN) {
                alignas(inotify_event) char events[4096];
                if (::read(closes, events, sizeof events) > 0) device.lineClosed();
            }
            p[1] = p[2];
            if (fd < 0 || !(p[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            busy = true;
            QByteArray chunk;
            bool cutNow = false;
            {
                std::lock_guard lock(mutex);
                if (master >= 0) {
                    const qint64 room = allowance(qint64(sizeof buf));
                    const ssize_t n = room > 0 ? ::read(master, buf, size_t(room)) : 0;
                    if (n > 0) {
                        chunk = QByteArray(buf, n);
                        cutNow = moved(n);
                    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                        // No slave open at all (cannot happen while we hold one); avoid spinning.
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                }
            }
            deliver(chunk);
            if (cutNow) cut();  // after the device saw what came before the cut
            busy = false;
        }
    }

    void poke() const
    {
        const char c = 1;
        [[maybe_unused]] ssize_t w = ::write(wake[1], &c, 1);
    }
};

namespace {
[[noreturn]] void fail(const char *what)
{
    throw Exception(QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))));
}
}  // namespace

PtyLine::PtyLine(Device &device) : d(std::make_unique<Impl>(device))
{
    // Both ends are opened with open() rather than openpty(): the thread
    // sanitizer then takes a write on one end and the read of it on the
    // other as an ordering, as it does for files, so a model that the test
    // hands over through the line is not reported as shared.
    char name[256] = {};
    d->master = ::open("/dev/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (d->master < 0) fail("/dev/ptmx");
    if (::grantpt(d->master) != 0 || ::unlockpt(d->master) != 0 || ::ptsname_r(d->master, name, sizeof name) != 0)
        fail("ptsname");
    d->slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (d->slave < 0) fail(name);
    d->path = QString::fromLocal8Bit(name);
    termios t{};
    ::tcgetattr(d->slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(d->slave, TCSANOW, &t);
    ::fcntl(d->master, F_SETFL, ::fcntl(d->master, F_GETFL) | O_NONBLOCK);
    if (::pipe2(d->wake, O_NONBLOCK | O_CLOEXEC) != 0) fail("pipe");
    if (device.watchesCloses()) {
        d->closes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (d->closes < 0 || ::inotify_add_watch(d->closes, name, IN_CLOSE_WRITE) < 0) fail("inotify");
    }
    d->thread = std::thread([this] { d->run(); });
}

PtyLine::~PtyLine()
{
    d->stopping = true;
    d->poke();
    d->thread.join();
    closeFd(d->master);
    closeFd(d->slave);
    closeFd(d->wake[0]);
    closeFd(d->wake[1]);
    closeFd(d->closes);
}

QString PtyLine::slavePath() const { return d->path; }

void PtyLine::setPacing(int baud) { d->baud = baud < 0 ? 0 : baud; }

void PtyLine::cutAfter(qint64 bytes)
{
    {
        std::lock_guard lock(d->mutex);
        d->cutLeft = bytes < 0 ? -1 : bytes;
    }
    if (bytes == 0) d->cut();
    d->poke();
}

void PtyLine::silence(bool on) { d->silent = on; }

qint64 PtyLine::bytesToDevice() const { return d->toDevice; }
qint64 PtyLine::bytesFromDevice() const { return d->fromDevice; }

void PtyLine::stall(bool on)
{
    d->stalled = on;
    d->poke();
}

void PtyLine::inject(const QByteArray &bytes) { d->send(bytes); }

bool PtyLine::isCut() const
{
    std::lock_guard lock(d->mutex);
    return d->master < 0;
}

bool PtyLine::programTalking() const
{
    int pending = 0;
    {
        std::lock_guard lock(d->mutex);
        if (d->master < 0) return false;
        ::ioctl(d->master, FIONREAD, &pending);
    }
    return pending > 0 || d->busy;
}

bool PtyLine::waitIdle(int timeoutMs) const
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int quiet = 0;
    while (Clock::now() < until) {
        int pending = 0;
        {
            std::lock_guard lock(d->mutex);
            if (d->master < 0) return true;
            if (!d->stalled) ::ioctl(d->master, FIONREAD, &pending);
        }
        // Quiet for 100 ms on end: the thread is not between read and deliver,
        // and the kernel, which hands a write on a pty to the other side in
        // deferred work that a loaded machine runs late, has passed on what
        // the program wrote.
        quiet = (pending == 0 && !d->busy) ? quiet + 1 : 0;
        if (quiet >= 50) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void mapComPort(int portNo, const QString &path)
{
    QDir().mkpath(AppDataDir());
    IniFile ini(AppDataDir() + QStringLiteral("config.ini"));
    ini.writeString(QStringLiteral("ports"), QStringLiteral("com%1").arg(portNo), path);
    ini.save();
}

}  // namespace sim
