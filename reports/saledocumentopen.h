#pragma once

#include "core/windowlinks.h"

// Opens the consignment note, the invoice or the delivery note of the fuel
// issue page's current row (the delivery note also blank, on an empty
// page). The main window links the page's document actions to it.
void OpenSaleDocument(TSaleDocument Document, db::DataSet &Rows, QWidget *Owner);
