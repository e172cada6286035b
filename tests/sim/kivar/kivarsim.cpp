/*
 * A simulated terminal on the device side of a line. received() collects bytes into frames that
 * run from "@" to "#". handleFrame checks each frame against the device's address, counts the
 * request, runs a one-shot hook with the lock let go, and then either updates the model or answers
 * from it, by sub-command. Every answer passes through reply or errorReply into sendFrame, which
 * applies the faults queued by inject() before the link sees the bytes. A poller thread started by
 * startPolling sends polls while no session is open. A ready request opens the session; an end of
 * exchange, a line drop or kSessionSilenceMs of host silence closes it. The recursive mutex_
 * guards all model state, while pollMutex_ only guards the poller's stop flag and wait.
 */
#include "tests/sim/kivar/kivarsim.h"

#include "terminal/kivar/kivarframe.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sim {

using namespace kivar;

namespace {

// A copy that shares no data with the device's own. A shared copy would be
// detached by the test outside the device's lock while the line's thread
// changes the original in place (Qt's check for sharing is a relaxed load,
// so nothing orders the two).
template <typename T>
T unshared(const T &value)
{
    T copy = value;
    copy.detach();
    return copy;
}

// Keeps only the last two decimal digits, tens in the high nibble and units in the low: 47 gives
// 0x47, 123 gives 0x23.
uint8_t bcd(int v) { return uint8_t((v / 10 % 10) << 4 | v % 10); }

// Five BCD bytes: day, month, year as years since 2000, hour and minute. No seconds are written.
void putDate(QByteArray &out, const QDateTime &d)
{
    if (!d.isValid()) {  // a record the device kept without a date: zero fields
        out.append(5, '\0');
        return;
    }
    out.append(char(bcd(d.date().day())));
    out.append(char(bcd(d.date().month())));
    out.append(char(bcd(d.date().year() - 2000)));
    out.append(char(bcd(d.time().hour())));
    out.append(char(bcd(d.time().minute())));
}

// Sends the low 16 bits, high byte first: 0x1234 gives 0x12 then 0x34. Higher bits are lost in the
// char casts.
void putU16(QByteArray &out, int v)
{
    out.append(char(v >> 8));
    out.append(char(v));
}

// Two's complement through quint32, four bytes most significant first, so -1 becomes FF FF FF FF.
void putS32(QByteArray &out, qint32 v)
{
    const quint32 u = quint32(v);
    for (int shift = 24; shift >= 0; shift -= 8) out.append(char(u >> shift));
}

// Fixed-point value rounded to the nearest integer: -2.5 with factor 10 gives -25, and 1.5 with
// factor 10 gives 15.
qint32 scaled(double v, double factor) { return qint32(std::llround(v * factor)); }

// A card number text as its six bytes.
QByteArray cardBytes(const QString &text)
{
    // Dashes are dropped, then the text is left-padded with zeros to twelve hex digits, or cut to
    // its last twelve, and decoded two digits per byte: "12-34" becomes 00 00 00 00 12 34.
    QString digits = text;
    digits.remove(QLatin1Char('-'));
    return QByteArray::fromHex(digits.rightJustified(12, QLatin1Char('0')).right(12).toLatin1());
}

// 12 bytes: status, water level truncated to whole units, temperature and level in tenths and
// density in ten-thousandths (16 bits each), then volume in whole units as 32 bits.
void putTank(QByteArray &out, const TTankState &s)
{
    out.append(char(s.Status));
    out.append(char(int(s.WaterLevel)));
    putU16(out, scaled(s.Temperature, 10));
    putU16(out, scaled(s.Density, 10000));
    putU16(out, scaled(s.Level, 10));
    putS32(out, scaled(s.Volume, 1));
}

// Unsigned view of the array's bytes for BuildFrame; it points into the array, so it is valid only
// while that array lives unchanged.
const uint8_t *bytesOf(const QByteArray &a) { return reinterpret_cast<const uint8_t *>(a.constData()); }

}  // namespace

KivarSim::KivarSim(int netAdr, int version) : netAdr_(netAdr), version_(version) {}

