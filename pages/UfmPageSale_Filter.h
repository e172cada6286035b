#pragma once

#include "pages/fueljournalfilter.h"

// The fuel issue journal's filter; its party is the driver.
class TfmPageSaleFilter : public TfmFuelJournalFilter {
    Q_OBJECT
public:
    explicit TfmPageSaleFilter(QWidget *owner);
    QComboBox *cbClient() const { return cbParty; }
};
