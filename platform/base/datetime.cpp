/*
 * Converts between QDateTime and two numeric clocks: a day count from 1899-12-30, and wall-clock
 * seconds read as if they were UTC. Both conversions first turn the moment into local wall time,
 * and the times they return carry no zone. format also renders moments with the program's own
 * patterns. It scans the pattern once, taking each run of one letter, in either case, as one
 * field.
 */
#include "datetime.h"

#include <QTimeZone>

#include <cmath>

namespace datetime {
namespace {

const QDate kDayZero(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

}  // namespace

double toDayCount(const QDateTime &moment)
{
    const QDateTime local = moment.toLocalTime();
    const double days = kDayZero.daysTo(local.date());
    const double fraction = local.time().msecsSinceStartOfDay() / double(kMsPerDay);
    // Before day 0 the whole part counts backwards while the fraction still
    // counts forwards: -1.25 is 1899-12-29 06:00.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime fromDayCount(double days)
{
    // trunc rounds toward zero. For -1.25 that gives whole -1 and fraction 0.25, which undoes
    // toDayCount's backward day with its forward fraction.
    double whole = std::trunc(days);
    double fraction = std::fabs(days - whole);
    qint64 ms = std::llround(fraction * kMsPerDay);
    // Example: 0.9999999999 times 86400000 rounds to 86400000 ms. That becomes 00:00 of the next
    // day, one further from day 0.
    if (ms >= kMsPerDay) {  // rounding reached the next day
        ms -= kMsPerDay;
        whole += days >= 0 ? 1 : -1;
    }
    const QDate date = kDayZero.addDays(static_cast<qint64>(whole));
    // The QDateTime is built from a date and time alone, so it is local wall time.
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

qint64 toLocalUnixSeconds(const QDateTime &moment)
{
    const QDateTime local = moment.toLocalTime();
    // Reading the local fields as UTC drops the zone offset: a wall time of 03:00 on the epoch day
    // gives 10800 in any zone.
    return QDateTime(local.date(), local.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

QDateTime fromLocalUnixSeconds(qint64 seconds)
{
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    // This is the inverse: the UTC fields are taken back as local wall time.
    return QDateTime(utc.date(), utc.time());
}

QString format(const QString &pattern, const QDateTime &moment)
{
    static const char *const kShortDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const QDate date = moment.date();
    const QTime time = moment.time();
    QString out;
    bool lastWasHour = false;
    qsizetype i = 0;
    const qsizetype n = pattern.size();
    auto run = [&](QChar c) {
        qsizetype len = 0;
        while (i + len < n && pattern[i + len].toLower() == c) ++len;
        return len;
    };
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    while (i < n) {
        const QChar c = pattern[i];
        const QChar lc = c.toLower();
        // A quote with no closing mate takes the rest of the pattern as literal text.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        qsizetype len = 0;
        if (lc == QLatin1Char('y')) {
            len = run(lc);
            // One or two y's give the year mod 100 in two digits; three or more give the year
            // padded to four.
            out += len <= 2 ? two(date.year() % 100) : QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
            lastWasHour = false;
        } else if (lc == QLatin1Char('m')) {
            len = run(lc);
            // lastWasHour survives literals and the n, s and z fields, so the m's in "hh:mm" are
            // minutes; only y, m and d clear it. A run of three or more m's after an hour is still
            // a month name.
            if (lastWasHour && len <= 2) {
                out += len == 1 ? QString::number(time.minute()) : two(time.minute());
            } else if (len == 1) {
                out += QString::number(date.month());
            } else if (len == 2) {
                out += two(date.month());
            } else {
                // mmm gives the short month name and four or more m's the long one, both from the
                // C locale.
                out += QLocale::c().monthName(date.month(), len == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            }
            lastWasHour = false;
        } else if (lc == QLatin1Char('d')) {
            len = run(lc);
            if (len == 1)
                out += QString::number(date.day());
            else if (len == 2)
                out += two(date.day());
            else if (len == 3)
                out += QLatin1String(kShortDays[date.dayOfWeek() - 1]);
            else
                out += QLocale::c().dayName(date.dayOfWeek(), QLocale::LongFormat);
            lastWasHour = false;
        } else if (lc == QLatin1Char('h')) {
            len = run(lc);
            out += len == 1 ? QString::number(time.hour()) : two(time.hour());
            lastWasHour = true;
        } else if (lc == QLatin1Char('n')) {
            len = run(lc);
            out += len == 1 ? QString::number(time.minute()) : two(time.minute());
        } else if (lc == QLatin1Char('s')) {
            len = run(lc);
            out += len == 1 ? QString::number(time.second()) : two(time.second());
        } else if (lc == QLatin1Char('z')) {
            len = run(lc);
            // z and zz give the milliseconds unpadded; three or more z's pad them to three digits.
            out += len >= 3 ? QString::number(time.msec()).rightJustified(3, QLatin1Char('0'))
                            : QString::number(time.msec());
        } else {
            // Any other character is copied as it stands, one at a time.
            out += c;
            len = 1;
        }
        i += len;
    }
    return out;
}

}  // namespace datetime