// Joins the poller before the members it reads are destroyed.
KivarSim::~KivarSim() { stopPolling(); }

void KivarSim::startPolling(std::function<void(const QByteArray &)> send, int periodMs, std::function<bool()> gate)
{
    // Joins any earlier poller first, so at most one poll thread runs per object.
    stopPolling();
    // Polling starts on a line that a host has not answered yet: whatever
    // session the last line had ended with it, answered or not.
    lineDropped();
    // The old poller has been joined, so no thread reads pollStop_ while it is reset here.
    pollStop_ = false;
    poller_ = std::thread([this, send = std::move(send), periodMs, gate = std::move(gate)] {
        std::unique_lock lock(pollMutex_);
        while (!pollStop_) {
            lock.unlock();
            // The gate runs outside both locks, and pollIfWaiting takes mutex_ itself. Letting go
            // of pollMutex_ here lets stopPolling set the flag while a poll is being sent.
            const bool polled = (!gate || gate()) && pollIfWaiting(send);
            lock.lock();
            // After a poll the terminal listens for the answer before it
            // polls again: a poll sent while the host's answer to the last one
            // is on its way would land in the host's next exchange.
            const int wait = polled ? std::max(periodMs, kAnswerWindowMs) : periodMs;
            // With periodMs 30, a poll that went out waits 100 ms (kAnswerWindowMs) before the
            // next attempt, and a skipped one waits 30 ms. The predicate ends the wait as soon as
            // stopPolling sets the flag.
            pollWake_.wait_for(lock, std::chrono::milliseconds(wait), [this] { return pollStop_; });
        }
    });
}

// While a session is open and the host spoke within kSessionSilenceMs, nothing is sent. Past that
// silence the session is closed here and a poll goes out in the same call.
bool KivarSim::pollIfWaiting(const std::function<void(const QByteArray &)> &send)
{
    // Decided and sent under the device's lock, as the terminal's one
    // processor would: a poll never follows the host's answer to an earlier one
    // and then lands in the middle of the host's next exchange.
    std::lock_guard lock(mutex_);
    if (session_) {
        // Host last heard 2.5 s ago: no poll. Heard 3.2 s ago: the session ends and a poll is
        // sent.
        if (std::chrono::steady_clock::now() - lastHostFrame_ < std::chrono::milliseconds(kSessionSilenceMs))
            return false;
        session_ = false;
    }
    send(pollFrame());
    return true;
}

void KivarSim::stopPolling()
{
    {
        // The flag is set under pollMutex_ so the poller cannot miss it between its check and its
        // wait. The notify then cuts the wait short.
        std::lock_guard lock(pollMutex_);
        pollStop_ = true;
    }
    pollWake_.notify_all();
    // Joining only when joinable makes a second call, such as the destructor's after an explicit
    // stop, only set the flag.
    if (poller_.joinable()) poller_.join();
}

// A frame with command kCommand and no data, from this device's address character, addressed to
// '0'.
QByteArray KivarSim::pollFrame() const { return BuildFrame(AddressChar(netAdr_), '0', kCommand, nullptr, 0); }

