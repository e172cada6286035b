#include "terminal/channel.h"

#include "terminal/porterror.h"

#include "platform/base/datetime.h"
#include "platform/base/exception.h"
#include "platform/text/cp1251.h"
#include "platform/xml/xmltree.h"

#include <QElapsedTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <chrono>
#include <utility>

namespace {

QMutex clockMutex;
QString logFolder;
std::function<QDateTime()> logNow;
std::function<qint64()> logTick;

QDateTime wallNow()
{
    QMutexLocker l(&clockMutex);
    return logNow ? logNow() : QDateTime::currentDateTime();
}

qint64 tickNow()
{
    {
        QMutexLocker l(&clockMutex);
        if (logTick) return logTick();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString levelSign(uint8_t level)
{
    switch (level) {
    case 1: return QStringLiteral("i");
    case 2: return QStringLiteral("e");
    case 3: return QStringLiteral(">");
    case 4: return QStringLiteral("<");
    default: return QStringLiteral(" ");
    }
}

bool isSecret(const TSecretRanges &secret, int index)
{
    for (const auto &r : secret)
        if (index >= r.Offset && index < r.Offset + r.Count) return true;
    return false;
}

QString portText(int portNo, int code) { return PortErrorText(portNo, code); }

// The clock of the line's own waits, never the trace's (tests set that one).
qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

}  // namespace

TModemTimings &ModemTimings()
{
    static TModemTimings timings;
    return timings;
}

void MaskCheckValue(TSecretRanges &Secret, int Offset, int Count)
{
    if (!Secret.empty()) Secret.push_back({Offset, Count});
}

QString DumpBytes(const void *Buf, int Count) { return DumpBytes(Buf, Count, {}); }

QString DumpBytes(const void *Buf, int Count, const TSecretRanges &Secret)
{
    static const char digits[] = "0123456789ABCDEF";
    const auto *p = static_cast<const uint8_t *>(Buf);
    QString out;
    out.reserve(Count * 3);
    for (int i = 0; i < Count; ++i) {
        if (isSecret(Secret, i)) {
            out += QLatin1String("** ");
            continue;
        }
        out += QLatin1Char(digits[p[i] >> 4]);
        out += QLatin1Char(digits[p[i] & 15]);
        out += QLatin1Char(' ');
    }
    return out;
}

TSerialSettings ReadComSettings(const XmlElement *Com)
{
    TSerialSettings s;
    if (!Com) return s;
    s.BaudRate = uint32_t(Com->intAttribute(QStringLiteral("baudrate"), 9600));
    s.ByteSize = uint8_t(Com->intAttribute(QStringLiteral("bits"), 8));
    s.StopBits = uint8_t(Com->intAttribute(QStringLiteral("stopbits"), 0));
    s.Parity = uint8_t(Com->intAttribute(QStringLiteral("parity"), 0));
    s.Flags = TSerialSettings::MakeFlags(Com->intAttribute(QStringLiteral("dtr"), 0),
                                         Com->intAttribute(QStringLiteral("rts"), 0));
    return s;
}

int ComPortNumber(const QString &Conn)
{
    const QString digits = Conn.mid(3, 3);
    bool ok = false;
    const int n = digits.toInt(&ok, 10);
    if (!ok) throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(digits));
    return n;
}

// ---------------------------------------------------------------------------

void TComPortChannel::SetLogFolder(const QString &Folder)
{
    QMutexLocker l(&clockMutex);
    logFolder = Folder;
}

QString TComPortChannel::LogFolder()
{
    {
        QMutexLocker l(&clockMutex);
        if (!logFolder.isEmpty()) return logFolder;
    }
    // Each site's data folder keeps its own traces: the program's own folder
    // is shared by every site and, installed, not writable.
    return AppDataDir() + QStringLiteral("logs/");
}

void TComPortChannel::SetLogClock(std::function<QDateTime()> Now, std::function<qint64()> Tick)
{
    QMutexLocker l(&clockMutex);
    logNow = std::move(Now);
    logTick = std::move(Tick);
}

TComPortChannel::TComPortChannel(int PortNo_) : PortNo(PortNo_)
{
    if (!DebugMode) return;
    const QString folder = LogFolder();
    LogFile.setFileName(QString::asprintf("%sport%d.log", qUtf8Printable(folder), PortNo));
    // The trace holds what the terminals said, card numbers among it: only
    // its owner reads it, also a file left readable by an older trace, and
    // only its owner lists the folder.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const bool folderMade = QDir().mkpath(folder);
    if (folderMade)
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!folderMade || !LogFile.open(QIODevice::ReadWrite, ownerOnly) || !LogFile.setPermissions(ownerOnly) ||
        !LogFile.seek(LogFile.size())) {
        LogOpenError =
            QStringLiteral("Журнал обмена COM%1 не ведётся: файл «%2» не открыт (%3)")
                .arg(PortNo)
                .arg(LogFile.fileName(), folderMade ? LogFile.errorString() : QStringLiteral("папка не создана"));
        qWarning().noquote() << LogOpenError;
        LogFile.close();
        return;
    }
    LogEnabled_ = true;
    Log(QStringLiteral(" "), 1, {}, true);
    Log(QString(30, QLatin1Char('=')), 1, {}, true);
    Log(QStringLiteral("Начало работы"), 1, {}, true);
}

