#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

// End-to-end harness for the serial links: a pseudo-terminal pair whose slave
// side the program opens as its port, and a thread that serves a simulated
// device on the master side.
namespace sim {

// What a device answers through.
class Link {
public:
    virtual ~Link() = default;
    // Paced at the line's baud rate when pacing is on.
    virtual void send(const QByteArray &bytes) = 0;
};

// A simulated peer: gets the bytes the program wrote, in whatever chunks they
// arrive (a device must reassemble frames itself), and answers through the
// link. Called on the line's own thread.
class Device {
public:
    virtual ~Device() = default;
    virtual void received(const QByteArray &bytes, Link &link) = 0;
    // The line was cut; drop partial input.
    virtual void lineDropped() {}
    // A device that sees the program's close of the line, as a modem sees
    // DTR fall when a real port closes: the line then calls lineClosed at
    // each close (by default a close drops the line like a cut).
    virtual bool watchesCloses() const { return false; }
    virtual void lineClosed() { lineDropped(); }
    // A device that acts on its own once a quiet time has passed (a modem's
    // guard time after an escape): how long from now until it wants wake(),
    // -1 for never. The line's thread asks before each wait.
    virtual int wakeInMs() const { return -1; }
    virtual void wake(Link &) {}
};

// One pseudo-terminal pair (from /dev/ptmx) with a thread serving a Device on the
// master side. The program opens slavePath() (through config.ini
// [ports] comN=<path>, see mapComPort()).
class PtyLine {
public:
    explicit PtyLine(Device &device);
    ~PtyLine();  // stops the thread, closes both ends
    PtyLine(const PtyLine &) = delete;
    PtyLine &operator=(const PtyLine &) = delete;

    QString slavePath() const;
    // 0: no pacing; else 10 bits a byte at this baud, both directions.
    void setPacing(int baud);
    // Close the master after this many more bytes moved (either way); -1 never.
    void cutAfter(qint64 bytes);
    // Swallow input, answer nothing.
    void silence(bool on);
    qint64 bytesToDevice() const;
    qint64 bytesFromDevice() const;

    // Stop reading the master altogether: what the program writes piles up
    // in the pty until its buffer is full (a peer that never takes data).
    void stall(bool on);
    // Send unsolicited bytes as the device, from any thread.
    void inject(const QByteArray &bytes);
    // The master has been closed (cut, or not yet opened).
    bool isCut() const;
    // The program has written bytes that the device has not had yet (a
    // device that speaks unasked would talk across them).
    bool programTalking() const;
    // Blocks until the line thread has handled everything the program had
    // written so far and the device's answers to it are in the pty (or
    // timeoutMs passed); true when the line was idle in time.
    bool waitIdle(int timeoutMs = 10000) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Points "COM<portNo>" of the program at path: writes [ports] com<portNo>
// into config.ini of AppDataDir() (which the test must have set).
void mapComPort(int portNo, const QString &path);

}  // namespace sim
