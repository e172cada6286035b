#pragma once

// The station the exchange fixtures seed: station 1 with two fuels (10:
// fuel 1 "А-92", 11: fuel 2 "ДТ"), tank 1 (key 20, fuel 10) gauged by the
// first terminal and tank 2 (key 21, fuel 11) gauged by none; the first
// terminal's nozzle 1.1 (key 30) draws from tank 1 and 1.2 (key 31) from
// tank 2, each further terminal's nozzle 1.1 (keys 32, 33 ...) from tank 1;
// organization 7 "Клиент" and its card 100, allowed on every terminal.

#include <QList>
#include <QString>
#include <QVariant>

namespace db {
class Database;
}

namespace testsupport {

struct SeedTerminal {
    int Id = 5;
    QString SerialNo;
    QString Name;
    QString Pid;
    int NetAdr = 1;
    int Flags = 0;
};

struct SeedCard {
    QString CardNo;
    QString Owner;
    int Type = 0;
    QVariant Pin = {};  // none when invalid; most cards are written without
};

class StationSeed {
public:
    explicit StationSeed(QString stationName) : stationName_(std::move(stationName)) {}

    StationSeed &Terminal(const SeedTerminal &terminal);
    StationSeed &Card(const SeedCard &card);
    // Vehicle 40, PIN "123456", number "AA1234BB".
    StationSeed &Vehicle();

    void Write(db::Database &database) const;

private:
    QString stationName_;
    QList<SeedTerminal> terminals_;
    SeedCard card_;
    bool vehicle_ = false;
};

// `count` cards of organization 7 (keys from 1000, numbers "5" and the
// index in eleven digits), each with one total limit of fuel 10 of 100 +
// its index litres and allowed on `terminalId`: a list that takes many
// requests to write, or, by the ten thousand, long to load.
void SeedAllowedCards(db::Database &database, int terminalId, int count);

// `count` vehicles (keys from 2000), each PIN three hexadecimal digits
// from "100" on, which every family's vehicle code takes.
void SeedVehicles(db::Database &database, int count);

}  // namespace testsupport
