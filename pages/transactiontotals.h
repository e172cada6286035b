#pragma once

#include <QDateTime>

namespace db {
class Transaction;
}

// The card transactions' count and sums over a period.
struct TTransactionTotals {
    qint64 Count = 0;
    double Volume = 0;
    double Money = 0;
};

// The count and the sums of "Volume" and "Money" of the card transactions
// from `from` up to and including `to`; an invalid end is open. The days
// wholly inside the period are read from the running day totals, only the
// parts of its first and last day from the transactions themselves, so a
// journal of millions of rows is summed in a few hundred reads.
TTransactionTotals ReadTransactionTotals(db::Transaction &tr, const QDateTime &from, const QDateTime &to);
