#pragma once

// The terminal family that speaks a dialect of Modbus RTU: the standard
// register read, a register write without the byte-count byte and a user
// function 0x41 that carries card, vehicle and transaction records.

#include "terminal/channel.h"
#include "terminal/sulmar/modbus.h"
#include "terminal/terminal.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <memory>

class TSulmarTerminal : public TTerminal {
public:
    // Waits of the exchange in ms. The defaults are the working values;
    // tests shorten them.
    struct TTimings {
        unsigned SerialTimeout = 1000;
        unsigned ModemTimeout = 5000;
        unsigned RetryPause = 100;
    };
    static constexpr int kAttempts = 5;

    TSulmarTerminal(int TerminalId, const TTerminalConfig *Config, TComPortChannel *Channel,
                    TTerminalDatabase *Database);
    ~TSulmarTerminal() override;

    TTimings Timings;

    // What the last Connect read from the device.
    uint16_t InfoRegs[32] = {};
    int ProtocolVersion = 0;
    uint32_t TransCount = 0;

protected:
    void Connect() override;
    void ReadTransactions(uint32_t FromNo) override;
    void WriteCards(const TCardList &Cards) override;
    void WriteAutos(const QList<TAutoRec> &Autos) override;
    void ReadTankStates() override;
    // The device's one table holds cards and vehicles; the card list's
    // clear empties both.
    bool ListsShareOneTable() const override { return true; }
    void CheckAutos(const QList<TAutoRec> &Autos) override;

    // Sends Request and receives Response. False when the exchange was
    // stopped before an answer came: Response then holds nothing, and the
    // caller must not decode it. Failures are thrown.
    bool Transact(int ExpectedLen);
    bool ReadRegisters(int Addr, int Count, uint16_t *Values);
    bool WriteRegisters(int Addr, int Count, const uint16_t *Values);
    static void RaiseError(int Code);

    void ParseTransactionV1(TTrans &T);
    void ParseTransactionV2(TTrans &T);

    std::unique_ptr<TModbusPdu> Response;
    std::unique_ptr<TModbusPdu> Request;
    unsigned ReadTimeout = 1000;

private:
    int Attempt(int ExpectedLen);
    void SendRequest();
    // Appends one card or vehicle record of Size bytes (written by Put) to
    // the block in Request, sending the block first when the record would
    // not fit. False when the exchange stopped.
    bool AppendRecord(int Size, const std::function<void()> &Put, int64_t Index, int64_t Count);
    // Sends the card block held in Request and empties Request.
    bool SendBlock();
    // Bytes of Request that must not reach the trace (card and vehicle PINs).
    TSecretRanges Secrets;
    // Bytes of the reply (offsets into Response's data, the function byte
    // first) that must not reach the trace: the vehicles of transaction
    // records.
    TSecretRanges ReplySecrets;
};
