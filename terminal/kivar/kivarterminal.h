#pragma once

// The Kivar family of fuel-dispensing terminals: a framed ASCII-hex protocol
// (kivarframe.h) in two versions that differ in their transaction records
// and fuel codes (kivarrecord.h).

#include "terminal/kivar/kivarframe.h"
#include "terminal/kivar/kivarrecord.h"
#include "terminal/terminal.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <vector>

class TCard;

// What EncodeCard makes of one card: its image and its limit records.
struct TKivarCardImage {
    uint8_t Card[256] = {};
    int CardLen = 0;  // 0: the card gives nothing to send
    uint8_t Limits[kivar::kMaxLimitRecords][256] = {};
    int LimitCount = 0;
};

// Waits of the family in ms. The defaults are the working values; tests
// shorten them (process-wide, set before a run).
struct TKivarTimings {
    int ReadyDeadline = 60000;  // for the terminal's poll in Connect
    int LongWait = 30000;       // first character of a reply with efLongWait
    int PurgePause = 20;        // after purging the input, before a request
    int SerialFirstChar = 5000;
    int SerialChar = 100;
    int ModemFirstChar = 10000;
    int ModemChar = 10000;
    int MissingRecordRounds = 3;  // asks of a range whose first record the terminal reports missing
};
TKivarTimings &KivarTimings();

class TKivarTerminal : public TTerminal {
public:
    TKivarTerminal(int TerminalId, const TTerminalConfig *Config, TComPortChannel *Channel,
                   TTerminalDatabase *Database);
    ~TKivarTerminal() override;

    // One request and its reply. The low byte of Cmd is the command, the
    // high byte the sub-command (0: none); ExpectedLen -1 takes any length.
    // Never throws on the terminal's account: the result is LastError == 0.
    // SecretFrom/SecretCount name data bytes that the trace must not show.
    bool Exchange(uint16_t Cmd, const uint8_t *Data, int DataLen, int ExpectedLen, uint8_t Flags, int SecretFrom = 0,
                  int SecretCount = 0);
    // Exchange, throwing ErrorCodeText(LastError) when it fails.
    void Execute(uint16_t Cmd, const uint8_t *Data, int DataLen, int ExpectedLen, uint8_t Flags, int SecretFrom = 0,
                 int SecretCount = 0);

    uint32_t FirstCharTimeout = 0;
    uint32_t CharTimeout = 0;
    const QByteArray Filler;
    uint8_t RxData[256] = {};
    int RxLen = 0;
    int LastError = 0;
    bool Ready = false;
    int DeviceTransNo = 0;

protected:
    void Connect() override;
    void ReadTransactions(uint32_t FromNo) override;
    void WriteCards(const TCardList &Cards) override;
    void WriteAutos(const QList<TAutoRec> &Autos) override;
    void ReadTankStates() override;
    void Finish() override;

    virtual void ParseTransaction(TTrans &Trans) = 0;
    virtual void EncodeCard(int CardIndex, const TCard &Card, QStringList &Log, TKivarCardImage &Img) = 0;

    // The encoding both versions share; they differ in the fuel code.
    void EncodeCardWith(int FuelCodeVersion, int CardIndex, const TCard &Card, QStringList &Log, TKivarCardImage &Img);

private:
    int Receive(uint8_t Command, uint8_t Sub, int ExpectedLen, uint32_t FirstWait);
    // One frame off the line: the code of its line checks, and on 0 the frame.
    int ReceiveFrame(uint32_t FirstWait, kivar::TFrame &Frame);
    // A frame of the terminal that is no answer to this request: its poll, or
    // the answer to an earlier one.
    static bool AnswersOtherRequest(const kivar::TFrame &Frame, uint8_t Command, uint8_t Sub);
    void LogData(const uint8_t *Data, int Len, int SecretFrom, int SecretCount);
    void Trace(const QString &Text, uint8_t Level = 0);
    void WaitForReady();
};

class TKivarTerminal_v105 : public TKivarTerminal {
public:
    using TKivarTerminal::TKivarTerminal;

protected:
    void ParseTransaction(TTrans &Trans) override;
    void EncodeCard(int CardIndex, const TCard &Card, QStringList &Log, TKivarCardImage &Img) override;
};

class TKivarTerminal_v212 : public TKivarTerminal {
public:
    using TKivarTerminal::TKivarTerminal;

protected:
    void ParseTransaction(TTrans &Trans) override;
    void EncodeCard(int CardIndex, const TCard &Card, QStringList &Log, TKivarCardImage &Img) override;
};
