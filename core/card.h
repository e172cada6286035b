#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace db {
class DataSet;
class Query;
class Record;
class Transaction;
}  // namespace db

class TCard;

// What an unlimited limit (kind 0) allows: the largest volume a card's rest
// can show, and what the limit editor writes for such a limit.
inline constexpr double kUnlimitedVolume = 999999.99;

// One "CardLimits" row: how much of one fuel a card may take, by kind:
// 0 unlimited, 1 an order each fill uses up, 2 daily, 6 monthly from the
// start day, 7 per fill; any other kind allows nothing.
class TLimit {
public:
    TCard *Card = nullptr;
    int LimitId = 0;
    int LimitTypeId = 0;
    QDateTime FromDate;  // first day of validity
    QDateTime ToDate;    // last day of validity; NULL reads as day 0
    int FuelId = 0;
    double OrderVolume = 0;
    double UsedVolume = 0;  // taken in the current period (kinds 2 and 6)

    // Volume the limit still allows today; 0 outside its validity days
    // (both ends inclusive), negative when more was taken than allowed.
    double Rest() const;
    // Used volume of the day (kind 2) or of the monthly window (kind 6)
    // around Date; other kinds keep 0.
    void CalcUsed(db::Transaction &tr, const QDateTime &date);
    // Books a fill: an order (kind 1) is lowered by Volume; every kind
    // writes its "OrderVolume" back. The caller commits.
    void AddVolume(db::Transaction &tr, double volume);
};

// One card with its limits and the terminals it may be used on: a snapshot
// built, queried and freed by its caller in the main thread. The exchange's
// worker only reads a finished card.
class TCard {
public:
    // Builds the card from the current row (columns "Id", "CardNo", "Owner",
    // "Enabled", "Pin", "Type", "Expire") and loads its limits and terminals
    // in the given transaction; Date is the reference time of the used
    // volumes. A database error or a missing column throws.
    TCard(const db::Record &row, db::Transaction &tr, const QDateTime &date);
    TCard(const db::DataSet &ds, const QDateTime &date);
    TCard(const db::Query &query, const QDateTime &date);
    ~TCard();
    TCard(const TCard &) = delete;
    TCard &operator=(const TCard &) = delete;

    int Id = 0;
    QString CardNo;
    bool Enabled = false;  // cleared when the card has expired
    QString Owner;
    QDateTime Expire;  // NULL reads as day 0, 1899-12-30
    std::vector<std::unique_ptr<TLimit>> Limits;
    QVector<int> Terminals;
    QString Pin;
    uint8_t CardType = 0;  // 0 general, 1 driver, 2 vehicle

    int LimitCount() const { return int(Limits.size()); }
    TLimit *Limit(int index) const { return Limits.at(size_t(index)).get(); }

    bool AllowsTerminal(int terminalId) const;
    // Volume of the fuel the card may still take: the smallest rest of that
    // fuel's limits, 0 when any of them is 0.01 or less, when there is none,
    // or when the card is disabled. Never negative.
    double GetRest(int fuelId) const;
    // Books a fill on every limit of the fuel, in list order.
    void AddVolume(db::Transaction &tr, int fuelId, double volume);
};

// Date moved by whole months, the day kept (one carry into the next year).
// A day the target month lacks is an error; callers pass days up to 28.
QDate AddMonths(uint16_t months, const QDate &date);

// The moment the expiry and validity rules compare with: the system clock,
// unless a test sets another (an empty function restores the clock).
QDateTime CardClockNow();
void SetCardClock(std::function<QDateTime()> clock);