// The record starts with SubTransRecord, which sendRecords strips because reply puts the
// sub-command in front itself. Version 105 gets a short layout; every other version gets dates,
// counters and both tank blocks; 213 and above add a vehicle field.
QByteArray KivarSim::encodeRecord(const TTrans &t, int version)
{
    QByteArray out;
    out.append(char(SubTransRecord));
    putU16(out, int(t.TransNo));
    putDate(out, t.DateBegin);
    // Short layout: number, start date, a zero, six card bytes, a zero, volume in hundredths and
    // the nozzle byte. It has no end date, counters or tanks.
    if (version == 105) {
        out.append('\0');
        out.append(cardBytes(t.CardNo));
        out.append('\0');
        putS32(out, scaled(t.Volume, 100));
        out.append(char(t.NozzleNo));
        return out;
    }
    putDate(out, t.DateEnd);
    out.append('\0');
    out.append(cardBytes(t.CardNo));
    out.append('\0');
    putS32(out, scaled(t.CounterBegin, 100));
    putS32(out, scaled(t.CounterEnd, 100));
    putS32(out, scaled(t.Volume, 100));
    // Pump in the high nibble and nozzle in the low, each masked to 4 bits: pump 2, nozzle 3 gives
    // 0x23.
    out.append(char((t.PumpNo & 0x0F) << 4 | (t.NozzleNo & 0x0F)));
    putTank(out, t.TankBegin);
    // Only the start tank's number is written, between the two tank blocks.
    out.append(char(t.TankBegin.TankNo));
    putTank(out, t.TankEnd);
    out.append('\0');
    // From 213, AutoType 2 is sent as marker 0x2F followed by Auto encoded like a card number, and
    // nothing after it.
    if (version >= 213 && t.AutoType == 2) {
        out.append(char(0x2F));
        out.append(cardBytes(t.Auto));
        return out;
    }
    // Otherwise the first six characters of Auto become three bytes of digit nibbles. A short text
    // is padded with char 63, whose nibble is 0xF: "12" gives 0x12 0xFF 0xFF.
    QByteArray nibbles = t.Auto.left(6).toLatin1();
    nibbles = nibbles.leftJustified(6, char(48 + 15));
    for (int i = 0; i < 6; i += 2) out.append(char((nibbles[i] - 48) << 4 | (nibbles[i + 1] - 48)));
    // The 213+ layout ends with four 0xFF bytes that the older full layout lacks.
    if (version >= 213) out.append(QByteArray(4, char(0xFF)));
    return out;
}

void KivarSim::setSerialNo(const QString &eightDigits)
{
    std::lock_guard lock(mutex_);
    serial_ = eightDigits;
}

void KivarSim::addTransaction(const TTrans &t)
{
    std::lock_guard lock(mutex_);
    trans_.insert(int(t.TransNo), t);
}

void KivarSim::setLastTransNo(int no)
{
    std::lock_guard lock(mutex_);
    lastTransNo_ = no;
}

// Runs under the caller's lock. A number set with setLastTransNo wins even if no stored record has
// it; otherwise the highest stored number is used, or 0 when none is stored.
int KivarSim::lastNo() const
{
    if (lastTransNo_ >= 0) return lastTransNo_;
    return trans_.isEmpty() ? 0 : trans_.lastKey();
}

void KivarSim::setGauge(int tankIndex, const KivarGauge &g)
{
    std::lock_guard lock(mutex_);
    gauges_.insert(tankIndex, g);
}

QDateTime KivarSim::clock() const
{
    std::lock_guard lock(mutex_);
    return clock_;
}
int KivarSim::weekday() const
{
    std::lock_guard lock(mutex_);
    return weekday_;
}
int KivarSim::dispensing() const
{
    std::lock_guard lock(mutex_);
    return dispensing_;
}
QList<KivarCard> KivarSim::cards() const
{
    std::lock_guard lock(mutex_);
    // Copying the outer list detaches only the list itself, so each card's limit list is detached
    // as well in the following loop.
    QList<KivarCard> copy = unshared(cards_);
    for (KivarCard &card : copy) card.limits.detach();
    return copy;
}
int KivarSim::cardCount() const
{
    std::lock_guard lock(mutex_);
    return cardCount_;
}
QStringList KivarSim::vehicles() const
{
    std::lock_guard lock(mutex_);
    return unshared(vehicles_);
}
int KivarSim::vehicleCount() const
{
    std::lock_guard lock(mutex_);
    return vehicleCount_;
}
QMap<int, qint32> KivarSim::totalLimits() const
{
    std::lock_guard lock(mutex_);
    return unshared(totalLimits_);
}
int KivarSim::endOfExchanges() const
{
    std::lock_guard lock(mutex_);
    return endOfExchanges_;
}
int KivarSim::requests(uint8_t sub) const
{
    std::lock_guard lock(mutex_);
    // A sub-command never received counts as 0.
    return requests_.value(sub);
}
bool KivarSim::inSession() const
{
    std::lock_guard lock(mutex_);
    return session_;
}
void KivarSim::setCommandShortfall(int n)
{
    std::lock_guard lock(mutex_);
    shortfall_ = n;
}

