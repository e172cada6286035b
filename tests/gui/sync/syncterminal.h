#pragma once

// A small terminal family for the synchronisation window's tests, and the
// device it talks to over a pseudo-terminal. One text line per request and
// per answer:
//   "ID"          -> "ID;<serial>"
//   "TR;<index>"  -> "R;<number>;<volume>" or "E" past the journal's end
//   "C;<cardNo>", "A;<autoId>" -> "OK"
//   "FIN"         -> "OK"

#include "terminal/terminal.h"
#include "tests/sim/pty/linedevice.h"

#include <QList>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace synctest {

class SyncDevice : public sim::LineDevice {
public:
    explicit SyncDevice(QString serial) : Serial(std::move(serial)) {}
    ~SyncDevice() override { Release(); }


    const QString Serial;
    // The next this many identifications answer a foreign serial number,
    // which fails the attempt while the link stays up.
    std::atomic<int> WrongIds{0};
    // Numbers of the journal's transactions, answered in this order.
    void SetJournal(const QList<int> &numbers);

    // The answer to the journal entry of this index waits until Release.
    void HoldAt(int index);
    bool Holding() const;
    void Release();

    // Requests as they came ("ID", "TR;0", "C;0A0B0C0D" ...).
    QStringList Requests() const;

    // Exchanges open at once over every device: from "ID" to "FIN".
    static inline std::atomic<int> Open{0};
    static inline std::atomic<int> MaxOpen{0};

private:
    QByteArray answer(const QByteArray &line) override;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    QList<int> journal_;
    int holdAt_ = -1;
    bool holding_ = false;
    QStringList requests_;
};

class SyncTerminal : public TTerminal {
public:
    using TTerminal::TTerminal;

    // How long the family waits for an answer's next byte (ms).
    static inline unsigned AnswerTimeout = 30000;

protected:
    void Connect() override;
    void ReadTransactions(uint32_t FromNo) override;
    void WriteCards(const TCardList &Cards) override;
    void WriteAutos(const QList<TAutoRec> &Autos) override;
    void Finish() override;

private:
    QList<QByteArray> Request(const QByteArray &line);
};

}  // namespace synctest
