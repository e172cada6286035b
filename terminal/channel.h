#pragma once

#include "core/globals.h"
#include "platform/serial/serialport.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class XmlElement;

// Waits of the modem dialogue and of the exchange run. The defaults are the
// production values; tests shorten them (process-wide, set before a run).
struct TModemTimings {
    int ResetSettle = 20000;  // no exchange starts sooner after a modem reset (ms)
    int SetUpWait = 2000;     // AT&D2; without an answer the modem is taken to be in a call
    int BalanceWait = 5000;   // AT+CUSD
    int DialWait = 40000;     // ATD
    // Quiet on the line before "+++": the modem's own guard time (S12 = 50,
    // one second) and a margin for its timer. An escape sent sooner is data
    // to the far end.
    int EscapeGuard = 1200;
    int EscapeWait = 2000;  // "+++"
    int EscapeTries = 3;
    int EscapeRetryPause = 2000;  // after each failed "+++"
    int AfterEscapePause = 500;
    int HangUpWait = 2000;  // ATH0
    int ResetWait = 2000;   // AT+CFUN=0,1
    // The program's end: its escape and hang-up are over this long after
    // the exchange was stopped, so that the end keeps its five seconds.
    int EndHangUpLimit = 3000;
    // Of that time, what ATH0 keeps for its answer: the escape's wait for
    // its OK ends this long before the limit.
    int EndHangUpReserve = 500;
    // SendCommand with Timeout 0: the answer, first-byte and between-bytes waits.
    int AnswerWait = 30000;
    int FirstByteWait = 500;
    int BetweenBytesWait = 100;
    int ByteReadTimeout = 100;  // each one-byte read of SendCommand
};
TModemTimings &ModemTimings();

// Byte ranges of a buffer that hold secrets (card PINs and the like): the
// trace shows "**" (hexadecimal) or "*" (raw) for each of their bytes.
struct TSecretRange {
    int Offset = 0;
    int Count = 0;
};
using TSecretRanges = std::vector<TSecretRange>;

// A frame's check value is computed over its secret bytes too, so one trace
// line would narrow a PIN down to a few candidates: when a frame carries a
// secret, its check value at Offset is masked with it.
void MaskCheckValue(TSecretRanges &Secret, int Offset, int Count);

// Two upper-case hexadecimal digits and a blank per byte.
QString DumpBytes(const void *Buf, int Count);
QString DumpBytes(const void *Buf, int Count, const TSecretRanges &Secret);

// The serial settings of a "com" element of the device settings file, each
// attribute with its default; a missing element gives all defaults.
TSerialSettings ReadComSettings(const XmlElement *Com);
// The port number held in characters 4 to 6 of a "COM<n>" text; throws the
// conversion error "'<text>' is not a valid integer value" when they hold none.
int ComPortNumber(const QString &Conn);

// The link to one serial port, shared by every terminal on that line. All
// operations may be called from the exchange's worker thread; Log also from
// the main thread. Lock order: the port lock before the trace lock.
class TComPortChannel {
public:
    explicit TComPortChannel(int PortNo);
    virtual ~TComPortChannel();
    TComPortChannel(const TComPortChannel &) = delete;
    TComPortChannel &operator=(const TComPortChannel &) = delete;

    const int PortNo;
    // Applied at the next open; the run copies the terminal's own settings
    // here before opening a serial line.
    TSerialSettings Settings;

    // Opens the port when closed; throws Exception with Status.Text when it
    // stays closed. On an open port it does nothing.
    void Open();
    void Close();
    bool IsOpen() const;
    // The device "COM<PortNo>" stands for now ([ports] of config.ini).
    QString DevicePath() const;

    // Reads up to Count bytes; Done the number read. True when all came.
    // Timeout is the longest silence in ms. Throws with the status text when
    // the link failed earlier and was not reopened.
    bool Read(void *Buf, int Count, int &Done, uint32_t Timeout, bool HexLog = false);
    bool Read(void *Buf, int Count, int &Done, uint32_t Timeout, bool HexLog, const TSecretRanges &Secret);
    // Writes Count bytes; true when they all went out. A write that cannot
    // finish in time fails like any other write error.
    bool Write(const void *Buf, int Count, bool HexLog = false);
    bool Write(const void *Buf, int Count, bool HexLog, const TSecretRanges &Secret);
    bool Write(const QByteArray &Bytes, bool HexLog = false)
    {
        return Write(Bytes.constData(), int(Bytes.size()), HexLog);
    }
    // Reads as Read does, but leaves the bytes out of the trace: the caller
    // traces them with TraceData once it knows which of them are secret.
    bool ReadUntraced(void *Buf, int Count, int &Done, uint32_t Timeout);
    // Appends bytes received (Level 3) or sent (4) to the trace, secrets masked.
    void TraceData(uint8_t Level, const void *Buf, int Count, bool HexLog, const TSecretRanges &Secret = {});

    // Stops the exchange on the line: a read or write that waits wakes at
    // once, and every later one gets nothing (a read as if the line were
    // silent, a write as not done) without failing the link, until
    // ClearInterrupt. Any thread, without the port lock.
    void Interrupt();
    // Interrupt for good: ClearInterrupt no longer lifts it. The program
    // is ending; whatever the exchange still does must not wait on the line.
    void Abort();
    // Lifts an interrupt (not an abort): the next exchange, or the
    // finishing step after a cancel, may talk again.
    void ClearInterrupt();
    bool Interrupted() const;
    bool Aborted() const { return Aborted_; }
    // Sleeps ms, shorter when the link is or gets interrupted.
    void Pause(int ms) const;

    // Drops what was received and not read; writes the pending trace line.
    void PurgeInput();
    // Bytes received and not yet read.
    int BytesWaiting();