TComPortChannel::~TComPortChannel()
{
    ClosePort(QStringLiteral("STOP"), 0);
    if (LogEnabled_) {
        Log(QStringLiteral(" "), 1, {}, true);
        Log(QStringLiteral("Завершено"), 1, {}, true);
        Log(QString(30, QLatin1Char('*')), 0, {}, true);
        LogFile.close();
    }
}

void TComPortChannel::Lock() { PortLock.lock(); }
void TComPortChannel::Unlock() { PortLock.unlock(); }

void TComPortChannel::CheckStatus(bool Condition)
{
    if (!Condition) throw Exception(GetStatus().Text);
}

bool TComPortChannel::IsOpen() const
{
    QMutexLocker l(&PortLock);
    return Port.isOpen();
}

QString TComPortChannel::DevicePath() const
{
    return SerialPort::devicePath(PortNo, AppDataDir() + QStringLiteral("config.ini"));
}

void TComPortChannel::Open()
{
    bool open;
    {
        QMutexLocker l(&PortLock);
        if (!Port.isOpen()) {
            int code = Port.open(DevicePath());
            if (code == 0) {
                code = Port.apply(Settings);
                if (code == 0) code = Port.purgeInput();
                if (code == 0)
                    Log(QStringLiteral("COM%1 подключен").arg(PortNo), 1, {}, true);
                else
                    Port.close();
            }
            if (Port.isOpen()) {
                MakeStatus(0, {}, Status);
            } else {
                Status.Ok = false;
                Status.Code = -code;
                Status.Text = portText(PortNo, code);
                Log(PortErrorLine(PortNo, code), 2, {}, true);
            }
        }
        open = Port.isOpen();
    }
    CheckStatus(open);
}

void TComPortChannel::Close() { ClosePort(QStringLiteral("CLOSE"), 0); }

void TComPortChannel::ClosePort(const QString &Operation, int ErrorCode)
{
    QMutexLocker l(&PortLock);
    Port.close();
    if (ErrorCode == 0) {
        MakeStatus(0, {}, Status);
    } else {
        Status.Ok = false;
        Status.Code = -ErrorCode;
        Status.Text = portText(PortNo, ErrorCode);
    }
    QString text = QStringLiteral("COM%1 закрыт").arg(PortNo);
    if (ErrorCode != 0)
        text += QStringLiteral("(операция: %1; err: %2 - %3)")
                    .arg(Operation)
                    .arg(ErrorCode)
                    .arg(SerialPort::errorText(ErrorCode));
    Log(text, 1, {}, true);
}

void TComPortChannel::GetStatus(TOperationStatus &S)
{
    QMutexLocker l(&PortLock);
    S = Status;
}

TOperationStatus TComPortChannel::GetStatus()
{
    TOperationStatus s;
    GetStatus(s);
    return s;
}

bool TComPortChannel::Read(void *Buf, int Count, int &Done, uint32_t Timeout, bool HexLog)
{
    return Read(Buf, Count, Done, Timeout, HexLog, {});
}

bool TComPortChannel::Read(void *Buf, int Count, int &Done, uint32_t Timeout, bool HexLog, const TSecretRanges &Secret)
{
    QMutexLocker l(&PortLock);
    const bool all = ReadBytes(Buf, Count, Done, Timeout);
    if (Done > 0) TraceData(3, Buf, Done, HexLog, Secret);
    return all;
}

bool TComPortChannel::ReadUntraced(void *Buf, int Count, int &Done, uint32_t Timeout)
{
    QMutexLocker l(&PortLock);
    return ReadBytes(Buf, Count, Done, Timeout);
}

