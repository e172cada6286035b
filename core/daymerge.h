#pragma once

namespace db {
class Database;
}

// Folds the day totals of the card transactions journal into one row per
// day, and the tanks' book day and month totals that new book states touched
// into one row per tank and day (month), each in a short transaction of its
// own. The exchange calls it after every stored batch, the schema's upgrade
// at its end. Never throws: a conflict with another merge (or any failure)
// only goes to the log, and the rows wait for the next merge.
void MergeTransactionDays(db::Database &database);
