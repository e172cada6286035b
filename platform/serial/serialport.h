#pragma once

#include <QString>

#include <cstdint>

#include <termios.h>

// Line settings of a serial port, with the codes the device settings file
// and the port dialog use.
struct TSerialSettings {
    uint32_t BaudRate = 9600;
    uint8_t ByteSize = 8;
    uint8_t Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark (bit always 1), 4 space (bit always 0)
    uint8_t StopBits = 0;  // 0 one, 1 one and a half, 2 two
    // Bit 0 always set; DTR control in bits 4-5 (0 disable, 1 enable,
    // 2 handshake), RTS control in bits 12-13 (0 disable, 1 enable,
    // 2 handshake, 3 toggle).
    uint32_t Flags = 1;

    static uint32_t MakeFlags(int dtr, int rts) { return 1u | (uint32_t(dtr & 3) << 4) | (uint32_t(rts & 3) << 12); }
    int DtrControl() const { return int((Flags >> 4) & 3); }
    int RtsControl() const { return int((Flags >> 12) & 3); }
    bool operator==(const TSerialSettings &) const = default;
};

// One serial device on termios and poll. Every failure is an errno code;
// the caller decides what a failure means for its link. Not thread-safe:
// the link serialises all calls, except interrupt(), which any thread may
// call at any moment.
class SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    // Opens the device for exclusive raw use; 0 or errno.
    int open(const QString &path);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Applies every setting. Modem-line requests that the device does not
    // know (a pseudo-terminal has no modem lines) are not failures.
    int apply(const TSerialSettings &settings);
    // The termios image of the settings over a current one: 0 or EINVAL for
    // settings no line can have (4-bit words, unknown codes, baud 0). A rate
    // without a B-constant leaves the speed to the caller.
    static int makeTermios(const TSerialSettings &settings, termios &t);
    // Discards what was received and not yet read.
    int purgeInput();
    // Bytes received and not yet read (0 when unknown).
    int inputQueued() const;

    // Waits at most waitMs for input and reads what is there, up to size
    // bytes. Returns the count (0 when nothing came in time) or -errno; a
    // peer that hung up is -EIO; -ECANCELED while the port is interrupted.
    int readSome(char *buf, int size, int waitMs);
    // Writes everything or fails: when the line takes no byte for stallMs
    // (no peer drains it, flow control held for ever) the write fails with
    // ETIMEDOUT; ECANCELED while the port is interrupted. 0 or errno.
    int writeAll(const char *buf, int size, int stallMs = kWriteStallMs);
    static constexpr int kWriteStallMs = 2000;

    // Wakes a read or write that waits on the line at once, and refuses
    // every later one (ECANCELED) until clearInterrupt(). Any thread; the
    // port need not be open.
    void interrupt();
    void clearInterrupt();
    bool interrupted() const;
    // Sleeps ms, or less when the port is (or gets) interrupted. False when
    // it was interrupted.
    bool pause(int ms) const;

    // The system's message for an errno code.
    static QString errorText(int code);
    // "COM<portNo>" as a device path: the [ports] key com<portNo> of the
    // given config.ini when present, else /dev/ttyS<portNo-1>.
    static QString devicePath(int portNo, const QString &configIni);

private:
    int setLines(bool dtr, bool rts);
    int fd_ = -1;
    int wake_ = -1;           // an event descriptor: readable while interrupted
    bool pty_ = false;        // a pseudo-terminal: bytes only, no frame format, no modem lines
    bool rtsToggle_ = false;  // raise RTS by hand around writes
};
