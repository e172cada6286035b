/*
 * A simulated Hayes-style modem on the program's line, which connects by dialled number to devices
 * registered with addDevice. In command mode, bytes collect into lines ended by CR. commandLine
 * answers them and counts dials, hang-ups, resets, balance queries and DTR changes for the test. A
 * dial that connects switches to data mode: dataBytes hands bytes to the called device through a
 * DataLink, and the device's answers come back through fromDevice to the line. "+++" with guard
 * times escapes to command mode, either at once or through wake() once wakeInMs() has run out.
 * dropCarrierAfter and setFault produce carrier drops and bad answers.
 */
#include "tests/sim/modem/modem.h"

#include "platform/text/cp1251.h"

#include <algorithm>
#include <chrono>

namespace sim {

namespace {
// Monotonic milliseconds; only differences between two values mean anything.
qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// What the called device answers through: its bytes go down the modem's own
// line while the call is up, and count against a carrier drop.
class Modem::DataLink : public Link {
public:
    // Built for each chunk handed to the device and bound to the line the chunk came from.
    DataLink(Modem &modem, Link &line) : modem_(modem), line_(line) {}
    void send(const QByteArray &bytes) override { modem_.fromDevice(bytes, line_); }

private:
    Modem &modem_;
    Link &line_;
};

Modem::Modem() = default;

void Modem::addDevice(const QString &number, Device &device)
{
    std::lock_guard lock(mutex_);
    devices_.insert(number, &device);
}

void Modem::setFault(Fault fault)
{
    std::lock_guard lock(mutex_);
    fault_ = fault;
}

void Modem::setBalanceText(const QString &text)
{
    std::lock_guard lock(mutex_);
    balance_ = text;
}

// A negative value turns the drop off. Otherwise bytes in both directions count down, and the
// chunk that brings the count to zero or below drops the call. With 10, chunks of 6 and 4 bytes
// drop on the second, and those 4 bytes are lost.
void Modem::dropCarrierAfter(qint64 bytes)
{
    std::lock_guard lock(mutex_);
    dropAfter_ = bytes < 0 ? -1 : bytes;
}

void Modem::setEscapeGuard(int ms)
{
    std::lock_guard lock(mutex_);
    guardMs_ = ms;
}

void Modem::setDtrMode(int mode)
{
    std::lock_guard lock(mutex_);
    dtrMode_ = mode;
}

void Modem::refuseDtrMode(bool on)
{
    std::lock_guard lock(mutex_);
    dtrModeRefused_ = on;
}

// Sets up a call without dialling and without counting a connect. An unregistered number leaves
// the modem offline; escaped starts the call in command mode.
void Modem::startCall(const QString &number, bool escaped)
{
    std::lock_guard lock(mutex_);
    online_ = devices_.value(number, nullptr);
    dataMode_ = online_ != nullptr && !escaped;
    pluses_.clear();
    escapeDueMs_ = -1;
    lastDataMs_ = nowMs();
}

QStringList Modem::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}
QStringList Modem::dialled() const
{
    std::lock_guard lock(mutex_);
    return dialled_;
}
int Modem::hangUps() const
{
    std::lock_guard lock(mutex_);
    return hangUps_;
}
int Modem::resets() const
{
    std::lock_guard lock(mutex_);
    return resets_;
}
int Modem::escapes() const
{
    std::lock_guard lock(mutex_);
    return escapes_;
}
int Modem::balanceQueries() const
{
    std::lock_guard lock(mutex_);
    return balanceQueries_;
}
int Modem::connects() const
{
    std::lock_guard lock(mutex_);
    return connects_;
}
int Modem::dtrFalls() const
{
    std::lock_guard lock(mutex_);
    return dtrFalls_;
}
int Modem::dtrMode() const
{
    std::lock_guard lock(mutex_);
    return dtrMode_;
}
bool Modem::inDataMode() const
{
    std::lock_guard lock(mutex_);
    return dataMode_;
}
bool Modem::connected() const
{
    std::lock_guard lock(mutex_);
    return online_ != nullptr;
}

void Modem::received(const QByteArray &bytes, Link &link)
{
    std::lock_guard lock(mutex_);
    if (dataMode_)
        dataBytes(bytes, link);
    else
        commandBytes(bytes, link);
}

void Modem::lineDropped()
{
    std::lock_guard lock(mutex_);
    // The called device hears the drop through hangUp, and a half-typed command line is discarded.
    hangUp();
    line_.clear();
}

void Modem::lineClosed()
{
    std::lock_guard lock(mutex_);
    // Counted in every DTR mode. &D2 ends the call, &D1 keeps it but returns to command mode, and
    // &D0 changes nothing else.
    ++dtrFalls_;
    line_.clear();
    if (dtrMode_ == 2) {
        hangUp();
    } else if (dtrMode_ == 1 && online_) {
        dataMode_ = false;
        pluses_.clear();
        escapeDueMs_ = -1;
    }
}

int Modem::wakeInMs() const
{
    std::lock_guard lock(mutex_);
    // -1 when no escape is pending; otherwise the milliseconds left, 0 once overdue.
    if (escapeDueMs_ < 0) return -1;
    return int(std::max<qint64>(0, escapeDueMs_ - nowMs()));
}

void Modem::wake(Link &link)
{
    std::lock_guard lock(mutex_);
    // Ignored when called early or with nothing pending.
    if (escapeDueMs_ >= 0 && nowMs() >= escapeDueMs_) escape(link);
}

// Runs under the caller's lock.
void Modem::escape(Link &link)
{
    escapeDueMs_ = -1;
    pluses_.clear();
    ++escapes_;
    dataMode_ = false;
    result(link, "OK");
}

// Results are framed as "\r\nOK\r\n".
void Modem::result(Link &link, const char *code) { link.send(QByteArray("\r\n") + code + "\r\n"); }

void Modem::commandBytes(const QByteArray &bytes, Link &link)
{
    // A silent modem neither echoes nor records commands.
    if (fault_ == Fault::Silence) return;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // Each byte is echoed before it is handled, unless the Garbage fault is set.
        if (echo_ && fault_ != Fault::Garbage) link.send(QByteArray(1, c));
        if (c == '\n') continue;
        if (c != '\r') {
            line_ += c;
            continue;
        }
        const QByteArray line = line_;
        line_.clear();
        commandLine(line, link);
        // A dial that connected switches modes in the middle of the chunk.
        if (dataMode_) {
            // What follows the dial in the same chunk is already data.
            if (i + 1 < bytes.size()) dataBytes(bytes.mid(i + 1), link);
            return;
        }
    }
}

