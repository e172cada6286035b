#pragma once

// Record layouts of the TSulmarTerminal family inside user-function payloads
// and register blocks: transactions in both layouts, tank blocks, gauge
// registers (read from the device) and card, limit and vehicle records
// (written to it). Pure byte work on a TModbusPdu.

#include "terminal/sulmar/modbus.h"
#include "terminal/terminal.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace sulmar {

constexpr int kTransV1Size = 35;
constexpr int kTransV2Size = 81;
constexpr int kTankBlockSize = 19;
constexpr int kCardRecordSize = 37;
constexpr int kLimitRecordSize = 23;
constexpr int kGaugeRegisters = 16;
constexpr int kGaugeBase = 0x100;
// A card block request stays within this many PDU bytes, header included.
constexpr int kBlockLimit = 250;
// So many limits fit one card into an empty block.
constexpr int kMaxLimitsPerCard = (kBlockLimit - 3 - kCardRecordSize) / kLimitRecordSize;

// Batch sizes and record sizes of the transaction read by protocol version.
int TransBatchSize(int protocolVersion);
int TransRecordSize(int protocolVersion);
uint8_t TransSubFunction(int protocolVersion);
// Where a transaction record's vehicle identifier (its kind, then six bytes)
// starts: a vehicle code is the vehicle's PIN.
int TransVehicleOffset(int protocolVersion);

// One record at the reply's cursor; a record cut short is "Неверный формат".
void ParseTransactionV1(TModbusPdu &pdu, TTrans &T);
void ParseTransactionV2(TModbusPdu &pdu, TTrans &T);
void ParseTransaction(int protocolVersion, TModbusPdu &pdu, TTrans &T);
void ParseTankBlock(TModbusPdu &pdu, TTankState &S);
// Vehicle identifier of a transaction: kind 1 a vehicle card, 2 a vehicle code.
void ParseVehicleId(uint8_t kind, const uint8_t bytes[6], TTrans &T);
// A tank's 16 gauge registers.
TTankState GaugeState(const uint16_t regs[kGaugeRegisters], int tankNo);

// Card record fields as the card list sends them.
struct TCardImage {
    int64_t CardNo = 0;
    uint8_t CardType = 0;
    QDateTime Expire;
    QString Pin;
    QString Owner;
    uint8_t LimitCount = 0;
};

struct TLimitImage {
    int LimitTypeId = 0;
    QDateTime FromDate;
    QDateTime ToDate;
    int FuelNo = 0;
    double OrderVolume = 0;
    double UsedVolume = 0;
};

// Device code of a limit kind; -1 for a kind the device does not know.
int LimitTypeCode(int limitTypeId);
// Litres to hundredths, halves to even.
int32_t Hundredths(double litres);
// A text field: the first `width` characters in code page 1251 (with
// latinHa every "х" as the Latin "x"), zero-padded, last character first.
QByteArray ReversedText(const QString &text, int width, bool latinHa);
// The 48-bit vehicle code of a vehicle's PIN (hexadecimal digits); throws
// the conversion error for a PIN that is not a hexadecimal number.
uint64_t VehicleCode(const QString &pin);
// The expiry sent with vehicles: 31 December of the year after `now`.
QDateTime VehicleExpiry(const QDateTime &now);

void PutCardRecord(TModbusPdu &pdu, const TCardImage &card);
void PutLimitRecord(TModbusPdu &pdu, const TLimitImage &limit, const QDateTime &now);
void PutAutoRecord(TModbusPdu &pdu, const TAutoRec &autoRec, const QDateTime &now);

// Byte offsets of the secret inside a card record (the PIN).
constexpr int kCardPinOffset = 16;
constexpr int kCardPinSize = 4;
// A vehicle record's code is the vehicle's PIN: as secret as a card's.
constexpr int kAutoPinOffset = 0;
constexpr int kAutoPinSize = 6;

}  // namespace sulmar
