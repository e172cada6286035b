#pragma once

// What an exchange carries between a terminal and its store: the records
// read from a device and the lists the device is given. Plain values, so
// that the exchange's messages and its store need not see the terminal.

#include "core/globals.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TCard;

// A tank as the gauge (or a transaction) reports it.
struct TTankState {
    uint8_t TankNo = 0;
    uint8_t Status = 0;
    double Level = 0;
    double Volume = 0;
    double Temperature = 0;
    double Density = 0;
    double WaterLevel = 0;
};

// One transaction read from a device. TransNo is 32 bits wide: one family
// numbers its records with 32-bit counters and "LastTransNo" is 32 bits too.
struct TTrans {
    uint32_t TransNo = 0;
    TCardNo CardNo;  // at most kCardNoMaxLength characters
    double Volume = 0;
    uint8_t Operation = 0;
    int PumpNo = 0;
    int NozzleNo = 0;
    int TankNo = 0;
    int FuelNo = 0;
    QDateTime DateBegin;
    QDateTime DateEnd;
    double CounterBegin = 0;
    double CounterEnd = 0;
    TTankState TankBegin;
    TTankState TankEnd;
    uint8_t AutoType = 0;  // 0 none, 1 a vehicle code, 2 a vehicle card number
    QString Auto;
};

struct TFuelRec {
    int FuelId = 0;
    int FuelNo = 0;
    QString FuelName;  // at most 30 characters
};

struct TTankRec {
    int TankId = 0;
    int TankNo = 0;
    int FuelId = 0;
    bool Gauged = false;  // a level gauge is attached to a terminal
};

struct TPumpRec {
    int PumpId = 0;
    int PumpNo = 0;
    int NozzleNo = 0;
    int TankId = 0;
};

struct TAutoRec {
    int AutoId = 0;
    QString Pin;     // at most 20 characters
    QString Number;  // at most 50 characters
};

using TCardList = std::vector<std::unique_ptr<TCard>>;
