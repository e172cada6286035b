#pragma once

#include "pages/UfmFilter.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;

// The cards page's filter: the period limits the taken-volume sums, the
// other conditions choose the cards listed.
class TfmPageCardFilter : public TfmFilter {
    Q_OBJECT
public:
    explicit TfmPageCardFilter(QWidget *owner);

    QLineEdit *eCardNo;
    QComboBox *cbEnabled;
    QComboBox *cbOrg;
    QComboBox *cbOwner;
    QComboBox *cbDescription;
    QComboBox *cbTerm;
    QCheckBox *cbDateFrom, *cbDateTo;
    QDateTimeEdit *eDateFrom, *eDateTo;

protected:
    void BuildConditions() override;
    void ClearControls() override;
    void showEvent(QShowEvent *event) override;

private:
    void cbDateClick();
    void FillLists();
};
