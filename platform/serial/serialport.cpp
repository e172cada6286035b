#include "platform/serial/serialport.h"

#include "platform/ini/inifile.h"
#include "platform/serial/custombaud.h"

#include <chrono>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

speed_t speedConstant(uint32_t baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
    }
}

// A device without modem lines (a pseudo-terminal) refuses their requests
// with one of these; that is not a failure of the line.
bool notApplicable(int code) { return code == ENOTTY || code == EINVAL || code == ENOTSUP; }

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

}  // namespace

SerialPort::SerialPort() : wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SerialPort::~SerialPort()
{
    close();
    if (wake_ >= 0) ::close(wake_);
}

void SerialPort::interrupt()
{
    const uint64_t one = 1;
    if (wake_ >= 0) {
        [[maybe_unused]] const ssize_t w = ::write(wake_, &one, sizeof one);
    }
}

void SerialPort::clearInterrupt()
{
    uint64_t count = 0;
    if (wake_ >= 0) {
        [[maybe_unused]] const ssize_t r = ::read(wake_, &count, sizeof count);
    }
}

bool SerialPort::interrupted() const { return !pause(0); }

bool SerialPort::pause(int ms) const
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    for (;;) {
        // Without its event descriptor (none left in the process) the port
        // still sleeps, but nothing can wake it.
        pollfd p{wake_, POLLIN, 0};
        const int r = ::poll(&p, wake_ >= 0 ? 1 : 0, remainingMs(deadline));
        if (r > 0) return false;
        if (r == 0 || errno != EINTR) return true;
    }
}

int SerialPort::open(const QString &path)
{
    close();
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    // Not shared: a second program (or link) on the same line would steal bytes.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return code;
    }
    ::ioctl(fd, TIOCEXCL);
    struct stat st {};
    const unsigned major = ::fstat(fd, &st) == 0 ? ::major(st.st_rdev) : 0;
    pty_ = major >= 136 && major <= 143;  // slaves of the pseudo-terminal multiplexer
    fd_ = fd;
    rtsToggle_ = false;
    return 0;
}

void SerialPort::close()
{
    if (fd_ < 0) return;
    // DTR falls with the line, as it does when a port is closed on the
    // machines the devices were made for: a modem set to hang up on DTR
    // drops a call that nothing else could end (the program is ending).
    int dtr = TIOCM_DTR;
    ::ioctl(fd_, TIOCMBIC, &dtr);
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also drops the lock
    fd_ = -1;
}

int SerialPort::makeTermios(const TSerialSettings &s, termios &t)
{
    ::cfmakeraw(&t);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL | HUPCL;
    switch (s.ByteSize) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    case 8: t.c_cflag |= CS8; break;
    default: return EINVAL;  // no UART here sends 4-bit words
    }
    switch (s.Parity) {
    case 0: break;
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;  // "stick" parity: the bit always 1
    case 4: t.c_cflag |= PARENB | CMSPAR; break;           // always 0
    default: return EINVAL;
    }
    switch (s.StopBits) {
    case 0: break;
    case 1:  // one and a half: the UART sends 1.5 for 5-bit words when asked for two
    case 2: t.c_cflag |= CSTOPB; break;
    default: return EINVAL;
    }
    if (s.RtsControl() == 2) t.c_cflag |= CRTSCTS;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (s.BaudRate == 0) return EINVAL;
    if (const speed_t speed = speedConstant(s.BaudRate)) {
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
    }
    return 0;
}

int SerialPort::apply(const TSerialSettings &s)
{
    if (fd_ < 0) return EBADF;
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return errno;
    if (const int code = makeTermios(s, t)) return code;
    if (pty_) {
        // A pseudo-terminal has no wire: it refuses frame formats other
        // than 8 bits without parity, and they would mean nothing anyway.
        t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
        t.c_cflag |= CS8;
    }
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) return errno;
    if (speedConstant(s.BaudRate) == 0) {
        if (const int code = SetCustomBaud(fd_, s.BaudRate)) return code;
    }
    // DTR handshake has no counterpart here: the line is simply raised.
    const int rts = s.RtsControl();
    rtsToggle_ = rts == 3 && !pty_;
    return setLines(s.DtrControl() != 0, rts == 1 || rts == 2);
}

