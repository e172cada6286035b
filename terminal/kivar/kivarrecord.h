#pragma once

// The records a Kivar terminal sends and is sent: transaction records of both
// protocol versions, gauge readings, card images, limit records and vehicle
// blocks. Pure code: byte images in, exchange records out, and back.

#include "terminal/terminal.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kivar {

// Version from which records carry a vehicle card and the card image a PIN.
constexpr int kVersionWithCardPin = 213;

// Bytes of a transaction record's reply data (the sub-command byte first)
// that identify the vehicle: its code is the vehicle's PIN, its card a
// card's number with the PIN's weight. No trace shows them.
constexpr int kRecordVehicleFrom = 60;
constexpr int kRecordVehicleCount = 7;

// `rx` is the data of a reply, the sub-command byte first, 256 bytes (what
// the reply did not carry reads as 0).
void ParseTransaction105(const uint8_t *rx, TTrans &t);
void ParseTransaction212(const uint8_t *rx, int version, TTrans &t);
TTankState ParseTankReading(const uint8_t *rx, int tankNo);

// Limit types of a limit record.
enum : uint8_t { LimitTotal = 0, LimitDaily = 1 };
QString LimitTypeName(int type);

constexpr int kLimitRecordSize = 19;
constexpr int kMaxLimitRecords = 21;
constexpr int kMaxCardImage = 12;

// One limit record before encoding.
struct TLimitRecord {
    uint8_t Type = LimitTotal;
    uint8_t Fuel = 0;
    QDate First;
    QDate Last;
    double Volume = 0;
    double Used = 0;
};

// A limit of a card as the terminal needs it.
struct TLimitSpec {
    int Kind = 0;  // "CardLimits"."LimitTypeId"
    QDate FromDate;
    QDate ToDate;
    double OrderVolume = 0;
    double UsedVolume = 0;
};

// The records that a limit of `kind` gives (none for kinds without one);
// `today` places the monthly windows.
QList<TLimitRecord> LimitRecords(const TLimitSpec &limit, uint8_t fuel, const QDate &today);

// The fuel code under which the terminal knows a fuel: the last nozzle whose
// tank holds it (version 1.05: its nozzle number; later: pump shl 4 or
// nozzle); 0 when none.
uint8_t FuelCode(const QList<TPumpRec> &pumps, const QList<TTankRec> &tanks, int fuelId, int version);

// Encoders throw Exception with a clear text when the record cannot carry
// the value, so that nothing is ever sent wrong.
void EncodeLimitRecord(int cardIndex, int recIndex, const TLimitRecord &rec, uint8_t out[kLimitRecordSize]);
QString LimitLogLine(int recIndex, const TLimitRecord &rec);

struct TCardSpec {
    QString CardNo;
    int CardType = 0;  // 2: a vehicle card
    QString Pin;
};
// Returns the image's length: 10, or 12 from the version with PINs on.
int EncodeCardImage(int cardIndex, const TCardSpec &card, int limitCount, int version, uint8_t out[kMaxCardImage]);
// Byte range of the image that is secret (the PIN); empty before that version.
inline int CardImagePinOffset() { return 10; }

// Vehicle list: a vehicle's code is its PIN padded with "F" to six hex
// characters; blocks of 16 codes, each block headed by the index of its first
// code in the sorted list.
constexpr int kVehicleBlockSize = 50;
constexpr int kVehiclesPerBlock = 16;
QString VehicleCode(const QString &pin);
// Fills one block from sorted `codes` starting at `first`; throws the
// conversion error on a code that is not hexadecimal. Returns the log line.
QString EncodeVehicleBlock(const QStringList &codes, int first, uint8_t out[kVehicleBlockSize]);

}  // namespace kivar
