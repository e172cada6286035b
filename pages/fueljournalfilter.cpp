#include "pages/fueljournalfilter.h"

#include "core/localize.h"
#include "core/mainservices.h"

#include <QComboBox>

TfmFuelJournalFilter::TfmFuelJournalFilter(QWidget *owner, Party party)
    : TfmJournalFilter(owner), party_(std::move(party))
{
    MacroCount = 1;
    AddCardGroup();
    cbAzs = AddFixedList(QStringLiteral("АЗС:"));
    cbParty = AddEditableList(party_.label);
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
    party_.fill(MainServices().trSelect(), cbParty);
    LoadCardAndOrgLists();
}

void TfmFuelJournalFilter::BuildConditions()
{
    TfmFilter::BuildConditions();
    AddCardNoCondition();
    AddOrgCondition(QStringLiteral(R"(o."OrgId")"));
    AddOwnerAndDescriptionConditions();
    AddPeriodConditionOn(QStringLiteral(R"(t."Date")"));
    AddListCondition(0, QStringLiteral(R"(a."AzsId")"), cbAzs, Translate(QStringLiteral("АЗС")));
    AddTextCondition(0, party_.field, cbParty->currentText(), Translate(party_.caption));
    AddListCondition(0, QStringLiteral(R"(f."FuelId")"), cbFuel, Translate(QStringLiteral("Вид топлива")));
}