void Modem::commandLine(const QByteArray &raw, Link &link)
{
    // A command starts at its "AT": what came before it (an escape sent
    // in command mode, noise) is no part of it.
    QByteArray line = raw.trimmed();
    // "AT" is found in any case, so "+++ATH" becomes "ATH". A line with no "AT" is kept whole and
    // then gets ERROR.
    const qsizetype at = line.toUpper().indexOf("AT");
    if (at > 0) line = line.mid(at);
    if (line.isEmpty()) return;
    // Recorded before the fault and syntax checks, so commands() also lists refused lines.
    commands_ << cp1251::toUnicode(line);
    if (fault_ == Fault::Garbage) {
        link.send(QByteArray("\r\n\xC4\x7F#@!~\x01\r\n", 11));
        return;
    }
    const QByteArray upper = line.toUpper();
    if (!upper.startsWith("AT")) {
        result(link, "ERROR");
        return;
    }
    const QByteArray cmd = upper.mid(2);
    if (cmd.startsWith('D')) {
        // Taken from the line in its original case: "ATD 123;" gives "123".
        QByteArray number = line.mid(3).trimmed();
        if (number.endsWith(';')) number.chop(1);
        const QString tel = cp1251::toUnicode(number);
        dialled_ << tel;
        // A dial during a call fails and leaves the call up.
        if (online_) {
            result(link, "ERROR");
            return;
        }
        // These faults affect only dialling; other commands answer normally.
        switch (fault_) {
        case Fault::NoCarrier: result(link, "NO CARRIER"); return;
        case Fault::Busy: result(link, "BUSY"); return;
        case Fault::DialSilence: return;
        default: break;
        }
        Device *device = devices_.value(tel, nullptr);
        if (!device) {
            result(link, "NO CARRIER");
            return;
        }
        online_ = device;
        dataMode_ = true;
        pluses_.clear();
        lastDataMs_ = nowMs();
        ++connects_;
        result(link, "CONNECT 9600");
        return;
    }
    // Only ATH counts as a hang-up; other paths into hangUp do not.
    if (cmd == "H" || cmd == "H0") {
        ++hangUps_;
        hangUp();
        result(link, "OK");
        return;
    }
    // Returns to data mode on a call that an escape left up.
    if (cmd == "O") {
        if (!online_) {
            result(link, "NO CARRIER");
            return;
        }
        dataMode_ = true;
        lastDataMs_ = nowMs();
        result(link, "CONNECT 9600");
        return;
    }
    if (cmd.startsWith("+CFUN=")) {
        // "+CFUN=1,1" counts as a reset. Every +CFUN ends the call.
        if (cmd.endsWith(",1")) ++resets_;
        hangUp();
        result(link, "OK");
        return;
    }
    if (cmd.startsWith("+CUSD=")) {
        ++balanceQueries_;
        result(link, "OK");
        // The balance text follows the OK, encoded in cp1251. With no text set, only OK is sent.
        if (!balance_.isEmpty()) link.send("\r\n+CUSD: 2,\"" + cp1251::fromUnicode(balance_) + "\",15\r\n");
        return;
    }
    // &D0 to &D2 set the mode and fall through to OK. Any other digit, or a refused mode, gets
    // ERROR.
    if (cmd.startsWith("&D") && cmd.size() == 3) {
        const int mode = cmd[2] - '0';
        if (dtrModeRefused_ || mode < 0 || mode > 2) {
            result(link, "ERROR");
            return;
        }
        dtrMode_ = mode;
    }
    // Any command not handled above gets OK.
    if (cmd == "E0" || cmd == "E1") echo_ = cmd == "E1";
    result(link, "OK");
}

