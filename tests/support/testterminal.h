#pragma once

// The small terminal family of the tests (the exchange run, the indicators,
// the synchronisation window), and the device it talks to over a
// pseudo-terminal. The wire is one text line per request and per answer,
// fields separated by ";":
//   "ID"          -> "ID;<serial>"
//   "TR;<index>"  -> "R;<transaction fields>" or "E" past the journal's end
//   "TK;<tankNo>" -> "K;<reading fields>" or "E"
//   "CL;<count>" (drop the card list), "C;<cardNo>;<rest of the first fuel>",
//   "A;<id>;<pin>;<number>" -> "OK"
//   "FIN"         -> "OK" (or "ERR" when the device is told to refuse)

#include "terminal/terminal.h"
#include "tests/sim/pty/linedevice.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace testterm {

QByteArray EncodeTrans(const TTrans &T);
TTrans DecodeTrans(const QList<QByteArray> &fields, int from);

// A fill of the seeded station: the seeded card at nozzle 1.1 of tank 1
// (fuel 1), numbered No.
TTrans Trans(uint32_t no, double volume = 10);

class TestDevice : public sim::LineDevice {
public:
    TestDevice() = default;
    explicit TestDevice(QString serial) : Serial(std::move(serial)) {}
    ~TestDevice() override { Release(); }

    // Set before the exchange.
    QString Serial = QStringLiteral("12345");
    QList<TTrans> Journal;         // answered in this order, whatever the numbers
    QMap<int, TTankState> Gauges;  // by tank number
    bool RefuseFinish = false;
    // Called on the line's thread before the journal entry of that index is
    // answered.
    std::function<void(int index)> BeforeRecord;
    // The next this many identifications answer a foreign serial number,
    // which fails the attempt while the link stays up.
    std::atomic<int> WrongIds{0};

    // Between exchanges: the journal as fills Trans(number, 12.5).
    void SetJournal(const QList<int> &numbers);

    // The answer to the journal entry of this index waits until Release.
    void HoldAt(int index);
    // The answer to this request ("ID", "TK;1", "FIN" ...) waits until
    // Release.
    void HoldOn(const QByteArray &request);
    bool Holding() const;
    void Release();

    // What the exchange wrote.
    QStringList Cards() const;
    QStringList Autos() const;
    // Requests as they came ("ID", "TR;0", "C;0A0B0C0D;0" ...).
    QStringList Requests() const;

    // Exchanges open at once over every device: from "ID" to "FIN".
    static inline std::atomic<int> Open{0};
    static inline std::atomic<int> MaxOpen{0};

private:
    QByteArray answer(const QByteArray &line) override;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    QByteArray holdOn_;  // the request whose answer waits, empty when none
    bool holding_ = false;
    QStringList cards_, autos_, requests_;
};

class TTestTerminal : public TTerminal {
public:
    using TTerminal::TTerminal;

    // How long the family waits for an answer's next byte (ms).
    static inline unsigned AnswerTimeout = 3000;
    // The progress the family reports after each journal entry it reads:
    // it does not know the journal's length.
    static inline std::atomic<int> ReadingPercent{50};

protected:
    void Connect() override;
    void ReadTransactions(uint32_t FromNo) override;
    void WriteCards(const TCardList &Cards) override;
    void WriteAutos(const QList<TAutoRec> &Autos) override;
    void ReadTankStates() override;
    void Finish() override;

private:
    QList<QByteArray> Request(const QByteArray &line);
};

}  // namespace testterm
