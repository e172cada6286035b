/*
 * Builds card snapshots from database rows and books fills against their limits. The constructor
 * reads the card's columns, then its "CardLimits" rows, then sums each limit's used volume once
 * that cursor is closed, then reads its terminals, all through cached queries of the caller's
 * transaction. GetRest folds the limits of one fuel into the volume still allowed, and AddVolume
 * charges a fill against the stored orders. Expiry and validity checks read CardClockNow, whose
 * shared static override a test installs through SetCardClock.
 */
#include "core/card.h"

#include "platform/base/exception.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"

#include <algorithm>

namespace {

// Day 0 of the day count, what a NULL date reads as.
const QDateTime &dayZero()
{
    static const QDateTime d(QDate(1899, 12, 30), QTime(0, 0));
    return d;
}

QDateTime dateOrDayZero(const db::Record &r, const QString &name)
{
    return r.isNull(name) ? dayZero() : r.asDateTime(name);
}

// A function-local static, so the override exists on first use; it starts empty, which means the
// system clock.
std::function<QDateTime()> &cardClock()
{
    static std::function<QDateTime()> c;
    return c;
}

// A limit with this much or less left blocks its fuel.
constexpr double kExhausted = 0.01;

}  // namespace

QDateTime CardClockNow() { return cardClock() ? cardClock()() : QDateTime::currentDateTime(); }

void SetCardClock(std::function<QDateTime()> c) { cardClock() = std::move(c); }

QDate AddMonths(uint16_t months, const QDate &date)
{
    int year = date.year();
    int month = date.month() + months;
    // Only one carry: December (12) plus 1 gives 13, which becomes January of the next year.
    if (month > 12) {
        month -= 12;
        ++year;
    }
    const QDate result(year, month, date.day());
    // The day is kept as is, so 31 January plus one month asks for 31 February and throws.
    if (!result.isValid())
        throw Exception(QStringLiteral("Invalid date: %1.%2.%3").arg(date.day()).arg(month).arg(year));
    return result;
}

double TLimit::Rest() const
{
    const QDate today = CardClockNow().date();
    // Only the dates are compared, so both end days count as valid; a NULL ToDate reads as day 0,
    // so such a limit rests 0 on any later day.
    if (today < FromDate.date() || today > ToDate.date()) return 0;
    switch (LimitTypeId) {
    case 0: return kUnlimitedVolume;
    case 1:
    case 7: return OrderVolume;
    case 2:
    // UsedVolume comes from CalcUsed; without that call the whole order shows as the rest.
    case 6: return OrderVolume - UsedVolume;
    default: return 0;
    }
}

void TLimit::CalcUsed(db::Transaction &tr, const QDateTime &date)
{
    static const QString kDaily = QStringLiteral(
        R"(select sum("Volume") as volume from "CardTransaction" )"
        R"(where "CardId" = :cardId and "FuelId" = :fuelId and cast("Date" as date) = cast(:date as Date))");
    static const QString kMonthly = QStringLiteral(
        R"(select sum("Volume") as volume from "CardTransaction" )"
        R"(where "CardId" = :cardId and "FuelId" = :fuelId )"
        R"(and cast("Date" as date) >= cast(:dateFrom as Date) and cast("Date" as date) < cast(:dateTo as Date))");
    if (LimitTypeId != 2 && LimitTypeId != 6) return;
    db::Query &q = tr.cached(LimitTypeId == 2 ? kDaily : kMonthly);
    if (LimitTypeId == 2) {
        q.setParam("date", date);
    } else {
        // Capping at 28 keeps AddMonths from meeting a day the next month lacks: a FromDate on the
        // 31st and a Date of 2024-03-30 sum from 2024-03-28 up to, but not including, 2024-04-28.
        const int startDay = std::min(FromDate.date().day(), 28);
        const QDate from(date.date().year(), date.date().month(), startDay);
        q.setParam("dateFrom", from);
        q.setParam("dateTo", AddMonths(1, from));
    }
    q.setParam("cardId", Card->Id);
    q.setParam("fuelId", FuelId);
    q.exec();
    UsedVolume = q.record().asDouble("volume");  // NULL sum: 0
    q.close();
}

