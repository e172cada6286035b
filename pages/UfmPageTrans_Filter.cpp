/*
 * Builds the card transactions journal filter from a card group, station, terminal and fuel lists,
 * and a period to the minute that a reset sets to today. LoadLists fills station, fuel and
 * terminals. Card and organization lists are loaded on each show, and BuildConditions adds one
 * condition per control after the base ones.
 */
#include "platform/dialogs/dialogs.h"
#include "pages/UfmPageTrans_Filter.h"

#include "core/localize.h"
#include "core/mainservices.h"
#include "core/widgets/listfillers.h"

#include <QComboBox>
#include <QDateTimeEdit>

TfmPageTransFilter::TfmPageTransFilter(QWidget *owner) : TfmJournalFilter(owner)
{
    setObjectName(QStringLiteral("fmPageTransFilter"));
    AddCardGroup();
    cbAzs = AddFixedList(QStringLiteral("АЗС:"));
    cbTerm = AddFixedList(QStringLiteral("Терминал:"));
    cbFuel = AddFixedList(QStringLiteral("Вид топлива:"));
    AddPeriod(QStringLiteral("dd.MM.yy HH:mm"));
}

void TfmPageTransFilter::ClearControls()
{
    TfmFilter::ClearControls();
    // After a reset the period is ticked for the current day instead of being left cleared.
    TickToday();
}

void TfmPageTransFilter::LoadLists()
{
    LoadStationAndFuelLists();
    // Terminals are keyed by TerminalId and show their Name, sorted without regard to case.
    FillComboBox(MainServices().trSelect(), cbTerm,
                 QStringLiteral(R"(select "TerminalId", "Name" from "Terminal" order by upper("Name"))"), 0, 1, true);
}

void TfmPageTransFilter::showEvent(QShowEvent *event)
{
    TfmFilter::showEvent(event);
    // Lists that cannot be read leave the filter usable without them.
    ShowingErrors(this, [this] { LoadCardAndOrgLists(); });
}

void TfmPageTransFilter::BuildConditions()
{
    // The base conditions come first, then each control adds its own in this order.
    TfmFilter::BuildConditions();
    AddCardNoCondition();
    AddOrgCondition();
    AddPeriodConditionOn();
    AddOwnerAndDescriptionConditions();
    AddListCondition(QStringLiteral("Azs"), cbAzs, Translate(QStringLiteral("АЗС")));
    AddListCondition(QStringLiteral("Terminal"), cbTerm, Translate(QStringLiteral("Терминал")));
    AddListCondition(QStringLiteral("Fuel"), cbFuel, Translate(QStringLiteral("Вид топлива")));
}
