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

// Turns a database made from the schema into one of the build whose rule
// counted a reading of status 0 only with a density above zero: the rule's
// function goes by that, and every stored state is flagged by it. Rows
// stored afterwards get that flag.
void MakeDensityRuleBuild(db::Database &database);

}  // namespace measuredrule
