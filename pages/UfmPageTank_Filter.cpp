/*
 * Builds the tank state filter from station and fuel lists and a period of whole days.
 * BuildConditions records the bounds it applied in begin_ and end_, which the page reads through
 * PeriodBegin and PeriodEnd.
 */
#include "pages/UfmPageTank_Filter.h"

#include "core/localize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>

namespace {

// These two values stand in for unticked bounds in begin_ and end_.
const QDate kEarliest(2000, 1, 1);
const QDate kLatest(2100, 1, 1);

QDateTime LastInstantOf(const QDate &day) { return QDateTime(day, QTime(23, 59, 59, 999)); }

}  // namespace

TfmPageTankFilter::TfmPageTankFilter(QWidget *owner) : TfmJournalFilter(owner)
{
    setObjectName(QStringLiteral("fmPageTankFilter"));
    cbAzs = AddFixedList(QStringLiteral("АЗС:"));
    cbFuel = AddFixedList(QStringLiteral("Вид топлива:"));
    AddPeriod(QStringLiteral("dd.MM.yyyy"));
    // An unticked bound is never read from its editor, so kEarliest may lie before the editors'
    // lower limit.
    for (QDateTimeEdit *e : {eDateFrom, eDateTo}) e->setDateRange(QDate(2008, 1, 1), kLatest);
}

void TfmPageTankFilter::ClearControls()
{
    TfmFilter::ClearControls();
    const QDate today = QDate::currentDate();
    // On the 17th of a month, this ticks the 1st at 00:00 to the 17th at 00:00. Only the dates are
    // used later.
    TickPeriod(QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)), QDateTime(today, QTime(0, 0)));
}

void TfmPageTankFilter::LoadLists() { LoadStationAndFuelLists(); }

void TfmPageTankFilter::BuildConditions()
{
    TfmFilter::BuildConditions();
    // A bound counts as ticked while its editor is enabled.
    const bool useFrom = eDateFrom->isEnabled();
    const bool useTo = eDateTo->isEnabled();
    begin_ = QDateTime(useFrom ? eDateFrom->date() : kEarliest, QTime(0, 0));
    // For example, a ticked end day of the 17th gives the 17th at 23:59:59.999, so PeriodEnd
    // covers that whole day.
    end_ = LastInstantOf(useTo ? eDateTo->date() : kLatest);
    // Whole days: a movement at the first instant of the begin day and one
    // in the last minute of the end day both belong to the period.
    AddDayPeriodCondition(QStringLiteral("Date"), useFrom, useTo, begin_.date(), end_.date(),
                          Translate(QStringLiteral("Период")));
    AddListCondition(QStringLiteral("Azs"), cbAzs, Translate(QStringLiteral("АЗС")));
    AddListCondition(QStringLiteral("Fuel"), cbFuel, Translate(QStringLiteral("Вид топлива")));
}