void KivarSim::onNextRequest(std::function<void()> hook)
{
    std::lock_guard lock(mutex_);
    requestHook_ = std::move(hook);
}

// Faults queue in order, and sendFrame applies every matching one to the same answer.
void KivarSim::inject(Fault fault, uint8_t sub, int times, int code)
{
    std::lock_guard lock(mutex_);
    faults_.append({fault, sub, times, code});
}

void KivarSim::setMissing(int transNo, int times)
{
    std::lock_guard lock(mutex_);
    missing_.insert(transNo, times);
}

void KivarSim::clearFaults()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
    missing_.clear();
}

// Drops any half-read frame so the next line starts clean, and closes the session so the poller
// sends polls again.
void KivarSim::lineDropped()
{
    std::lock_guard lock(mutex_);
    rx_.clear();
    inFrame_ = false;
    session_ = false;
}

void KivarSim::received(const QByteArray &bytes, Link &link)
{
    // A unique_lock, so that handleFrame can let it go around a request hook.
    std::unique_lock lock(mutex_);
    for (char c : bytes) {
        // Every "@" starts a frame afresh: that is how the filler between
        // frames, and noise, are got over.
        if (c == '@') {
            // Restarts the buffer with the "@" itself, which is part of the frame CheckFrame is
            // given.
            rx_ = QByteArray(1, c);
            inFrame_ = true;
            continue;
        }
        if (!inFrame_) continue;
        rx_.append(c);
        if (c == '#') {
            inFrame_ = false;
            handleFrame(rx_, link, lock);
            rx_.clear();
        } else if (rx_.size() > kMaxFrame) {
            // An overlong frame is discarded, and bytes are ignored until the next "@".
            inFrame_ = false;
            rx_.clear();
        }
    }
}

