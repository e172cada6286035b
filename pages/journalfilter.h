#pragma once

#include "pages/UfmFilter.h"

#include <QDateTime>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QFormLayout;
class QGroupBox;
class QLineEdit;

// The controls the journal pages' filters share: the card group (number,
// owner, description), the organization, the station and fuel lists and
// the period. A descendant makes the pieces it shows, in the order it
// shows them, and adds its own lists in between.
class TfmJournalFilter : public TfmFilter {
    Q_OBJECT
public:
    explicit TfmJournalFilter(QWidget *owner);

    QLineEdit *eCardNo = nullptr;
    QComboBox *cbOwner = nullptr;
    QComboBox *cbDescription = nullptr;
    QComboBox *cbOrg = nullptr;
    QComboBox *cbAzs = nullptr;
    QComboBox *cbFuel = nullptr;
    QCheckBox *cbDateFrom = nullptr;
    QCheckBox *cbDateTo = nullptr;
    QDateTimeEdit *eDateFrom = nullptr;
    QDateTimeEdit *eDateTo = nullptr;

protected:
    void AddCardGroup();
    // A list editor whose suggestions are reloaded at every showing.
    QComboBox *AddEditableList(const QString &label);
    // A fixed drop-down list.
    QComboBox *AddFixedList(const QString &label);
    // The period group: two ticked boxes with their editors.
    void AddPeriod(const QString &displayFormat);
    QFormLayout *Form() const { return form_; }

    // The station and fuel lists, with "-все-" first.
    void LoadStationAndFuelLists();
    // The card owners and descriptions, and the organizations with "-все-".
    void LoadCardAndOrgLists();
    // Period boxes ticked, the editors enabled as their boxes are.
    void TickPeriod(const QDateTime &from, const QDateTime &to);
    // Today from 00:00 to 23:59 (the end takes in its whole last minute).
    void TickToday();
    void cbDateClick();

    // The card number ("CardNo"), organization ("Org"), owner ("Owner"),
    // description ("Description") and period ("Date") conditions; the
    // organization one only for an entry of its list.
    void AddCardNoCondition();
    void AddOrgCondition();
    void AddOwnerAndDescriptionConditions();
    void AddPeriodConditionOn();

private:
    QFormLayout *form_;
};
