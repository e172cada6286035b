#pragma once

// A simulated terminal of either family for the tests that run the program
// as a process: behind a relay that can spoil the line, on a pseudo-terminal
// line of its own, holding transactions of the seeded card.

#include "terminal/exchangedata.h"
#include "tests/sim/kivar/kivarsim.h"
#include "tests/sim/relay/faultrelay.h"
#include "tests/sim/sulmar/sulmarsim.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>

namespace simterminal {

// The line speed of the simulated terminal and of the program's port.
inline constexpr int kBaud = 9600;

// The simulated terminal of one family, behind the relay, on a line of its own.
class Terminal {
public:
    explicit Terminal(bool kivar) : kivar_(kivar)
    {
        if (kivar_) {
            kivarSim_ = std::make_unique<sim::KivarSim>(3, 212);
            kivarSim_->setSerialNo(QStringLiteral("12345678"));
            kivarSim_->setGauge(0, {1, 0, 150, 7450, 10000, 15000});
        } else {
            sim::SulmarTerminalModel &t = bus_.terminal(5);
            t.serialNo = 1234;
            t.protocol = 2;
            t.gauges[1] = {3, 15005, 21000, -55, 7450, 25};
            bus_.setPacing(kBaud);
        }
        relay_ = std::make_unique<sim::FaultRelay>(kivar_ ? static_cast<sim::Device &>(*kivarSim_) : bus_,
                                                   QRandomGenerator::global()->generate());
    }
    ~Terminal() { stop(); }

    const char *pid() const { return kivar_ ? "20212" : "10002"; }
    const char *serial() const { return kivar_ ? "12345678" : "1234"; }
    int netAdr() const { return kivar_ ? 3 : 5; }

    // Transactions numbered on from the last, of the seeded card.
    void add(int count)
    {
        for (int i = 0; i < count; ++i) {
            const int no = ++last_;
            const QDateTime begin = QDateTime(QDate(2026, 3, 10), QTime(8, 0)).addSecs(60 * no);
            if (kivar_) {
                TTrans t;
                t.TransNo = uint32_t(no);
                t.CardNo = QStringLiteral("00000A0B0C0D");
                t.Volume = 10;
                t.PumpNo = 1;
                t.NozzleNo = 1;
                t.DateBegin = begin;
                t.DateEnd = begin.addSecs(60);
                t.CounterBegin = 1000 + no * 10;
                t.CounterEnd = t.CounterBegin + 10;
                t.TankBegin = {1, 1, 1500.5, 20000, 12.5, 0.745, 10};
                t.TankEnd = {1, 1, 1490.0, 19990, 12.4, 0.7451, 10};
                t.Auto = QStringLiteral("123");
                t.AutoType = 1;
                kivarSim_->addTransaction(t);
            } else {
                sim::SulmarTerminalModel &model = bus_.terminal(5);  // takes the bus's lock itself
                QMutexLocker guard(&bus_.mutex());
                sim::SulmarTrans &r = model.addTransaction();
                r.timeBegin = uint32_t(begin.toSecsSinceEpoch());
                r.timeEnd = r.timeBegin + 45;
                const uint8_t card[6] = {0x00, 0x00, 0x0A, 0x0B, 0x0C, 0x0D};
                std::copy(card, card + 6, r.card);
                r.fuel = 1;
                r.volume = 1000;
                r.pump = 1;
                r.nozzle = 1;
                r.tank = 1;
                r.meterBegin = 100000 + no * 1000;
                r.meterEnd = r.meterBegin + 1000;
            }
        }
    }
    int last() const { return last_; }

    // A fresh line (a cut one is gone) with the fault of this run.
    QString newLine(sim::FaultRelay::Fault fault, int64_t faultAt)
    {
        stop();
        relay_->setFault(fault, faultAt);
        line_ = std::make_unique<sim::PtyLine>(*relay_);
        if (kivar_) {
            line_->setPacing(kBaud);
            sim::PtyLine *l = line_.get();
            kivarSim_->startPolling([l](const QByteArray &b) { l->inject(b); }, 50,
                                    [l] { return !l->programTalking(); });
        }
        return line_->slavePath();
    }
    bool talkedTo() const { return line_ && line_->bytesToDevice() > 0; }
    // The terminal as the far end of a modem's call, instead of a line of
    // its own.
    sim::Device &device() { return *relay_; }
    // Counted from now: the terminal's own calls before the program talks
    // are no part of the exchange.
    void cutAfter(int64_t bytes) { line_->cutAfter(bytes); }

private:
    void stop()
    {
        if (kivarSim_) kivarSim_->stopPolling();
        line_.reset();
    }

    const bool kivar_;
    sim::SulmarBus bus_;
    std::unique_ptr<sim::KivarSim> kivarSim_;
    std::unique_ptr<sim::FaultRelay> relay_;
    std::unique_ptr<sim::PtyLine> line_;
    int last_ = 0;
};

}  // namespace simterminal
