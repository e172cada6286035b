#pragma once

#include "pages/fueljournalpage.h"

// The fuel receipt journal: fuel received into a tank with its
// consignment note and supplier, entered by hand or made from card
// transactions.
class TfrPageIncome : public TfrFuelJournalPage {
    Q_OBJECT
public:
    explicit TfrPageIncome(QWidget *owner);
    static TPageLayout Layout();
};
