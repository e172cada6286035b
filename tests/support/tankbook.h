#pragma once

// Checks of the tanks' book balance against the fuel journals themselves,
// and the database as builds before the book kept movements made it.

#include "platform/db/database.h"

#include <QStringList>

namespace tankbook {

// Every tank and instant where the book balance "TankStateHistoryByDate"
// gives differs from plain SQL over the committed journal rows (receipts
// plus, issues minus, everything at or before the instant), one line each,
// read in a snapshot of its own; empty when the book is exact. The instants
// are the times of the tank's journal rows and a moment after all of them.
QStringList Differences(db::Database &database);

// Book states of every tank (rows of "TankState" of kind 'book').
int BookStates(db::Database &database);

// Turns a database made from the schema into one of an earlier build,
// before it holds any journal row: each book state keeps the balance after
// it and a movement among older ones moves every later state; no day
// or month totals, no merge, no "Delta" column.
void MakeEarlierBuild(db::Database &database);

}  // namespace tankbook