void KivarSim::handleFrame(const QByteArray &frame, Link &link, std::unique_lock<std::recursive_mutex> &lock)
{
    TFrame f;
    if (CheckFrame(frame.constData(), int(frame.size()), '0', AddressChar(netAdr_), f) != 0)
        return;  // not for us, or spoilt on the line: the host will time out
    // Only frames that pass the check and carry this command with a sub-command byte refresh the
    // silence timer or get any answer.
    if (f.command != kCommand || f.len < 1) return;
    lastHostFrame_ = std::chrono::steady_clock::now();
    const uint8_t sub = f.data[0];
    const uint8_t *d = f.data + 1;
    const int n = f.len - 1;
    // Counted before the hook: a hook that waits for the n-th request of a
    // kind sees it at that request, not at the one after.
    ++requests_[sub];
    if (requestHook_) {
        // A hook may hold the answer back while the test cuts the line,
        // whose drop the device hears under its lock.
        const std::function<void()> hook = std::exchange(requestHook_, nullptr);
        lock.unlock();
        hook();
        lock.lock();
    }
    switch (sub) {
    case SubReady:
        // A ready request opens the session, which keeps pollIfWaiting from polling.
        session_ = true;
        reply(link, sub, {});
        break;
    case SubSetClock:
        // d holds BCD day, month, year since 2000, hour, minute and second. d[6] is the raw
        // weekday.
        clock_ = QDateTime(QDate(2000 + BcdToInt(d[2]), BcdToInt(d[1]), BcdToInt(d[0])),
                           QTime(BcdToInt(d[3]), BcdToInt(d[4]), BcdToInt(d[5])));
        weekday_ = d[6];
        reply(link, sub, {});
        break;
    case SubLastTransNo: {
        QByteArray data;
        putU16(data, lastNo());
        reply(link, sub, data);
        break;
    }
    case SubSerialNo: reply(link, sub, QByteArray::fromHex(serial_.toLatin1())); break;
    // Both bounds are 16-bit and inclusive.
    case SubRecordRange: sendRecords(link, GetU16(d), GetU16(d + 2)); break;
    // Card images, limits and vehicle blocks get no answer of their own. What the host learns of
    // them comes from the status counters.
    case SubCardImage: storeCardImage(d, n); break;
    case SubLimitRecord: storeLimit(d); break;
    case SubVehicleBlock: storeVehicleBlock(d); break;
    case SubCardCount:
        cardCount_ = GetU16(d);
        // A count of 0 also empties the card table; any other count leaves stored cards in place.
        if (cardCount_ == 0) cards_.clear();
        reply(link, sub, {});
        break;
    case SubVehicleCount:
        vehicleCount_ = GetU16(d);
        // Unlike the card count, every vehicle count empties the stored list.
        vehicles_.clear();
        reply(link, sub, {});
        break;
    case SubTableStart:
        // Resets the counters that the status answer reports.
        commands_ = 0;
        limitsStored_ = 0;
        reply(link, sub, {});
        break;
    case SubStatus: {
        QByteArray data;
        putU16(data, limitsStored_);
        data.append('\0');
        // Limits stored as 16 bits, a zero byte, then commands carried out less the shortfall in
        // one byte: 5 commands with shortfall 2 report 3.
        data.append(char(commands_ - shortfall_));
        reply(link, sub, data);
        break;
    }
    case SubTankReading: {
        // A tank with no gauge set gets an error frame instead of readings.
        if (!gauges_.contains(d[0])) {
            errorReply(link, sub, ERR_CH_UNKNOWN_SUBCOMMAND);
            break;
        }
        const KivarGauge g = gauges_.value(d[0]);
        QByteArray data;
        data.append(char(g.status));
        data.append(char(g.water));
        // Sign and magnitude: -125 tenths is sent as 0x8000 | 125 = 0x807D.
        putU16(data, (g.temperature < 0 ? 0x8000 : 0) | (std::abs(g.temperature) & 0x7FFF));
        putU16(data, g.density);
        putU16(data, g.level);
        putS32(data, g.volume);
        reply(link, sub, data);
        break;
    }
    case SubDispensing:
        dispensing_ = d[0];
        reply(link, sub, {});
        break;
    case SubTotalLimit:
        // The 32-bit limit is taken from d[0..3] and the tank number from d[4]. A second limit for
        // the same tank replaces the first.
        totalLimits_.insert(d[4], GetS32(d));
        reply(link, sub, {});
        break;
    case SubEndOfExchange:
        ++endOfExchanges_;
        // Closing the session lets the poller poll again.
        session_ = false;
        reply(link, sub, {});
        break;
    default: errorReply(link, sub, ERR_CH_UNKNOWN_SUBCOMMAND); break;
    }
}

void KivarSim::sendRecords(Link &link, int first, int last)
{
    // One answer frame per number from first to last inclusive. If first is greater than last,
    // nothing is sent.
    for (int no = first; no <= last; ++no) {
        auto miss = missing_.find(no);
        // With setMissing(n, 2), the first two requests for n get the error and the third is
        // served. A count of -1 never reaches 0, because only positive counts are decremented.
        if (!trans_.contains(no) || (miss != missing_.end() && miss.value() != 0)) {
            if (miss != missing_.end() && miss.value() > 0) --miss.value();
            errorReply(link, SubTransRecord, ERR_TERM_TRANS_NOT_FOUND);
            continue;
        }
        const QByteArray rec = encodeRecord(trans_.value(no), version_);
        reply(link, SubTransRecord, rec.mid(1));
    }
}

void KivarSim::storeCardImage(const uint8_t *p, int n)
{
    // Counted whether or not the image holds sensible values.
    ++commands_;
    KivarCard card;
    card.index = GetU16(p);
    card.flags = p[2];
    // The six number bytes build a 48-bit value, most significant first.
    for (int i = 0; i < 6; ++i) card.number = card.number << 8 | p[3 + i];
    card.limitCount = p[9];
    // The PIN field is read only when the data is at least 12 bytes long.
    card.pin = n >= 12 ? GetU16(p + 10) : -1;
    cards_.append(card);
}

