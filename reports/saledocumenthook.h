#pragma once

// Installs the fuel issue page's hook that opens the consignment note, the
// invoice or the delivery note of the page's current row.
void InstallSaleDocumentHook();
