#pragma once

// Checks of the card journal's day totals against the journal itself, and
// the database as builds before the day totals made it.

#include "platform/db/database.h"

#include <QStringList>

namespace daytotals {

// Every day (and the whole journal) whose count, "Volume" or "Money" in
// "CardTransactionDay" differs from the journal's own figures, one line
// each, read in a snapshot of its own; empty when the totals are exact.
// Days whose totals are all zero count as absent.
QStringList Differences(db::Database &database);

// Rows of "CardTransactionDay".
int Rows(db::Database &database);
// The most rows any one day has.
int MostRowsOfADay(db::Database &database);

// Turns a database made from the schema into one of an earlier build: no
// day totals, no merge, the journal's plain time index, no text sort
// indexes on the fuel journals. The journal's rows stay.
void MakeEarlierBuild(db::Database &database);

}  // namespace daytotals
