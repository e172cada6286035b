#include "pages/UfmPageTrans_Filter.h"

#include "core/localize.h"
#include "core/mainservices.h"
#include "core/widgets/listfillers.h"

#include <QComboBox>
#include <QDateTimeEdit>

TfmPageTransFilter::TfmPageTransFilter(QWidget *owner) : TfmJournalFilter(owner)
{
    setObjectName(QStringLiteral("fmPageTransFilter"));
    MacroCount = 1;
    AddCardGroup();
    cbAzs = AddFixedList(QStringLiteral("АЗС:"));
    cbTerm = AddFixedList(QStringLiteral("Терминал:"));
    cbFuel = AddFixedList(QStringLiteral("Вид топлива:"));
    AddPeriod(QStringLiteral("dd.MM.yy HH:mm"));
}

void TfmPageTransFilter::ClearControls()
{
    TfmFilter::ClearControls();
    TickToday();
}

void TfmPageTransFilter::LoadLists()
{
    LoadStationAndFuelLists();
    FillComboBox(MainServices().trSelect(), cbTerm,
                 QStringLiteral(R"(select "TerminalId", "Name" from "Terminal" order by upper("Name"))"), 0, 1, true);
}

void TfmPageTransFilter::showEvent(QShowEvent *event)
{
    TfmFilter::showEvent(event);
    LoadCardAndOrgLists();
}

void TfmPageTransFilter::BuildConditions()
{
    TfmFilter::BuildConditions();
    AddCardNoCondition();
    // The transaction's own organization, not the card's present one.
    AddOrgCondition(QStringLiteral(R"(t."OrgId")"));
    AddPeriodConditionOn(QStringLiteral(R"(t."Date")"));
    AddOwnerAndDescriptionConditions();
    AddListCondition(0, QStringLiteral(R"(t."AzsId")"), cbAzs, Translate(QStringLiteral("АЗС")));
    AddListCondition(0, QStringLiteral(R"(t."TerminalId")"), cbTerm, Translate(QStringLiteral("Терминал")));
    AddListCondition(0, QStringLiteral(R"(t."FuelId")"), cbFuel, Translate(QStringLiteral("Вид топлива")));
}