bool TComPortChannel::ReadBytes(void *Buf, int Count, int &Done, uint32_t Timeout)
{
    Done = 0;
    CheckStatus(Status.Ok);
    char *buf = static_cast<char *>(Buf);
    QElapsedTimer silence;
    silence.start();
    while (Done < Count) {
        const qint64 left = qint64(Timeout) - silence.elapsed();
        const int n = Port.readSome(buf + Done, Count - Done, left > 0 ? int(left) : 0);
        // Stopped: what came so far is all there is, and the line is no
        // worse for it.
        if (n == -ECANCELED) break;
        if (n < 0) {
            ClosePort(QStringLiteral("READ"), -n);
            break;
        }
        if (n > 0) {
            Done += n;
            silence.restart();
        } else if (silence.elapsed() >= qint64(Timeout)) {
            break;
        }
    }
    return Done == Count;
}

bool TComPortChannel::Write(const void *Buf, int Count, bool HexLog) { return Write(Buf, Count, HexLog, {}); }

bool TComPortChannel::Write(const void *Buf, int Count, bool HexLog, const TSecretRanges &Secret)
{
    QMutexLocker l(&PortLock);
    CheckStatus(Status.Ok);
    const int code = Port.writeAll(static_cast<const char *>(Buf), Count);
    // Stopped: not written, and no failure of the line either.
    if (code == ECANCELED) return false;
    if (code != 0) {
        ClosePort(QStringLiteral("WRITE"), code);
        return false;
    }
    // The bytes are still going out when the write returns: ten bits each.
    WriteEndTick_ = monotonicMs() + (Settings.BaudRate > 0 ? qint64(Count) * 10000 / Settings.BaudRate : 0);
    if (Count > 0) TraceData(4, Buf, Count, HexLog, Secret);
    return true;
}

void TComPortChannel::Interrupt() { Port.interrupt(); }

void TComPortChannel::Abort()
{
    qint64 none = 0;
    AbortTick_.compare_exchange_strong(none, monotonicMs());
    Aborted_ = true;
    Port.interrupt();
}

void TComPortChannel::ClearInterrupt()
{
    if (Aborted_) return;
    Port.clearInterrupt();
    // An abort that came in between must not be lifted with it.
    if (Aborted_) Port.interrupt();
}

void TComPortChannel::ClearAbort()
{
    Aborted_ = false;
    Port.clearInterrupt();
}

bool TComPortChannel::Interrupted() const { return Port.interrupted(); }

void TComPortChannel::Pause(int ms) const
{
    if (ms > 0) Port.pause(ms);
}

QString TComPortChannel::TakeLogOpenError()
{
    QMutexLocker l(&LogLock);
    return std::exchange(LogOpenError, QString());
}

void TComPortChannel::TraceData(uint8_t Level, const void *Buf, int Count, bool HexLog, const TSecretRanges &Secret)
{
    if (!LogEnabled_) return;
    if (HexLog) {
        Log({}, Level, DumpBytes(Buf, Count, Secret));
        return;
    }
    QByteArray raw(static_cast<const char *>(Buf), Count);
    for (int i = 0; i < Count; ++i)
        if (isSecret(Secret, i)) raw[i] = '*';
    Log({}, Level, cp1251::toUnicode(raw));
}

void TComPortChannel::PurgeInput()
{
    {
        QMutexLocker l(&PortLock);
        if (Port.isOpen()) Port.purgeInput();
    }
    FlushLog();
}

int TComPortChannel::BytesWaiting()
{
    QMutexLocker l(&PortLock);
    return Port.inputQueued();
}

bool TComPortChannel::SendCommand(const QString &Cmd, const QString &Expect, const QStringList &Finals, bool AppendCR,
                                  QStringList *Answer, bool RaiseOnFail, int Timeout)
{
    return SendCommandUntil(Cmd, Expect, Finals, AppendCR, Answer, RaiseOnFail, Timeout, 0);
}

