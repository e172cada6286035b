#pragma once

#include "pages/journalfilter.h"

// The tank state page's filter: station, fuel and a period of whole days,
// by default from the first of the month to today.
class TfmPageTankFilter : public TfmJournalFilter {
    Q_OBJECT
public:
    explicit TfmPageTankFilter(QWidget *owner);

    // The period in force, both bounds included: from the first instant of
    // the begin day to the last instant of the end day; an unticked bound
    // stands at 01.01.2000 or at the end of 01.01.2100.
    QDateTime PeriodBegin() const { return begin_; }
    QDateTime PeriodEnd() const { return end_; }

protected:
    void BuildConditions() override;
    void ClearControls() override;
    void LoadLists() override;

private:
    QDateTime begin_, end_;
};
