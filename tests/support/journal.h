#pragma once

#include "platform/db/transaction.h"

#include <QString>

namespace testsupport {

// A card transactions journal to page through: two stations with a
// terminal each, three fuels with a tank and a nozzle each, two
// organizations, five cards. Made in a database built from the schema.
void seedJournalDictionaries(db::Transaction &tr);

// `count` transactions (keys from the journal's generator), one minute
// apart from 2024-01-01 00:00 onwards, in one server-side loop. Row i
// (from 0): card 1001 + i mod 5, fuel 21 + i mod 3, station 1 + i mod 2,
// "Volume" i mod 50 + 0.25, "Money" "Volume" × 25.50, "OperId" 4 when
// i mod 7 is 0 (a terminal's test pour), else 0. Rows are numbered from
// `first`, so a large journal can be made in parts.
void seedJournal(db::Transaction &tr, int count, int first = 0);

// The journal page's own select; `where` and `orderBy` go in as written
// (program text, never operator input).
QString journalSelect(const QString &where = QStringLiteral("1=1"),
                      const QString &orderBy = QStringLiteral("t.\"Date\" ASC"));

}  // namespace testsupport
