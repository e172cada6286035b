#pragma once

// A simulated Kivar fuel-dispensing terminal: answers the framed ASCII-hex
// requests of the host from a device model that the tests fill and read back,
// polls while it waits for the host, and injects faults on demand.

#include "terminal/terminal.h"
#include "tests/sim/pty/ptyline.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace sim {

// One limit record as the terminal stored it.
struct KivarLimit {
    int cardIndex = 0;
    int recIndex = 0;
    QDate first;
    QDate last;
    qint32 volume = 0;  // hundredths
    qint32 used = 0;    // hundredths
    int fuel = 0;
    int type = 0;
};

// One card image as the terminal stored it, with its limit records.
struct KivarCard {
    int index = 0;
    int flags = 0;
    quint64 number = 0;
    int limitCount = 0;
    int pin = -1;  // -1: the image carries no PIN field
    QList<KivarLimit> limits;
};

// A gauge as the terminal reads it, in the wire's units.
struct KivarGauge {
    int status = 0;
    int water = 0;        // whole units
    int temperature = 0;  // tenths, sent as sign and magnitude
    int density = 0;      // ten-thousandths
    int level = 0;        // tenths
    qint32 volume = 0;
};

class KivarSim : public Device {
public:
    enum class Fault {
        Silence,       // no answer
        BadCheck,      // the check value is off by one
        WrongAddress,  // the answer comes from another address
        Garbage,       // noise without "@" before the answer
        ErrorFrame,    // an error frame with `code`
        PollFirst,     // a poll, still pending from before the session, before the answer
        OtherFirst,    // a late answer to another request before the answer
    };

    // `version` decides the record layout: 105, 212, or 213 and above.
    KivarSim(int netAdr, int version);
    ~KivarSim() override;

    // Sends a poll frame every `periodMs` through `send` while no host has
    // answered one and `gate` (when given; called outside the device's lock)
    // lets it; stops with the object or stopPolling(). `send` is called with
    // the device's lock held (a line takes the device's lock only outside its
    // own). Starting begins a fresh session: the last line's is over.
    void startPolling(std::function<void(const QByteArray &)> send, int periodMs, std::function<bool()> gate = {});
    void stopPolling();

    // The device model.
    void setSerialNo(const QString &eightDigits);
    // Stores a transaction under its number; the last number follows the
    // highest stored unless set with setLastTransNo.
    void addTransaction(const TTrans &t);
    void setLastTransNo(int no);
    void setGauge(int tankIndex, const KivarGauge &g);
    QDateTime clock() const;                // as last set, invalid before
    int weekday() const;                    // as last set
    int dispensing() const;                 // -1 never set
    QList<KivarCard> cards() const;         // the stored card table
    int cardCount() const;                  // as last told
    QStringList vehicles() const;           // the stored vehicle codes
    int vehicleCount() const;               // as last told
    QMap<int, qint32> totalLimits() const;  // tank number -> limit
    int endOfExchanges() const;
    int requests(uint8_t sub) const;  // requests with this sub-command received
    bool inSession() const;           // the host answered a poll
    // Called once, on the line's thread and outside the device's lock, when
    // the next request from the host arrives: counted in requests(), not
    // yet carried out or answered.
    void onNextRequest(std::function<void()> hook);
    // Makes the status report this many carried-out commands fewer.
    void setCommandShortfall(int n);

    // Faults for the next `times` answers to `sub` (0: any sub-command).
    void inject(Fault fault, uint8_t sub = 0, int times = 1, int code = 0);
    // A record that the terminal reports missing (code 67), `times` times
    // (-1: for ever).
    void setMissing(int transNo, int times = -1);
    void clearFaults();

    // Frames of the line format, built as the terminal builds them.
    QByteArray pollFrame() const;
    static QByteArray encodeRecord(const TTrans &t, int version);

    void received(const QByteArray &bytes, Link &link) override;
    void lineDropped() override;

private:
    struct PendingFault {
        Fault fault;
        uint8_t sub;
        int times;
        int code;
    };

    // How long the terminal listens for the host's answer to a poll.
    static constexpr int kAnswerWindowMs = 100;
    // A host silent this long within an exchange has left it (a line that
    // spoilt its end of exchange, a host that ended): the terminal ends the
    // exchange itself and polls again.
    static constexpr int kSessionSilenceMs = 3000;
    // True when a poll went out.
    bool pollIfWaiting(const std::function<void(const QByteArray &)> &send);
    // `lock` holds mutex_ once; it is let go while a request hook runs.
    void handleFrame(const QByteArray &frame, Link &link, std::unique_lock<std::recursive_mutex> &lock);
    void reply(Link &link, uint8_t sub, const QByteArray &data);
    void errorReply(Link &link, uint8_t sub, int code);
    void sendFrame(Link &link, uint8_t sub, uint8_t command, const QByteArray &payload);
    void sendRecords(Link &link, int first, int last);
    void storeCardImage(const uint8_t *p, int n);
    void storeLimit(const uint8_t *p);
    void storeVehicleBlock(const uint8_t *p);
    int lastNo() const;

    const int netAdr_;
    const int version_;
    mutable std::recursive_mutex mutex_;
    QByteArray rx_;
    bool inFrame_ = false;
    bool session_ = false;
    std::chrono::steady_clock::time_point lastHostFrame_;

    QString serial_ = QStringLiteral("12345678");
    QMap<int, TTrans> trans_;
    int lastTransNo_ = -1;
    QMap<int, KivarGauge> gauges_;
    QDateTime clock_;
    int weekday_ = 0;
    int dispensing_ = -1;
    QList<KivarCard> cards_;
    int cardCount_ = 0;
    QStringList vehicles_;
    int vehicleCount_ = 0;
    QMap<int, qint32> totalLimits_;
    int endOfExchanges_ = 0;
    int commands_ = 0;      // carried out since the last table start
    int limitsStored_ = 0;  // since the last table start
    int shortfall_ = 0;
    QMap<int, int> requests_;
    QList<PendingFault> faults_;
    QMap<int, int> missing_;
    std::function<void()> requestHook_;

    std::thread poller_;
    std::mutex pollMutex_;
    std::condition_variable pollWake_;
    bool pollStop_ = false;
};

}  // namespace sim
