/*
 * Simulates a bus of Modbus RTU fuel terminals for tests: received() gathers line bytes into
 * frames, answer() routes each valid frame to the terminal model at its address, and the reply is
 * sent back either at once or paced at the configured baud rate. Register reads report the device
 * clock, the transaction count and tank gauges, a register write sets the clock, and the user
 * function 0x41 clears or loads card lists and returns transaction records. Each terminal's fault
 * counters can spoil, withhold or shorten its replies. The bus lock guards the models, the buffer
 * and the hook, and is released while a request hook runs.
 */
#include "tests/sim/sulmar/sulmarsim.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QTimeZone>

#include <algorithm>
#include <utility>
#include <thread>

namespace sim {

namespace {

// Set on the function code of a reply to mark it as a Modbus exception.
constexpr uint8_t kException = 0x80;
constexpr int kInfoRegisters = 32;
constexpr int kGaugeBase = 0x100;
constexpr int kGaugeSize = 16;
constexpr int kCardSize = 37;
constexpr int kLimitSize = 23;

// Big-endian writer and reader of the simulator's own.
void put(QByteArray &out, uint64_t value, int n)
{
    for (int i = n - 1; i >= 0; --i) out.append(char(uint8_t(value >> (8 * i))));
}

// Inverse of put: reads n bytes from `at` on, most significant first; the caller must make sure
// they exist.
uint64_t get(const QByteArray &in, int at, int n)
{
    uint64_t value = 0;
    for (int i = 0; i < n; ++i) value = value << 8 | uint8_t(in[at + i]);
    return value;
}

// Writes one tank as 19 bytes; the two zero fields of 4 and 2 bytes carry nothing in the
// simulator.
void putTank(QByteArray &out, const SulmarTank &t)
{
    put(out, t.status, 1);
    put(out, t.level, 2);
    put(out, uint32_t(t.volume), 4);
    put(out, uint16_t(t.temperature), 2);
    put(out, t.density, 2);
    put(out, 0, 4);
    put(out, 0, 2);
    put(out, t.water, 2);
}

QByteArray exceptionPdu(uint8_t function, uint8_t code)
{
    QByteArray pdu;
    pdu.append(char(function | kException));
    pdu.append(char(code));
    return pdu;
}

// Reads the local wall-clock time as if it were UTC, so the count is local seconds, not true epoch
// seconds; clock registers and clock writes both go through this, so offsets stay consistent.
int64_t localNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), now.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

// Adds the address and the check value, low byte first, as RTU frames carry it.
QByteArray frame(uint8_t address, const QByteArray &pdu)
{
    QByteArray out;
    out.append(char(address));
    out.append(pdu);
    const uint16_t c = SulmarBus::crc(out);
    out.append(char(c & 0xFF));
    out.append(char(c >> 8));
    return out;
}

// Consumes one use of a fault counter: 0 means off, a positive count goes down by one, and a
// negative count (for ever) stays as it is.
bool take(int &counter)
{
    if (counter == 0) return false;
    if (counter > 0) --counter;
    return true;
}

// Reverses the sent bytes and cuts at the first zero, so "\0\0BA" gives "AB".
QByteArray restored(const QByteArray &sent)
{
    QByteArray text = sent;
    std::reverse(text.begin(), text.end());
    const qsizetype end = text.indexOf('\0');
    return end < 0 ? text : text.left(end);
}

}  // namespace

QByteArray SulmarCard::pinText() const { return restored(pin); }
QByteArray SulmarCard::holderText() const { return restored(holder); }

uint32_t SulmarTerminalModel::transCount() const
{
    // With no records, this is one less than the first number, e.g. firstNumber 1 gives 0.
    return transactions.isEmpty() ? firstNumber - 1 : transactions.last().number;
}

SulmarTrans &SulmarTerminalModel::addTransaction()
{
    SulmarTrans t;
    t.number = transCount() + 1;
    transactions.append(t);
    return transactions.last();
}

uint16_t SulmarBus::crc(const QByteArray &bytes)
{
    uint16_t c = 0xFFFF;
    for (char b : bytes) {
        c ^= uint8_t(b);
        // Modbus CRC-16: start 0xFFFF, reflected polynomial 0xA001, one byte at a time.
        for (int i = 0; i < 8; ++i) c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
    }
    return c;
}

