/*
 * Builds the shared journal filter controls into one form layout appended to the filter's controls
 * area. It loads their lists from the main select transaction and turns their values into named
 * conditions. A descendant calls the Add builders in display order, so each member pointer stays
 * null until its builder runs. The Load and Add-condition helpers dereference those pointers
 * directly, so the matching builder must have run first.
 */
#include "pages/journalfilter.h"

#include "core/localize.h"
#include "core/mainservices.h"
#include "core/widgets/listfillers.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>

namespace {

// How many rows each editable drop-down shows at once.
constexpr int kDropDownRows = 10;

}  // namespace

TfmJournalFilter::TfmJournalFilter(QWidget *owner) : TfmFilter(owner), form_(new QFormLayout)
{
    // Controls() must already carry a box layout for the form to be appended to it.
    static_cast<QBoxLayout *>(Controls()->layout())->addLayout(form_);
}

void TfmJournalFilter::AddCardGroup()
{
    auto *group = new QGroupBox(Translate(QStringLiteral("Карта")), Controls());
    auto *cardForm = new QFormLayout(group);
    eCardNo = new QLineEdit(group);
    eCardNo->setObjectName(QStringLiteral("eCardNo"));
    cbOwner = new QComboBox(group);
    cbOwner->setObjectName(QStringLiteral("cbOwner"));
    cbDescription = new QComboBox(group);
    cbDescription->setObjectName(QStringLiteral("cbDescription"));
    for (QComboBox *box : {cbOwner, cbDescription}) {
        box->setEditable(true);
        box->setMaxVisibleItems(kDropDownRows);
        // NoInsert keeps typed text out of the list: what is typed is only a filter value.
        box->setInsertPolicy(QComboBox::NoInsert);
    }
    cardForm->addRow(Translate(QStringLiteral("Номер:")), eCardNo);
    cardForm->addRow(Translate(QStringLiteral("Владелец:")), cbOwner);
    cardForm->addRow(Translate(QStringLiteral("Описание:")), cbDescription);
    form_->addRow(group);
    cbOrg = AddEditableList(QStringLiteral("Организация:"));
    cbOrg->setObjectName(QStringLiteral("cbOrg"));
    GuardText(eCardNo, QStringLiteral("Card"), QStringLiteral("CardNo"), Translate(QStringLiteral("Номер карты")));
    GuardText(cbOwner, QStringLiteral("Card"), QStringLiteral("Owner"));
    GuardText(cbDescription, QStringLiteral("Card"), QStringLiteral("Description"));
    GuardText(cbOrg, QStringLiteral("Organization"), QStringLiteral("Name"));
}

QComboBox *TfmJournalFilter::AddEditableList(const QString &label)
{
    auto *box = new QComboBox(Controls());
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMaxVisibleItems(kDropDownRows);
    form_->addRow(Translate(label), box);
    return box;
}

QComboBox *TfmJournalFilter::AddFixedList(const QString &label)
{
    auto *box = new QComboBox(Controls());
    form_->addRow(Translate(label), box);
    return box;
}

void TfmJournalFilter::AddPeriod(const QString &displayFormat)
{
    auto *group = new QGroupBox(Translate(QStringLiteral("Период")), Controls());
    auto *row = new QHBoxLayout(group);
    cbDateFrom = new QCheckBox(group);
    cbDateFrom->setObjectName(QStringLiteral("cbDateFrom"));
    cbDateTo = new QCheckBox(group);
    cbDateTo->setObjectName(QStringLiteral("cbDateTo"));
    eDateFrom = new QDateTimeEdit(group);
    eDateFrom->setObjectName(QStringLiteral("eDateFrom"));
    eDateTo = new QDateTimeEdit(group);
    eDateTo->setObjectName(QStringLiteral("eDateTo"));
    for (QDateTimeEdit *e : {eDateFrom, eDateTo}) {
        e->setDisplayFormat(displayFormat);
        e->setCalendarPopup(true);
    }
    // A read-only, frameless line edit that never takes focus serves as the dash between the two
    // dates.
    auto *dash = new QLineEdit(QStringLiteral("   - "), group);
    dash->setReadOnly(true);
    dash->setFrame(false);
    dash->setFocusPolicy(Qt::NoFocus);
    dash->setMaximumWidth(24);
    row->addWidget(cbDateFrom);
    row->addWidget(eDateFrom);
    row->addWidget(dash);
    row->addWidget(cbDateTo);
    row->addWidget(eDateTo);
    // Tab follows the row as drawn: each box before its date.
    setTabOrder(cbDateFrom, eDateFrom);
    setTabOrder(eDateFrom, cbDateTo);
    setTabOrder(cbDateTo, eDateTo);
    form_->addRow(group);
    // Each tick box enables or disables its date editor when it toggles.
    connect(cbDateFrom, &QCheckBox::toggled, this, &TfmJournalFilter::cbDateClick);
    connect(cbDateTo, &QCheckBox::toggled, this, &TfmJournalFilter::cbDateClick);
}