    void GetStatus(TOperationStatus &Status);
    TOperationStatus GetStatus();

    // One AT command and its answer lines. Answer may be null.
    bool SendCommand(const QString &Cmd, const QString &Expect, const QStringList &Finals, bool AppendCR,
                     QStringList *Answer, bool RaiseOnFail, int Timeout);

    // Appends Text and then Data to the trace line of Level; lines of one
    // level less than 200 ms apart join. Does nothing without a trace file.
    void Log(const QString &Text, uint8_t Level, const QString &Data = {}, bool Flush = false);
    void FlushLog();
    bool LogEnabled() const { return LogEnabled_; }

    // Why the trace file asked for (DebugMode) could not be opened; empty
    // when it was, or when it was already told. The exchange shows it once.
    QString TakeLogOpenError();

    // Where trace files go: "logs/" of the data folder (made owner-only),
    // unless set (tests).
    static void SetLogFolder(const QString &Folder);
    static QString LogFolder();
    // The clocks of the trace: wall time for the line stamp and a tick
    // count in ms for the joining rule. Empty functions restore the real ones.
    static void SetLogClock(std::function<QDateTime()> Now, std::function<qint64()> Tick);

protected:
    // SendCommand whose waits all end at Deadline (a tick count in ms, 0
    // none), whatever the modem still sends.
    bool SendCommandUntil(const QString &Cmd, const QString &Expect, const QStringList &Finals, bool AppendCR,
                          QStringList *Answer, bool RaiseOnFail, int Timeout, qint64 Deadline);
    void Lock();
    void Unlock();
    void CheckStatus(bool Condition);
    void ClosePort(const QString &Operation, int ErrorCode);
    // Lifts the abort, for the one dialogue the program's end still has
    // once every exchange has stopped.
    void ClearAbort();
    // Tick counts (ms) of the first abort (0: none) and of the moment the
    // last byte written has left on the line (by the line's speed).
    qint64 AbortTick() const { return AbortTick_; }
    qint64 WriteEndTick() const { return WriteEndTick_; }

private:
    void WriteLogLine();
    bool ReadBytes(void *Buf, int Count, int &Done, uint32_t Timeout);

    TOperationStatus Status;
    SerialPort Port;
    // Standard mutexes, not Qt's recursive one, which locks inside Qt's
    // library where the thread checker does not see it.
    mutable std::recursive_mutex PortLock;
    std::recursive_mutex LogLock;
    QFile LogFile;
    bool LogEnabled_ = false;
    uint8_t LogLevel = 0;
    QString LogLine;
    qint64 LogTick = 0;
    QString LogOpenError;  // under LogLock
    std::atomic<bool> Aborted_{false};
    std::atomic<qint64> AbortTick_{0};
    std::atomic<qint64> WriteEndTick_{0};
};

// The GSM modem link: a serial link that also knows the network's balance
// request. The dialogue's steps as the exchange run uses them are below.
class TModemChannel : public TComPortChannel {
public:
    // Config is the modem's element of the device settings file: "conn"
    // gives the port, child "com" the line settings, "cusd" the balance code.
    explicit TModemChannel(const XmlElement *Config);

    QString Cusd;

    // AT+CUSD=1,<Cusd>; the answer lines go to Answer. Text is what the
    // run shows: the network's message cut out of the +CUSD line, or that
    // whole line. False when the answer held no second line.
    bool QueryBalance(QStringList &Answer, QString &Text);
    // The message of a +CUSD answer line (see QueryBalance).
    static QString BalanceText(const QString &Line);
    // The set-up before the dialogue: AT&D2, so that the modem hangs up
    // when DTR falls, which the port's close does, also a kill's or a
    // crash's; and ATH0, for a call an ended program left up. A modem that
    // answers AT&D2 neither OK nor ERROR is still in a call in data mode
    // (its far end got the command as data): the escape comes before the
    // ATH0, and the set-up is sent again. Results are not checked further:
    // a modem without &D2 still dials.
    void SetUp();
    // ATD<Tel>; throws with the answer lines joined by "; " (or "TIMEOUT")
    // when no CONNECT came; returns the connect line.
    QString Dial(const QString &Tel, QStringList &Answer);
    // Back to command mode ("+++", up to three tries) and ATH0; results
    // are not checked (the call may already be gone).
    void HangUp();
    // AT+CFUN=0,1. The caller notes the time: exchanges wait ResetSettle after it.
    void Reset();

    // The program's end stops the exchange and leaves a call that may be up
    // to EndCall, with the line open: the escape and ATH0 still reach the
    // modem whatever it does with DTR.
    bool CallLeftForEnd() const { return CallUp_ && Aborted() && IsOpen(); }
    // The program's end, once every exchange has stopped: a call left up
    // is hung up (the escape, unless the modem answered one, and ATH0)
    // within EndHangUpLimit of the abort, and the line closed.
    void EndCall();

private:
    TModemChannel(const XmlElement *Config, int PortNo);
    // "+++" once the guard time of quiet has passed since the last byte
    // written; its wait for the OK ends at Deadline (a tick count, 0 none).
    bool Escape(int Wait, qint64 Deadline = 0);
    // The escape, unless the modem already said it is in command mode,
    // and ATH0; every wait cut at Deadline (0 none).
    void HangUpNow(qint64 Deadline);
    // AT&D2: true when the modem answered in command mode.
    bool SendSetUp();

    // A call may be up: from the dial on (or a set-up that found one) until
    // a hang-up or a reset the modem confirmed, or a refused dial.
    std::atomic<bool> CallUp_{false};
    // The modem may be passing what it gets to the far end: from the dial
    // (or a set-up that found a call) until it answered an escape, a
    // hang-up or a reset.
    std::atomic<bool> DataMode_{false};
};