// 35 bytes per record; the field order differs from encodeV2, which has 81 bytes including two
// 19-byte tank blocks.
QByteArray SulmarBus::encodeV1(const SulmarTrans &t)
{
    QByteArray out;
    put(out, t.number, 4);
    put(out, t.kind, 1);
    put(out, t.timeBegin, 4);
    out.append(reinterpret_cast<const char *>(t.card), 6);
    put(out, t.fuel, 2);
    put(out, uint32_t(t.volume), 4);
    put(out, t.pump, 1);
    put(out, t.nozzle, 1);
    put(out, t.tank, 1);
    put(out, uint32_t(t.meterEnd), 4);
    put(out, t.vehicleKind, 1);
    out.append(reinterpret_cast<const char *>(t.vehicle), 6);
    return out;
}

QByteArray SulmarBus::encodeV2(const SulmarTrans &t)
{
    QByteArray out;
    put(out, t.number, 4);
    put(out, t.kind, 1);
    put(out, t.timeBegin, 4);
    put(out, t.timeEnd, 4);
    out.append(reinterpret_cast<const char *>(t.card), 6);
    put(out, t.vehicleKind, 1);
    out.append(reinterpret_cast<const char *>(t.vehicle), 6);
    put(out, t.fuel, 2);
    put(out, uint32_t(t.volume), 4);
    put(out, t.pump, 1);
    put(out, t.nozzle, 1);
    put(out, t.tank, 1);
    put(out, uint32_t(t.meterBegin), 4);
    put(out, uint32_t(t.meterEnd), 4);
    putTank(out, t.tankBegin);
    putTank(out, t.tankEnd);
    return out;
}

SulmarTerminalModel &SulmarBus::terminal(uint8_t address)
{
    QMutexLocker guard(&lock);
    auto &slot = terminals[address];
    // The model lives in a unique_ptr, so the returned reference stays valid when later terminals
    // are added.
    if (!slot) slot = std::make_unique<SulmarTerminalModel>();
    return *slot;
}

void SulmarBus::onNextRequest(std::function<void()> hook)
{
    QMutexLocker guard(&lock);
    requestHook = std::move(hook);
}

void SulmarBus::lineDropped()
{
    QMutexLocker guard(&lock);
    // Drops any partial frame so the bytes after a reconnect start a new one.
    buffer.clear();
}

int SulmarBus::frameLength() const
{
    if (buffer.size() < 2) return 0;
    switch (uint8_t(buffer[1])) {
    case 0x03: return 8;
    // Address, function, start and count, 2 bytes per register, and the check value, with no byte
    // count field; count 2 gives 12 bytes.
    case 0x10: return buffer.size() < 6 ? 0 : 8 + 2 * int(get(buffer, 4, 2));
    // Address, function, sub-function, length byte, that many payload bytes, and the check value;
    // length 37 gives 43 bytes.
    case 0x41: return buffer.size() < 4 ? 0 : 6 + uint8_t(buffer[3]);
    default: return int(buffer.size());  // unknown function: take what came
    }
}

