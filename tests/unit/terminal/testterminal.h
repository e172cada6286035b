#pragma once

// A small terminal family for testing the exchange run, and the device it
// talks to over a pseudo-terminal. The wire is one text line per request
// and per answer, fields separated by ";":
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

#include <functional>
#include <mutex>

namespace testterm {

QByteArray EncodeTrans(const TTrans &T);
TTrans DecodeTrans(const QList<QByteArray> &fields, int from);

class TestDevice : public sim::LineDevice {
public:

    // Set before the exchange.
    QString Serial = QStringLiteral("12345");
    QList<TTrans> Journal;        // answered in this order, whatever the numbers
    QMap<int, TTankState> Gauges; // by tank number
    bool RefuseFinish = false;
    // Called on the line's thread before the journal entry of that index is
    // answered.
    std::function<void(int index)> BeforeRecord;

    // What the exchange wrote.
    QStringList Cards() const;
    QStringList Autos() const;
    QStringList Requests() const;

private:
    QByteArray answer(const QByteArray &line) override;
    mutable std::mutex mutex_;
    QStringList cards_, autos_, requests_;
};

class TTestTerminal : public TTerminal {
public:
    using TTerminal::TTerminal;

    // How long the family waits for an answer's next byte.
    static inline unsigned AnswerTimeout = 3000;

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