int SerialPort::setLines(bool dtr, bool rts)
{
    int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (on && ::ioctl(fd_, TIOCMBIS, &on) != 0 && !notApplicable(errno)) return errno;
    if (off && ::ioctl(fd_, TIOCMBIC, &off) != 0 && !notApplicable(errno)) return errno;
    return 0;
}

int SerialPort::purgeInput()
{
    if (fd_ < 0) return EBADF;
    return ::tcflush(fd_, TCIFLUSH) == 0 ? 0 : errno;
}

int SerialPort::inputQueued() const
{
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0) return 0;
    return n;
}

int SerialPort::readSome(char *buf, int size, int waitMs)
{
    if (fd_ < 0) return -EBADF;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
    for (;;) {
        // The wake-up is watched beside the line, so that a cancel does not
        // wait for the end of a long silence.
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int r = ::poll(p, wake_ >= 0 ? 2 : 1, remainingMs(deadline));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        if (p[1].revents & POLLIN) return -ECANCELED;
        if (r == 0) return 0;
        if (p[0].revents & POLLNVAL) return -EBADF;
        if (!(p[0].revents & POLLIN)) return -EIO;  // hung up or line error, nothing left to read
        const ssize_t n = ::read(fd_, buf, size_t(size));
        if (n > 0) return int(n);
        if (n == 0) return -EIO;  // end of file on a line: the peer hung up
        if (errno == EINTR || errno == EAGAIN) continue;
        return -errno;
    }
}

int SerialPort::writeAll(const char *buf, int size, int stallMs)
{
    if (fd_ < 0) return EBADF;
    const auto stall = std::chrono::milliseconds(stallMs);
    auto deadline = Clock::now() + stall;
    int lines = TIOCM_RTS;
    const bool toggle = rtsToggle_ && ::ioctl(fd_, TIOCMBIS, &lines) == 0;
    int code = interrupted() ? ECANCELED : 0;
    for (int done = 0; done < size && code == 0;) {
        const ssize_t w = ::write(fd_, buf + done, size_t(size - done));
        if (w > 0) {
            done += int(w);
            deadline = Clock::now() + stall;  // the line moves: a slow peer is no dead one
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN) {
            code = errno;
            break;
        }
        const int left = remainingMs(deadline);
        if (left == 0) {
            code = ETIMEDOUT;
            break;
        }
        pollfd p[2] = {{fd_, POLLOUT, 0}, {wake_, POLLIN, 0}};
        const int r = ::poll(p, wake_ >= 0 ? 2 : 1, left);
        if (r < 0 && errno != EINTR)
            code = errno;
        else if (r > 0 && (p[1].revents & POLLIN))
            code = ECANCELED;
        else if (r > 0 && !(p[0].revents & POLLOUT))
            code = (p[0].revents & POLLNVAL) ? EBADF : EIO;
    }
    if (toggle) {
        // The transmitter must be empty before the line turns round.
        if (code == 0) ::tcdrain(fd_);
        ::ioctl(fd_, TIOCMBIC, &lines);
    }
    return code;
}

QString SerialPort::errorText(int code)
{
    char buf[256];
    return QString::fromLocal8Bit(::strerror_r(code, buf, sizeof buf));
}

QString SerialPort::devicePath(int portNo, const QString &configIni)
{
    const IniFile ini(configIni);
    const QString path = ini.readString(QStringLiteral("ports"), QStringLiteral("com%1").arg(portNo)).trimmed();
    if (!path.isEmpty()) return path;
    return QStringLiteral("/dev/ttyS%1").arg(portNo - 1);
}
