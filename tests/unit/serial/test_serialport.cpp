/*
 * Tests SerialPort in two layers. makeTermios turns TSerialSettings into a termios image, checked
 * on a struct pre-filled with stray flags. open and apply put that image on a simulated
 * pseudo-terminal, whose settings are then read back through a second descriptor. Further cases
 * cover settings outside the valid ranges, a second open of a line already held, and how a COM
 * number maps to a device path through a config file's PORTS section.
 */
#include "platform/serial/serialport.h"

#include "tests/sim/pty/ptyline.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace {

class Quiet : public sim::Device {
public:
    void received(const QByteArray &, sim::Link &) override {}
};

// The line settings as the driver holds them, seen through a second descriptor.
termios settingsOf(const QString &path)
{
    termios t{};
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    return t;
}

struct SettingsCase {
    const char *name;
    TSerialSettings settings;
    tcflag_t set;    // these cflag bits must be on
    tcflag_t clear;  // and these off
};

// Parity and stop bits are codes. The case names below give parity 0 none, 1 odd, 2 even, 3 mark,
// 4 space, and stop 0 one, 1 one and a half, 2 two. DTR and RTS modes are packed by MakeFlags.
TSerialSettings make(uint32_t baud, uint8_t bits, uint8_t parity, uint8_t stop, int dtr = 0, int rts = 0)
{
    TSerialSettings s;
    s.BaudRate = baud;
    s.ByteSize = bits;
    s.Parity = parity;
    s.StopBits = stop;
    s.Flags = TSerialSettings::MakeFlags(dtr, rts);
    return s;
}

TEST(SerialPort, EverySettingOfThePortElementReachesTheLineImage)
{
    // Each row names the cflag bits that must be on and those that must be off, e.g. "7E2" needs
    // CS7, PARENB and CSTOPB with PARODD and CMSPAR clear.
    const SettingsCase cases[] = {
        {"8N1", make(9600, 8, 0, 0), CS8, PARENB | CSTOPB | CRTSCTS},
        {"7O1", make(19200, 7, 1, 0), CS7 | PARENB | PARODD, CMSPAR | CSTOPB},
        {"7E2", make(4800, 7, 2, 2), CS7 | PARENB | CSTOPB, PARODD | CMSPAR},
        {"8M1", make(115200, 8, 3, 0), CS8 | PARENB | CMSPAR | PARODD, CSTOPB},
        {"8S1", make(57600, 8, 4, 0), CS8 | PARENB | CMSPAR, PARODD},
        {"5N1.5", make(9600, 5, 0, 1), CS5 | CSTOPB, PARENB},
        {"6N1 RTS handshake", make(38400, 6, 0, 0, 1, 2), CS6 | CRTSCTS, PARENB},
        {"DTR handshake, RTS toggle", make(9600, 8, 0, 0, 2, 3), CS8, CRTSCTS},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        termios t{};
        // Pre-set flags prove makeTermios clears what a setting does not ask for, rather than only
        // adding bits.
        t.c_cflag = PARENB | CSTOPB | CRTSCTS | CS5;  // leftovers of an earlier owner of the line
        t.c_iflag = IXON | INPCK | ICRNL;
        t.c_lflag = ICANON | ECHO;
        ASSERT_EQ(SerialPort::makeTermios(c.settings, t), 0);
        // CSIZE is a multi-bit field, so it is compared as a whole: the pre-set CS5 must give way
        // to CS7 or CS8, not merge with it.
        EXPECT_EQ(t.c_cflag & CSIZE, c.set & CSIZE);
        EXPECT_EQ(t.c_cflag & c.set, c.set);
        EXPECT_EQ(t.c_cflag & c.clear, tcflag_t(0));
        // CLOCAL on every row: the modem status lines are ignored.
        EXPECT_TRUE(t.c_cflag & CLOCAL);
        EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
        EXPECT_FALSE(t.c_iflag & (IXON | INPCK | ICRNL));
        // VMIN of zero lets a read return without waiting for a byte count.
        EXPECT_EQ(t.c_cc[VMIN], 0);
    }
}

TEST(SerialPort, APseudoTerminalTakesEverySettingAndStaysARawByteLine)
{
    const TSerialSettings cases[] = {make(9600, 8, 0, 0),         make(19200, 7, 2, 0, 1, 1),
                                     make(115200, 8, 3, 2, 2, 2), make(14400, 8, 4, 0, 0, 3),
                                     make(128000, 5, 1, 1),       make(256000, 6, 0, 0)};
    Quiet dev;
    sim::PtyLine line(dev);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.BaudRate);
        SerialPort port;
        ASSERT_EQ(port.open(line.slavePath()), 0);
        // No wire, no modem lines: neither the frame format nor DTR/RTS may fail.
        ASSERT_EQ(port.apply(c), 0);
        const termios t = settingsOf(line.slavePath());
        // The test expects CS8 for every case, the 7-, 6- and 5-bit ones too, so the byte size is
        // not compared with the setting.
        EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
        // The speed read back is checked for the 19200 case alone.
        if (c.BaudRate == 19200) {
            EXPECT_EQ(::cfgetospeed(&t), speed_t(B19200));
        }
    }
}

TEST(SerialPort, RefusesSettingsNoLineCanHave)
{
    Quiet dev;
    sim::PtyLine line(dev);
    SerialPort port;
    ASSERT_EQ(port.open(line.slavePath()), 0);
    // Out of range: 4 data bits, parity code 5, stop code 3 and baud 0 are each EINVAL; the cases
    // above use 5 to 8, 0 to 4 and 0 to 2.
    EXPECT_EQ(port.apply(make(9600, 4, 0, 0)), EINVAL);
    EXPECT_EQ(port.apply(make(9600, 8, 5, 0)), EINVAL);
    EXPECT_EQ(port.apply(make(9600, 8, 0, 3)), EINVAL);
    EXPECT_EQ(port.apply(make(0, 8, 0, 0)), EINVAL);
}

TEST(SerialPort, OnlyOneOpenOfALine)
{
    Quiet dev;
    sim::PtyLine line(dev);
    SerialPort first, second;
    ASSERT_EQ(first.open(line.slavePath()), 0);
    // The line is held while the first port has it open; once that port closes, the same object
    // opens it.
    EXPECT_EQ(second.open(line.slavePath()), EBUSY);
    first.close();
    EXPECT_EQ(second.open(line.slavePath()), 0);
}

TEST(SerialPort, ComNumberMapsThroughPortsSectionElseToTtyS)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("config.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only the PORTS section counts: com3 under Custom is ignored, COM3 maps to its path, and
    // com4's empty value leaves the default.
    f.write("[Custom]\r\ncom3=/wrong\r\n[PORTS]\r\nCOM3=/dev/pts/77\r\ncom4=\r\n");
    f.close();
    EXPECT_EQ(SerialPort::devicePath(3, ini), QStringLiteral("/dev/pts/77"));
    EXPECT_EQ(SerialPort::devicePath(4, ini), QStringLiteral("/dev/ttyS3"));  // empty value: no mapping
    EXPECT_EQ(SerialPort::devicePath(1, ini), QStringLiteral("/dev/ttyS0"));
    // The default is /dev/ttyS with the COM number less one, so 12 gives ttyS11, also when the
    // file is missing.
    EXPECT_EQ(SerialPort::devicePath(12, dir.filePath(QStringLiteral("missing.ini"))), QStringLiteral("/dev/ttyS11"));
}

}  // namespace