void Modem::dataBytes(const QByteArray &bytes, Link &link)
{
    const qint64 now = nowMs();
    QByteArray out;
    // Data within the guard time after "+++": it was no escape.
    if (escapeDueMs_ >= 0) {
        escapeDueMs_ = -1;
        out = "+++";
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // Pluses start an escape only after guardMs_ of quiet since the last data and before
        // anything else of this chunk was taken as data.
        if (!pluses_.isEmpty() || (c == '+' && out.isEmpty() && now - lastDataMs_ >= guardMs_)) {
            if (c == '+') {
                pluses_ += c;
                if (pluses_.size() < 3) continue;
                pluses_.clear();
                // With no guard time, the escape happens at once and the rest of the chunk is read
                // as commands.
                if (guardMs_ <= 0) {
                    escape(link);
                    commandBytes(bytes.mid(i + 1), link);
                    return;
                }
                // "+++" that ends the chunk waits out the guard time; wake() completes it unless
                // more data comes first.
                if (i + 1 == bytes.size()) {
                    escapeDueMs_ = now + guardMs_;
                    return;
                }
                // "+++" followed by more bytes in the same chunk is data.
                out += "+++";
                continue;
            }
            // "++x" is sent on as "++x".
            out += pluses_;  // not an escape after all: the pluses were data
            pluses_.clear();
        }
        out += c;
    }
    if (out.isEmpty()) return;
    // Only forwarded bytes reset the quiet. A chunk held back as a pending escape leaves it
    // unchanged.
    lastDataMs_ = now;
    // Bytes are counted before delivery; if they drop the carrier, the device never sees them.
    if (!countData(out.size(), link) && online_) {
        DataLink data(*this, link);
        online_->received(out, data);
    }
}

void Modem::fromDevice(const QByteArray &bytes, Link &line)
{
    std::lock_guard lock(mutex_);
    if (!dataMode_ || !online_) return;  // the call is down or escaped: the device's bytes go nowhere
    // The guard times are the program's quiet: the far end may talk.
    if (countData(bytes.size(), line)) return;
    line.send(bytes);
}

// True when the carrier dropped on these bytes; they are then lost.
bool Modem::countData(qint64 n, Link &link)
{
    if (dropAfter_ < 0) return false;
    dropAfter_ -= n;
    if (dropAfter_ > 0) return false;
    // The drop happens once; later bytes carry no countdown until dropCarrierAfter is called
    // again.
    dropAfter_ = -1;
    hangUp();
    result(link, "NO CARRIER");
    return true;
}

void Modem::hangUp()
{
    // The device hears the drop before it is forgotten. No result is sent here and no hang-up is
    // counted.
    if (online_) online_->lineDropped();
    online_ = nullptr;
    dataMode_ = false;
    pluses_.clear();
    escapeDueMs_ = -1;
}

}  // namespace sim