void SulmarBus::received(const QByteArray &bytes, Link &link)
{
    const int baud = pacingBaud;
    if (baud > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (inFree < now) inFree = now;
        // 10 bits a byte, so at 9600 baud a byte takes 1,041,666 ns; inFree becomes the moment the
        // request's last byte would have arrived.
        inFree += std::chrono::nanoseconds(10'000'000'000LL / baud) * bytes.size();
    }
    QByteArray replies;
    {
        QMutexLocker guard(&lock);
        const auto now = std::chrono::steady_clock::now();
        // A silence longer than kFrameSilenceMs throws away the rest of the previous frame, so it
        // is not joined to this one.
        if (now - lastByte > std::chrono::milliseconds(kFrameSilenceMs)) buffer.clear();
        lastByte = now;
        buffer.append(bytes);
        // Several frames arriving in one chunk are all answered, and their replies are joined into
        // one send.
        for (int len = frameLength(); len > 0 && buffer.size() >= len; len = frameLength()) {
            const QByteArray request = buffer.left(len);
            buffer.remove(0, len);
            // A frame with a wrong check value is not for anybody.
            if (crc(request.left(len - 2)) != uint16_t(uint8_t(request[len - 2]) | uint8_t(request[len - 1]) << 8))
                continue;
            const auto it = terminals.find(uint8_t(request[0]));
            // Frames for addresses without a model get no reply, like a silent slave.
            if (it == terminals.end()) continue;
            it->second->requests.append(request);
            if (requestHook) {
                // A hook may hold the answer back, and read the model meanwhile.
                const std::function<void()> hook = std::exchange(requestHook, nullptr);
                guard.unlock();
                hook();
                guard.relock();
            }
            replies.append(answer(it->first, *it->second, request));
        }
    }
    // No reply when every frame was dropped or the silent fault held it back.
    if (replies.isEmpty()) return;
    if (baud > 0)
        sendPaced(replies, link);
    else
        link.send(replies);
}

void SulmarBus::sendPaced(const QByteArray &reply, Link &link)
{
    using Clock = std::chrono::steady_clock;
    const auto byteTime = std::chrono::nanoseconds(10'000'000'000LL / pacingBaud);
    // Waits until the request would be fully in before the reply starts.
    std::this_thread::sleep_until(inFree);
    const auto start = Clock::now();
    for (qsizetype written = 0; written < reply.size();) {
        // Byte i becomes due after (i + 1) byte times; a thread waking late at 3.5 byte times
        // sends bytes 0 to 2 together and does not shift the later ones.
        const qsizetype due = std::min<qsizetype>(reply.size(), (Clock::now() - start) / byteTime);
        if (due > written) {
            link.send(reply.mid(written, due - written));
            written = due;
        }
        if (written < reply.size()) std::this_thread::sleep_until(start + byteTime * (written + 1));
    }
    // The next request's arrival time is measured from the end of this reply.
    inFree = Clock::now();
}

QByteArray SulmarBus::answer(uint8_t address, SulmarTerminalModel &t, const QByteArray &request)
{
    SulmarFaults f0;
    // While `clean` lasts, an all-zero set of faults is used, so the terminal's own counters are
    // untouched.
    SulmarFaults &f = t.faults.clean > 0 ? f0 : t.faults;
    if (t.faults.clean > 0) --t.faults.clean;
    if (take(f.silent)) return {};
    const uint8_t function = uint8_t(request[1]);
    // Strips the address, the function code and the two check bytes.
    const QByteArray body = request.mid(2, request.size() - 4);
    QByteArray pdu;
    if (take(f.exception)) {
        pdu = exceptionPdu(function, f.exceptionCode);
    } else if (function == 0x03 && body.size() == 4) {
        pdu = readRegisters(t, int(get(body, 0, 2)), int(get(body, 2, 2)));
    } else if (function == 0x10 && body.size() >= 4) {
        pdu = writeRegisters(t, int(get(body, 0, 2)), body.mid(4));
    } else if (function == 0x41 && body.size() >= 2) {
        pdu = user(t, f, uint8_t(body[0]), body.mid(2));
    } else {
        // Unknown functions and bodies of the wrong size get exception 1.
        pdu = exceptionPdu(function, 1);
    }
    uint8_t from = address;
    // Address 255 wraps to 0.
    if (take(f.wrongAddress)) from = uint8_t(address + 1);
    QByteArray reply = frame(from, pdu);
    // Spoils the high check byte.
    if (take(f.badCrc)) reply[reply.size() - 1] = char(reply[reply.size() - 1] ^ 0x5A);
    // Chops up to 3 bytes but always keeps at least the address byte.
    if (take(f.shortFrame)) reply.chop(std::min<qsizetype>(3, reply.size() - 1));
    return reply;
}

QByteArray SulmarBus::readRegisters(SulmarTerminalModel &t, int start, int count)
{
    // 125 registers make 250 data bytes, the most the one-byte byte count can hold.
    if (count < 1 || count > 125) return exceptionPdu(0x03, 3);
    QByteArray pdu;
    pdu.append(char(0x03));
    pdu.append(char(count * 2));
    for (int r = start; r < start + count; ++r) {
        uint16_t value = 0;
        if (r < kInfoRegisters) {
            const uint32_t clock = uint32_t(localNow() + t.clockOffset);
            const uint32_t n = t.transCount();
            switch (r) {
            case 0: value = t.serialNo; break;
            case 1: value = t.protocol; break;
            case 2: value = uint16_t(clock >> 16); break;
            case 3: value = uint16_t(clock); break;
            case 25: value = uint16_t(n >> 16); break;
            case 26: value = uint16_t(n); break;
            // Unknown info registers return a value built from the register number.
            default: value = uint16_t(0xA000 + r);  // read, and meaningless
            }
        } else if (r >= kGaugeBase) {
            // Each gauge has 16 registers from 0x100 on: register 0x125 is offset 37, so tank 3,
            // field 5, its level.
            const auto g = t.gauges.find((r - kGaugeBase) / kGaugeSize + 1);
            // A read that reaches a missing gauge, or falls between the info block and 0x100,
            // fails as a whole with exception 2.
            if (g == t.gauges.end()) return exceptionPdu(0x03, 2);
            const SulmarTank &s = g->second;
            switch ((r - kGaugeBase) % kGaugeSize) {
            case 4: value = s.status; break;
            case 5: value = s.level; break;
            case 6: value = uint16_t(uint32_t(s.volume) >> 16); break;
            case 7: value = uint16_t(s.volume); break;
            case 8: value = uint16_t(s.temperature); break;
            case 9: value = s.density; break;
            case 12: value = s.water; break;
            default: value = 0xBEEF;
            }
        } else {
            return exceptionPdu(0x03, 2);
        }
        put(pdu, value, 2);
    }
    return pdu;
}

QByteArray SulmarBus::writeRegisters(SulmarTerminalModel &t, int start, const QByteArray &values)
{
    const int count = int(values.size() / 2);
    // Only a write of the two clock registers is accepted; anything else, or a clock that cannot
    // be written, gets exception 2.
    if (start != 2 || count != 2 || !t.clockWritable) return exceptionPdu(0x10, 2);
    const uint32_t clock = uint32_t(get(values, 0, 4));
    // The offset keeps the written clock running on: a later read gives the written value plus the
    // seconds elapsed.
    t.clockOffset = int64_t(clock) - localNow();
    ++t.clockWrites;
    QByteArray pdu;
    put(pdu, 0x10, 1);
    put(pdu, uint16_t(start), 2);
    put(pdu, uint16_t(count), 2);
    return pdu;
}

QByteArray SulmarBus::user(SulmarTerminalModel &t, SulmarFaults &f, uint8_t sub, const QByteArray &payload)
{
    QByteArray pdu;
    put(pdu, 0x41, 1);
    put(pdu, sub, 1);
    switch (sub) {
    case 0x10:
        t.cards.clear();
        ++t.clears;
        put(pdu, 0, 1);
        return pdu;
    case 0x11: {
        QList<SulmarCard> block;
        for (int at = 0; at < payload.size();) {
            // Records are 37 bytes: code in 6 bytes, 5 unread bytes, type, expiry, PIN, holder and
            // the limit count; limits of 23 bytes follow each record.
            if (payload.size() - at < kCardSize) return exceptionPdu(0x41, 3);
            SulmarCard c;
            c.code = get(payload, at, 6);
            c.type = uint8_t(payload[at + 11]);
            c.expire = uint32_t(get(payload, at + 12, 4));
            c.pin = payload.mid(at + 16, 4);
            c.holder = payload.mid(at + 20, 16);
            const int limits = uint8_t(payload[at + 36]);
            at += kCardSize;
            // A truncated record or limit list gives exception 3, and cards parsed so far in this
            // block are not kept.
            if (payload.size() - at < limits * kLimitSize) return exceptionPdu(0x41, 3);
            for (int i = 0; i < limits; ++i, at += kLimitSize) {
                SulmarLimit l;
                l.type = uint8_t(payload[at]);
                l.from = uint32_t(get(payload, at + 1, 4));
                l.to = uint32_t(get(payload, at + 5, 4));
                l.fuel = uint16_t(get(payload, at + 9, 2));
                l.volume = int32_t(get(payload, at + 11, 4));
                l.used = int32_t(get(payload, at + 15, 4));
                l.written = uint32_t(get(payload, at + 19, 4));
                c.limits.append(l);
            }
            block.append(c);
        }
        t.cards.append(block);
        // Counts the function code, the sub-function and the length byte on top of the payload.
        t.appendBlockSizes.append(int(payload.size()) + 3);
        put(pdu, 0, 1);
        return pdu;
    }
    case 0x15:
    case 0x16: {
        // 0x15 answers only a protocol-1 terminal, and 0x16 only any other protocol.
        if ((sub == 0x15) != (t.protocol == 1)) return exceptionPdu(0x41, 1);
        if (payload.size() != 6) return exceptionPdu(0x41, 3);
        const uint32_t from = uint32_t(get(payload, 0, 4));
        int count = int(get(payload, 4, 2));
        const int size = t.protocol == 1 ? 35 : 81;
        // The byte count must fit in one byte, so at most 7 version-1 or 3 version-2 records can
        // be asked for at once.
        if (count < 1 || count * size > 251) return exceptionPdu(0x41, 3);
        // The 64-bit sum keeps a large `from` from wrapping past the range check.
        if (from < t.firstNumber || uint64_t(from) + count - 1 > t.transCount()) return exceptionPdu(0x41, 2);
        // When count is 1, this leaves a reply with no records.
        if (take(f.fewerRecords)) --count;
        QByteArray records;
        for (int i = 0; i < count; ++i) {
            // Indexing assumes consecutive numbers from firstNumber, as addTransaction creates
            // them.
            const SulmarTrans &r = t.transactions[int(from - t.firstNumber) + i];
            records.append(t.protocol == 1 ? encodeV1(r) : encodeV2(r));
        }
        put(pdu, uint8_t(records.size()), 1);
        pdu.append(records);
        return pdu;
    }
    default: return exceptionPdu(0x41, 1);
    }
}

}  // namespace sim
