#pragma once

#include "pages/journalfilter.h"

// The card transactions journal's filter: card, organization, station,
// terminal, fuel and period.
class TfmPageTransFilter : public TfmJournalFilter {
    Q_OBJECT
public:
    explicit TfmPageTransFilter(QWidget *owner);

    QComboBox *cbTerm = nullptr;

protected:
    void BuildConditions() override;
    void ClearControls() override;
    void LoadLists() override;
    void showEvent(QShowEvent *event) override;
};
