#pragma once

// A fuel station with its cards and the statements an exchange's save runs
// per card transaction, for the benchmarks that time storing: the same
// work whatever they compare.

#include "platform/db/query.h"
#include "platform/db/transaction.h"

#include <QDateTime>
#include <QVector>

namespace testsupport {

// Cards made by buildStation, numbered "00-00-00-00-00" on.
constexpr int kStationCards = 200;
// Transactions stored per database transaction.
constexpr int kStoreBatch = 50;

struct Station {
    int terminal = 0;
    QVector<int> pumps;
};

// A station with one terminal, two fuels with a tank and two pumps each,
// five organizations and kStationCards cards; committed.
Station buildStation(db::Transaction &tr);

// The statements an exchange's save runs per transaction, on one database.
struct Store {
    explicit Store(db::Transaction &tr);

    // Stores the transactions numbered first..last, the one numbered n
    // dated start + n * 5 minutes, through the given pumps in turn, in
    // batches; the seconds it took.
    double run(const Station &station, const QVector<int> &pumps, int first, int last, const QDateTime &start);
    // The card transactions the database holds.
    int stored();

    db::Transaction &tr;
    db::Query findCard, store;
    double counter = 0;
};

}  // namespace testsupport