void TLimit::AddVolume(db::Transaction &tr, double volume)
{
    // Only an order (kind 1) is charged; every other kind sends 0, so the update still runs and
    // turns a NULL "OrderVolume" into 0 through coalesce.
    const double charge = LimitTypeId == 1 ? volume : 0.0;
    OrderVolume -= charge;
    // Charged against the stored volume, not written back as read: another
    // workstation may have charged the same limit since this card was loaded.
    db::Query &q = tr.cached(QStringLiteral(
        R"(update "CardLimits" set "OrderVolume" = coalesce("OrderVolume", 0) - :charge where "LimitId" = :id)"));
    q.setParam("charge", charge);
    q.setParam("id", LimitId);
    q.exec();
}

TCard::TCard(const db::DataSet &ds, const QDateTime &date) : TCard(ds.record(), ds.readTransaction(), date) {}

TCard::TCard(const db::Query &query, const QDateTime &date) : TCard(query.record(), query.transaction(), date) {}

TCard::TCard(const db::Record &row, db::Transaction &tr, const QDateTime &date)
{
    Id = row.asInteger("Id");
    CardNo = row.asString("CardNo");
    Owner = row.asString("Owner");
    Enabled = row.asBoolean("Enabled");
    Pin = row.asString("Pin");
    // Only the low byte of "Type" is kept.
    CardType = uint8_t(row.asInteger("Type") & 0xFF);
    Expire = dateOrDayZero(row, "Expire");
    // "Expire" is a date: the card is disabled from the first instant of
    // that day, and a card without one is always disabled.
    if (CardClockNow() > Expire) Enabled = false;

    db::Query &limits = tr.cached(QStringLiteral(R"(select * from "CardLimits" where "CardId" = :cardId)"));
    limits.setParam("cardId", Id);
    limits.open();
    while (limits.next()) {
        const db::Record &r = limits.record();
        auto limit = std::make_unique<TLimit>();
        limit->Card = this;
        limit->LimitId = r.asInteger("LimitId");
        limit->LimitTypeId = r.asInteger("LimitTypeId");
        limit->FromDate = dateOrDayZero(r, "FromDate");
        limit->ToDate = dateOrDayZero(r, "ToDate");
        limit->FuelId = r.asInteger("FuelId");
        limit->OrderVolume = r.asDouble("OrderVolume");
        Limits.push_back(std::move(limit));
    }
    limits.close();
    // The used volumes are summed once the limits' cursor is closed.
    for (auto &limit : Limits) limit->CalcUsed(tr, date);

    db::Query &terms =
        tr.cached(QStringLiteral(R"(select "TerminalId"  from "CardTerminals" where "CardId" = :cardId)"));
    terms.setParam("cardId", Id);
    terms.open();
    while (terms.next()) Terminals.push_back(terms.record().asInteger("TerminalId"));
    terms.close();
}

TCard::~TCard() = default;

bool TCard::AllowsTerminal(int terminalId) const { return Enabled && Terminals.contains(terminalId); }

double TCard::GetRest(int fuelId) const
{
    if (!Enabled) return 0;
    // -1 marks that no limit of this fuel has been seen yet, which the return turns into 0.
    double result = -1;
    for (const auto &limit : Limits) {
        if (limit->FuelId != fuelId) continue;
        const double r = limit->Rest();
        if (result == -1) result = r;
        if (r < result) result = r;
        // One exhausted limit blocks the fuel whatever the others allow: rests of 50 and 0.005
        // give 0, and the loop stops there; rests of 50 and 20 give 20.
        if (r <= kExhausted) {
            result = 0;
            break;
        }
    }
    return result == -1 ? 0 : result;
}

void TCard::AddVolume(db::Transaction &tr, int fuelId, double volume)
{
    // Each limit of the fuel writes its own update, so a fuel with two limits sends two.
    for (auto &limit : Limits)
        if (limit->FuelId == fuelId) limit->AddVolume(tr, volume);
}