void KivarSim::storeLimit(const uint8_t *p)
{
    ++commands_;
    KivarLimit l;
    l.cardIndex = GetU16(p);
    l.recIndex = p[2];
    l.first = UnpackDate16(GetU16(p + 3));
    l.last = UnpackDate16(GetU16(p + 5));
    l.volume = GetS32(p + 7);
    l.used = GetS32(p + 11);
    l.fuel = p[15];
    l.type = p[16];
    // The limit goes to the first card with a matching index. A limit for an unknown card is
    // counted in commands_ but neither stored nor counted in limitsStored_.
    for (KivarCard &card : cards_) {
        if (card.index == l.cardIndex) {
            card.limits.append(l);
            ++limitsStored_;
            return;
        }
    }
}

void KivarSim::storeVehicleBlock(const uint8_t *p)
{
    ++commands_;
    const int first = GetU16(p);
    // Sixteen 3-byte slots for indices first to first+15. An all-0xFF slot leaves its entry
    // untouched.
    for (int slot = 0; slot < 16; ++slot) {
        const uint8_t *code = p + 2 + 3 * slot;
        if (code[0] == 0xFF && code[1] == 0xFF && code[2] == 0xFF) continue;
        while (vehicles_.size() <= first + slot) vehicles_.append(QString());
        // Each code is stored as six uppercase hex digits.
        vehicles_[first + slot] =
            QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(code), 3).toHex().toUpper());
    }
}

void KivarSim::reply(Link &link, uint8_t sub, const QByteArray &data)
{
    sendFrame(link, sub, kCommand, QByteArray(1, char(sub)) + data);
}

void KivarSim::errorReply(Link &link, uint8_t sub, int code)
{
    // The error frame carries only the code. The sub-command is passed along only so that faults
    // can match it.
    sendFrame(link, sub, kErrorCommand, QByteArray(1, char(code)));
}

void KivarSim::sendFrame(Link &link, uint8_t sub, uint8_t command, const QByteArray &payload)
{
    char src = AddressChar(netAdr_);
    bool badCheck = false;
    QByteArray before;
    uint8_t cmd = command;
    QByteArray body = payload;
    // Each matching fault uses up one of its times. A Silence returns once it is counted, so
    // faults after it in the queue keep their counts for a later answer.
    for (auto it = faults_.begin(); it != faults_.end();) {
        if (it->sub != 0 && it->sub != sub) {
            ++it;
            continue;
        }
        switch (it->fault) {
        case Fault::Silence: break;
        case Fault::BadCheck: badCheck = true; break;
        case Fault::WrongAddress: src = AddressChar(netAdr_ + 1); break;
        // Garbage replaces whatever earlier faults put in front, while PollFirst and OtherFirst
        // append.
        case Fault::Garbage: before = QByteArray("\xFF\x00noise#\r\n", 9); break;
        case Fault::ErrorFrame:
            cmd = kErrorCommand;
            body = QByteArray(1, char(it->code));
            break;
        case Fault::PollFirst: before += pollFrame(); break;
        case Fault::OtherFirst: {
            // A frame for a different sub-command: the serial number, or ready when ready itself
            // is being answered. It uses src, so an earlier WrongAddress changes it too.
            const uint8_t other = sub == SubReady ? SubSerialNo : SubReady;
            before += BuildFrame(src, '0', kCommand, &other, 1);
            break;
        }
        }
        const bool silent = it->fault == Fault::Silence;
        if (--it->times <= 0)
            it = faults_.erase(it);
        else
            ++it;
        if (silent) return;
    }
    QByteArray frame = BuildFrame(src, '0', cmd, bytesOf(body), int(body.size()));
    if (badCheck) {
        // The two characters before the final one hold the check byte in hex. It is decoded,
        // raised by one (0xFF wraps to 0x00) and written back in uppercase.
        const uint8_t wrong = uint8_t(HexPairToByte(frame[frame.size() - 3], frame[frame.size() - 2]) + 1);
        const QByteArray hex = QByteArray(1, char(wrong)).toHex().toUpper();
        frame[frame.size() - 3] = hex[0];
        frame[frame.size() - 2] = hex[1];
    }
    // Any prefix and the answer go out in a single send.
    link.send(before + frame);
}

}  // namespace sim
