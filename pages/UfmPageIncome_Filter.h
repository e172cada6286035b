#pragma once

#include "pages/fueljournalfilter.h"

// The fuel receipt journal's filter; its party is the supplier.
class TfmPageIncomeFilter : public TfmFuelJournalFilter {
    Q_OBJECT
public:
    explicit TfmPageIncomeFilter(QWidget *owner);
    QComboBox *cbSupplier() const { return cbParty; }
};
