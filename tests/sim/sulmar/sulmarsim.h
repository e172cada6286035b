#pragma once

// A simulated bus of Modbus RTU fuel terminals (the TSulmarTerminal family),
// written from the protocol description on its own: its byte writing and
// check value share no code with the program's, so a mistake on one side
// shows up as a failed exchange rather than cancelling out.

#include "tests/sim/pty/ptyline.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace sim {

// A tank as a transaction record or a gauge carries it, in wire units.
struct SulmarTank {
    uint8_t status = 0;
    uint16_t level = 0;       // tenths
    int32_t volume = 0;       // whole units
    int16_t temperature = 0;  // tenths
    uint16_t density = 0;     // ten-thousandths
    uint16_t water = 0;       // transaction blocks: whole units; gauges: tenths
};

// One stored transaction, in wire units. Version-1 records carry only
// timeBegin and meterEnd.
struct SulmarTrans {
    uint32_t number = 0;
    uint8_t kind = 0;
    uint32_t timeBegin = 0;
    uint32_t timeEnd = 0;
    uint8_t card[6] = {};
    uint8_t vehicleKind = 0;
    uint8_t vehicle[6] = {};
    uint16_t fuel = 0;
    int32_t volume = 0;  // hundredths
    uint8_t pump = 0;
    uint8_t nozzle = 0;
    uint8_t tank = 0;
    int32_t meterBegin = 0;  // hundredths
    int32_t meterEnd = 0;
    SulmarTank tankBegin;
    SulmarTank tankEnd;
};

// A limit record of the card list as the device stored it.
struct SulmarLimit {
    uint8_t type = 0;
    uint32_t from = 0;
    uint32_t to = 0;
    uint16_t fuel = 0;
    int32_t volume = 0;
    int32_t used = 0;
    uint32_t written = 0;
};

// A card or vehicle record of the card list as the device stored it.
struct SulmarCard {
    uint64_t code = 0;  // 6 bytes
    uint8_t type = 0;
    uint32_t expire = 0;
    QByteArray pin;     // the 4 bytes as sent
    QByteArray holder;  // the 16 bytes as sent
    QList<SulmarLimit> limits;
    // The texts read back: zero bytes dropped, order restored.
    QByteArray pinText() const;
    QByteArray holderText() const;
};

// Faults of one terminal, each for its next `n` requests (-1: for ever),
// counted once the first `clean` requests have been answered plainly.
struct SulmarFaults {
    int clean = 0;
    int silent = 0;
    int badCrc = 0;
    int wrongAddress = 0;
    int exception = 0;
    uint8_t exceptionCode = 0;
    int shortFrame = 0;    // the reply loses its last bytes
    int fewerRecords = 0;  // a transaction reply carries one record less than asked
};

// One terminal on the bus.
class SulmarTerminalModel {
public:
    uint16_t serialNo = 1;
    uint16_t protocol = 2;
    // The device clock is the host's local clock plus this many seconds.
    int64_t clockOffset = 0;
    bool clockWritable = true;  // false: a clock write is refused (exception 02)
    // Numbers of the stored transactions run from firstNumber on.
    uint32_t firstNumber = 1;
    QList<SulmarTrans> transactions;
    std::map<int, SulmarTank> gauges;  // by tank number
    QList<SulmarCard> cards;
    SulmarFaults faults;

    // What it saw.
    int clockWrites = 0;
    int clears = 0;
    QList<int> appendBlockSizes;  // PDU bytes of each card block request
    QList<QByteArray> requests;   // every request frame addressed to it

    uint32_t transCount() const;
    // Appends a record numbered after the last one.
    SulmarTrans &addTransaction();
};

class SulmarBus : public Device {
public:
    // The line silent this long ends a frame: what came of a frame before
    // it (its rest lost or spoilt on the line) is dropped, as an RTU slave
    // drops it after the silence between frames, rather than taken as the
    // head of the host's next request for good.
    static constexpr int kFrameSilenceMs = 500;

    // Adds (or returns) the terminal at a bus address.
    SulmarTerminalModel &terminal(uint8_t address);

    // The model is shared with the line's thread: hold this while reading or
    // changing a terminal after the line has started.
    QMutex &mutex() { return lock; }

    // Pacing at the baud rate, 10 bits a byte both ways: a request is taken
    // once its last byte would be in, and reply byte i leaves no sooner than
    // (i + 1) byte times after the reply starts. The schedule is absolute
    // per frame, like a UART's, so a late wake-up of this thread does not
    // push the rest of the reply back. 0: no pacing. Leave the line's own
    // pacing off when this is on.
    void setPacing(int baud) { pacingBaud = baud; }

    // Called once, on the line's thread and outside the bus's lock, when the
    // next request for a terminal of the bus arrives (before it is answered).
    void onNextRequest(std::function<void()> hook);

    void received(const QByteArray &bytes, Link &link) override;
    void lineDropped() override;

    // Record encoders (public for tests that build replies by hand).
    static QByteArray encodeV1(const SulmarTrans &t);
    static QByteArray encodeV2(const SulmarTrans &t);
    static uint16_t crc(const QByteArray &bytes);

private:
    // Bytes of the first complete frame in the buffer, 0 when more must come.
    int frameLength() const;
    QByteArray answer(uint8_t address, SulmarTerminalModel &t, const QByteArray &frame);
    QByteArray readRegisters(SulmarTerminalModel &t, int start, int count);
    QByteArray writeRegisters(SulmarTerminalModel &t, int start, const QByteArray &values);
    QByteArray user(SulmarTerminalModel &t, SulmarFaults &f, uint8_t sub, const QByteArray &payload);

    void sendPaced(const QByteArray &reply, Link &link);

    std::atomic<int> pacingBaud{0};
    std::chrono::steady_clock::time_point lastByte{};  // of the buffer's bytes (under lock)
    std::chrono::steady_clock::time_point inFree{};    // the request's last byte is in (line thread only)
    QMutex lock;
    std::map<uint8_t, std::unique_ptr<SulmarTerminalModel>> terminals;
    QByteArray buffer;
    std::function<void()> requestHook;  // under lock
};

}  // namespace sim