void TfmJournalFilter::LoadStationAndFuelLists()
{
    db::Transaction &tr = MainServices().trSelect();
    FillComboBox(tr, cbAzs, QStringLiteral(R"(select "AzsId", "Name" from "Azs" order by upper("Name"))"), 0, 1, true);
    FillComboBox(tr, cbFuel, QStringLiteral(R"(select "FuelId", "FuelName" from "Fuel" order by "FuelNo")"), 0, 1,
                 true);
}

void TfmJournalFilter::LoadCardAndOrgLists()
{
    db::Transaction &tr = MainServices().trSelect();
    FillItems(tr, cbOwner, QStringLiteral(R"(select distinct(c."Owner") from "Card" c order by upper(c."Owner"))"), 0,
              0, false);
    FillItems(tr, cbDescription,
              QStringLiteral(R"(select distinct(c."Description") from "Card" c order by upper(c."Description"))"), 0, 0,
              false);
    FillItems(tr, cbOrg,
              QStringLiteral(R"(select "OrgId", "Name" from "Organization" where "OrgId" > 0 order by upper("Name"))"),
              0, 1, true);
}

void TfmJournalFilter::TickPeriod(const QDateTime &from, const QDateTime &to)
{
    cbDateFrom->setChecked(true);
    cbDateTo->setChecked(true);
    eDateFrom->setDateTime(from);
    eDateTo->setDateTime(to);
    // Called directly because setChecked on a box that is already ticked emits no toggled signal,
    // so the editors would otherwise keep a stale enabled state.
    cbDateClick();
}

void TfmJournalFilter::TickToday()
{
    const QDate today = QDate::currentDate();
    TickPeriod(QDateTime(today, QTime(0, 0)), QDateTime(today, QTime(23, 59)));
}

void TfmJournalFilter::cbDateClick()
{
    eDateFrom->setEnabled(cbDateFrom->isChecked());
    eDateTo->setEnabled(cbDateTo->isChecked());
}

void TfmJournalFilter::AddCardNoCondition()
{
    AddTextCondition(QStringLiteral("CardNo"), eCardNo->text(), Translate(QStringLiteral("Номер карты")));
}

void TfmJournalFilter::AddOrgCondition()
{
    // A typed text that names no organization of the list adds nothing.
    const int index = cbOrg->findText(cbOrg->currentText().trimmed(), Qt::MatchFixedString);
    // Index 0 is the leading "-все-" entry and -1 means no match; neither adds a condition.
    // MatchFixedString matches regardless of case, so typing "abc" finds "ABC".
    if (index <= 0) return;
    // Selecting the entry replaces the edit text with the item's own spelling, so the typed text
    // is put back while the index stays on the match that AddListCondition reads.
    const QString shown = cbOrg->currentText();
    cbOrg->setCurrentIndex(index);
    cbOrg->setEditText(shown);
    AddListCondition(QStringLiteral("Org"), cbOrg, Translate(QStringLiteral("Организация")));
}

void TfmJournalFilter::AddOwnerAndDescriptionConditions()
{
    AddTextCondition(QStringLiteral("Owner"), cbOwner->currentText(), Translate(QStringLiteral("Владелец")));
    AddTextCondition(QStringLiteral("Description"), cbDescription->currentText(),
                     Translate(QStringLiteral("Описание")));
}

void TfmJournalFilter::AddPeriodConditionOn()
{
    // Each end of the period counts only while its editor is enabled, that is, while its box is
    // ticked; an unticked box leaves that end open.
    AddPeriodCondition(QStringLiteral("Date"), eDateFrom->isEnabled(), eDateTo->isEnabled(), eDateFrom->dateTime(),
                       eDateTo->dateTime(), Translate(QStringLiteral("Период")));
}
