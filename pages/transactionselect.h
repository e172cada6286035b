#pragma once

#include <QString>

// The card transactions journal's select up to its where clause: every
// transaction with its station, terminal, operation, card, organization,
// nozzle, tank, fuel and the two tank states. Kept apart from the page so
// the test journal and the page-opening benchmark read the very select the
// page runs, without linking widgets.
QString CardTransactionSelect();
