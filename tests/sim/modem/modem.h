#pragma once

#include "tests/sim/pty/ptyline.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <mutex>

namespace sim {

// A GSM modem on the far end of a PtyLine. In command mode it echoes what it
// gets and answers AT command lines; a dial of a registered number says
// CONNECT and from then on passes bytes both ways to that number's device
// until "+++" (alone between two guard times of quiet from the program) or
// a lost carrier. The program's close of the line is DTR falling: what the
// modem does then is its &D setting, as a real modem's (factory &D0: the
// call goes on). Everything the program asked for is recorded for the tests.
class Modem : public Device {
public:
    enum class Fault {
        None,
        Silence,     // command mode answers nothing, not even the echo
        Garbage,     // every command line is answered with noise and no result code
        NoCarrier,   // a dial answers "NO CARRIER"
        Busy,        // a dial answers "BUSY"
        DialSilence  // a dial is echoed and then never answered
    };

    Modem();

    void addDevice(const QString &number, Device &device);
    void setFault(Fault fault);
    // The text of the network's balance message, sent as
    // +CUSD: 2,"<text>",15 in code page 1251; empty: no +CUSD line at all.
    void setBalanceText(const QString &text);
    // In data mode, drop the carrier after this many more bytes moved either
    // way ("NO CARRIER", back to command mode); -1 never.
    void dropCarrierAfter(qint64 bytes);
    // Quiet time from the program before and after "+++" for it to count as
    // an escape; the OK comes once the time after it has passed.
    void setEscapeGuard(int ms);
    // What DTR falling does, as AT&D<mode> sets it: 0 nothing, 1 back to
    // command mode keeping the call, 2 hang up.
    void setDtrMode(int mode);
    // A modem that knows no AT&D: it answers ERROR and keeps its mode (a
    // line whose DTR is not wired acts alike).
    void refuseDtrMode(bool on);
    // A call already up to this registered number, as one a program ended
    // earlier left behind: in data mode, or escaped back to command mode.
    void startCall(const QString &number, bool escaped = false);

    // What happened, for the tests.
    QStringList commands() const;  // every command line, as received
    QStringList dialled() const;   // numbers of every dial
    int hangUps() const;           // ATH commands
    int resets() const;            // AT+CFUN resets
    int escapes() const;           // "+++" escapes out of data mode
    int balanceQueries() const;    // AT+CUSD commands
    int connects() const;          // dials answered CONNECT
    int dtrFalls() const;          // closes of the line by the program
    int dtrMode() const;
    bool inDataMode() const;
    bool connected() const;  // a carrier is up (data or escaped to command mode)

    void received(const QByteArray &bytes, Link &link) override;
    void lineDropped() override;  // the line is cut: the modem is gone with it
    bool watchesCloses() const override { return true; }
    void lineClosed() override;  // DTR fell
    int wakeInMs() const override;
    void wake(Link &link) override;

private:
    class DataLink;
    void commandBytes(const QByteArray &bytes, Link &link);
    void commandLine(const QByteArray &line, Link &link);
    void dataBytes(const QByteArray &bytes, Link &link);
    void fromDevice(const QByteArray &bytes, Link &link);
    bool countData(qint64 n, Link &link);
    void hangUp();
    void escape(Link &link);
    static void result(Link &link, const char *code);

    mutable std::recursive_mutex mutex_;
    QMap<QString, Device *> devices_;
    Fault fault_ = Fault::None;
    QString balance_;
    qint64 dropAfter_ = -1;
    int guardMs_ = 50;
    bool echo_ = true;
    int dtrMode_ = 0;
    bool dtrModeRefused_ = false;

    QByteArray line_;
    Device *online_ = nullptr;  // the device at the other end of the call
    bool dataMode_ = false;
    QByteArray pluses_;        // "+" held at the start of a burst
    qint64 lastDataMs_ = 0;    // the program's last byte in data mode
    qint64 escapeDueMs_ = -1;  // "+++" came: the escape holds if nothing follows until then

    QStringList commands_, dialled_;
    int hangUps_ = 0, resets_ = 0, escapes_ = 0, balanceQueries_ = 0, connects_ = 0, dtrFalls_ = 0;
};

}  // namespace sim
