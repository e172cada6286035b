#pragma once

// The database as builds before the rule "TankStateMeasured" made it: every
// tank state of status 0 counted as measured, whatever its readings, and
// no state of any other status.

#include "platform/db/database.h"

namespace measuredrule {

// Turns a database made from the schema into one of that earlier build:
// the trigger of new tank states goes by the status alone, the readers of
// measured states go by the flag alone, and the rule's function is gone.
// Rows stored afterwards get the earlier flag.
void MakeEarlierBuild(db::Database &database);

}  // namespace measuredrule