bool TComPortChannel::SendCommandUntil(const QString &Cmd, const QString &Expect, const QStringList &Finals,
                                       bool AppendCR, QStringList *Answer, bool RaiseOnFail, int Timeout,
                                       qint64 Deadline)
{
    const TModemTimings &t = ModemTimings();
    const int answerWait = Timeout == 0 ? t.AnswerWait : Timeout;
    const int firstWait = Timeout == 0 ? t.FirstByteWait : Timeout;
    const int betweenWait = Timeout == 0 ? t.BetweenBytesWait : Timeout;

    PurgeInput();
    const QByteArray cmd = cp1251::fromUnicode(Cmd);
    Write(AppendCR ? cmd + '\r' : cmd);

    char buf[1024];
    int len = 0;
    int lineStart = 0;
    qint64 remaining = firstWait;
    bool echo = false, success = false, done = false;
    QStringList lines;
    QElapsedTimer clock;
    // A stopped link answers nothing: no wait for the modem's time-outs.
    while (!done && remaining > 0 && len < 1023 && !Interrupted() && (Deadline == 0 || monotonicMs() < Deadline)) {
        clock.restart();
        int got = 0;
        Read(buf + len, 1, got, uint32_t(t.ByteReadTimeout));
        if (got == 1) {
            ++len;
            remaining = betweenWait;
        } else {
            remaining = std::max<qint64>(0, remaining - clock.elapsed());
        }
        if (remaining == 0 && !echo && len >= cmd.size() && QByteArray(buf, cmd.size()) == cmd) {
            // The modem repeated the command: now its answer is due.
            echo = true;
            remaining = len == cmd.size() + 1 ? answerWait : betweenWait;
        }
        while (!done) {
            int p = lineStart;
            while (p < len && (buf[p] == '\r' || buf[p] == '\n')) ++p;
            lineStart = p;
            int q = p;
            while (q < len && buf[q] != '\r' && buf[q] != '\n') ++q;
            if (q >= len) break;  // the line is not complete yet
            const QString line = cp1251::toUnicode(buf + p, q - p);
            lineStart = q;
            if (line.startsWith(Expect)) {
                success = true;
                if (Finals.isEmpty()) done = true;
            }
            for (const QString &f : Finals)
                if (line.startsWith(f)) done = true;
            if (line != Cmd) lines << line;
        }
    }
    if (lines.isEmpty()) lines << QStringLiteral("TIMEOUT");
    if (RaiseOnFail && !success) throw Exception(lines.join(QStringLiteral("; ")));
    if (Answer) *Answer = lines;
    return success;
}

