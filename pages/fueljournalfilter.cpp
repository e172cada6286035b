/*
 * Builds the fuel journal filter from the shared journal pieces and the party list supplied by the
 * caller. Clearing resets the period to today. The controls become conditions keyed by the
 * layout's filter field names. Station and fuel lists load through LoadLists, while the party,
 * card and organization suggestions reload at every showing.
 */
#include "platform/dialogs/dialogs.h"
#include "pages/fueljournalfilter.h"

#include "core/localize.h"
#include "core/mainservices.h"

#include <QComboBox>

TfmFuelJournalFilter::TfmFuelJournalFilter(QWidget *owner, Party party)
    : TfmJournalFilter(owner), party_(std::move(party))
{
    AddCardGroup();
    cbAzs = AddFixedList(QStringLiteral("АЗС:"));
    // The party's label, source table and column all come from the Party passed in, so one class
    // serves both journals.
    cbParty = AddEditableList(party_.label);
    GuardText(cbParty, party_.table, party_.column);
    cbFuel = AddFixedList(QStringLiteral("Вид топлива:"));
    AddPeriod(QStringLiteral("dd.MM.yy HH:mm"));
}

void TfmFuelJournalFilter::ClearControls()
{
    TfmFilter::ClearControls();
    TickToday();
}

void TfmFuelJournalFilter::LoadLists() { LoadStationAndFuelLists(); }

void TfmFuelJournalFilter::showEvent(QShowEvent *event)
{
    TfmFilter::showEvent(event);
    // Lists that cannot be read leave the filter usable without them.
    ShowingErrors(this, [this] {
        party_.fill(MainServices().trSelect(), cbParty);
        LoadCardAndOrgLists();
    });
}

void TfmFuelJournalFilter::BuildConditions()
{
    TfmFilter::BuildConditions();
    AddCardNoCondition();
    AddOrgCondition();
    AddOwnerAndDescriptionConditions();
    AddPeriodConditionOn();
    AddListCondition(QStringLiteral("Azs"), cbAzs, Translate(QStringLiteral("АЗС")));
    // The "Party" key matches the filter field that the journal layout maps to its party column.
    AddTextCondition(QStringLiteral("Party"), cbParty->currentText(), Translate(party_.caption));
    AddListCondition(QStringLiteral("Fuel"), cbFuel, Translate(QStringLiteral("Вид топлива")));
}