void TComPortChannel::Log(const QString &Text, uint8_t Level, const QString &Data, bool Flush)
{
    if (!LogEnabled_) return;
    QMutexLocker l(&LogLock);
    const qint64 tick = tickNow();
    if (!LogLine.isEmpty() && (Level != LogLevel || tick - LogTick > 200)) WriteLogLine();
    if (LogLine.isEmpty())
        LogLine = QLatin1Char('[') + datetime::format(QStringLiteral("dd.mm.yy hh:nn:ss.zzz"), wallNow()) +
                  QStringLiteral("] ") + QLatin1Char(' ') + levelSign(Level) + QLatin1Char(' ');
    // One entry, one line: a message of several lines (an error with the
    // system's text beneath) is written on one.
    LogLine += QString(Text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    LogLine += Data;
    if (Flush) {
        WriteLogLine();
    } else {
        LogLevel = Level;
        LogTick = tick;
    }
}

void TComPortChannel::FlushLog()
{
    if (!LogEnabled_) return;
    QMutexLocker l(&LogLock);
    if (!LogLine.isEmpty()) WriteLogLine();
}

void TComPortChannel::WriteLogLine()
{
    QMutexLocker l(&LogLock);
    LogFile.write(cp1251::fromUnicode(LogLine) + "\r\n");
    LogFile.flush();
    LogLine.clear();
}

// ---------------------------------------------------------------------------

TModemChannel::TModemChannel(const XmlElement *Config)
    : TModemChannel(Config, ComPortNumber(Config ? Config->attribute(QStringLiteral("conn")) : QString()))
{}

TModemChannel::TModemChannel(const XmlElement *Config, int PortNo_) : TComPortChannel(PortNo_)
{
    Settings = ReadComSettings(Config ? Config->child(QStringLiteral("com")) : nullptr);
    Cusd = Config ? Config->attribute(QStringLiteral("cusd")) : QString();
}

QString TModemChannel::BalanceText(const QString &Line)
{
    static const QString open = QStringLiteral("2,\"");
    static const QString close = QStringLiteral("\",15");
    const qsizetype p1 = Line.indexOf(open);
    const qsizetype p2 = p1 < 0 ? -1 : Line.indexOf(close, p1 + open.size());
    if (p1 < 0 || p2 < 0) return Line;
    return Line.mid(p1 + open.size(), p2 - p1 - open.size());
}

void TModemChannel::SetUp()
{
    // A program ended earlier may have left its call up: the modem kept it
    // when DTR fell. Hung up now, rather than dialled into; until the modem
    // answers, its state is unknown.
    CallUp_ = DataMode_ = true;
    if (SendSetUp()) {
        // In command mode the call may be up all the same (escaped by a
        // program that was then killed, or a modem set to AT&D1): ATH0,
        // which without a call costs one answer.
        DataMode_ = false;
        HangUpNow(0);
        return;
    }
    // Neither OK nor ERROR: the modem passed the command on as data.
    HangUpNow(0);
    SendSetUp();
}

bool TModemChannel::SendSetUp()
{
    QStringList answer;
    SendCommand(QStringLiteral("AT&D2"), QStringLiteral("OK"), {QStringLiteral("OK"), QStringLiteral("ERROR")}, true,
                &answer, false, ModemTimings().SetUpWait);
    for (const QString &line : answer)
        if (line.startsWith(QLatin1String("OK")) || line.startsWith(QLatin1String("ERROR"))) return true;
    return false;
}

bool TModemChannel::QueryBalance(QStringList &Answer, QString &Text)
{
    SendCommand(QStringLiteral("AT+CUSD=1,") + Cusd, QStringLiteral("OK"), {QStringLiteral("+CUSD")}, true, &Answer,
                false, ModemTimings().BalanceWait);
    if (Answer.size() < 2) return false;
    Text = BalanceText(Answer[1]);
    return true;
}

QString TModemChannel::Dial(const QString &Tel, QStringList &Answer)
{
    // From the dial on a call may come up, also when the wait for it is
    // cut short.
    CallUp_ = DataMode_ = true;
    // "BUSY" and "ERROR" end the wait as the "NO ..." answers do: nothing
    // else follows them.
    const QStringList finals = {QStringLiteral("CONNECT"), QStringLiteral("NO"), QStringLiteral("BUSY"),
                                QStringLiteral("ERROR")};
    if (!SendCommand(QStringLiteral("ATD") + Tel, QStringLiteral("CONNECT"), finals, true, &Answer, false,
                     ModemTimings().DialWait)) {
        // Refused: no call. Without an answer the modem may still be dialling.
        for (const QString &line : Answer)
            for (const QString &refusal : finals)
                if (line.startsWith(refusal)) CallUp_ = DataMode_ = false;
        throw Exception(Answer.join(QStringLiteral("; ")));
    }
    // The connect line's own line end may still be waiting: it is no part
    // of what the terminal says.
    PurgeInput();
    return Answer.value(0);
}

bool TModemChannel::Escape(int Wait, qint64 Deadline)
{
    const qint64 guard = ModemTimings().EscapeGuard - (monotonicMs() - WriteEndTick());
    if (guard > 0) Pause(int(Deadline == 0 ? guard : std::min<qint64>(guard, Deadline - monotonicMs())));
    if (Deadline != 0 && monotonicMs() >= Deadline) return false;
    if (!SendCommandUntil(QStringLiteral("+++"), QStringLiteral("OK"), {}, false, nullptr, false, Wait, Deadline))
        return false;
    DataMode_ = false;
    return true;
}

void TModemChannel::HangUp()
{
    const TModemTimings &t = ModemTimings();
    for (int i = 0; i < t.EscapeTries; ++i) {
        if (Escape(t.EscapeWait)) break;
        Pause(t.EscapeRetryPause);
    }
    Pause(t.AfterEscapePause);
    if (SendCommand(QStringLiteral("ATH0"), QStringLiteral("OK"), {}, true, nullptr, false, t.HangUpWait))
        CallUp_ = DataMode_ = false;
}

void TModemChannel::HangUpNow(qint64 Deadline)
{
    const TModemTimings &t = ModemTimings();
    // The modem's OK to the escape says it listens to commands again: ATH0
    // follows at once. An escape it has answered already is not repeated:
    // in command mode "+++" gets no answer, and its wait would eat the
    // time the end has. Whether it escaped or not (an escape whose answer
    // was not waited for), ATH0 keeps time for its own answer.
    if (DataMode_) Escape(t.EscapeWait, Deadline == 0 ? 0 : Deadline - t.EndHangUpReserve);
    if (Deadline != 0 && monotonicMs() >= Deadline) return;
    if (SendCommandUntil(QStringLiteral("ATH0"), QStringLiteral("OK"), {}, true, nullptr, false, t.HangUpWait,
                         Deadline))
        CallUp_ = DataMode_ = false;
}

void TModemChannel::Reset()
{
    if (SendCommand(QStringLiteral("AT+CFUN=0,1"), QStringLiteral("OK"), {}, true, nullptr, false,
                    ModemTimings().ResetWait))
        CallUp_ = DataMode_ = false;
}

void TModemChannel::EndCall()
{
    if (!CallLeftForEnd()) return;
    const qint64 deadline = (AbortTick() != 0 ? AbortTick() : monotonicMs()) + ModemTimings().EndHangUpLimit;
    ClearAbort();
    try {
        // Its link up: a failed write closes the port, which then ends the
        // call through DTR if the modem lets it.
        if (GetStatus().Ok) HangUpNow(deadline);
    } catch (...) {}
    Abort();
    Close();
}
