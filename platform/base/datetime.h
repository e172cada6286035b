#pragma once

#include <QDateTime>
#include <QString>

// Time conversions shared by the database, the terminals and the reports.
namespace datetime {

// Day count: whole days since 1899-12-30 with the time of day as the
// fraction, in local wall-clock time. Negative values count backwards by
// whole days with a positive fraction, as the day-count convention has it.
double toDayCount(const QDateTime &moment);
QDateTime fromDayCount(double days);

// Days between 1899-12-30 and 1970-01-01.
constexpr int kUnixEpochDays = 25569;

// The terminals keep their clock as seconds since 1970-01-01 of the local
// wall clock (no time zone), so the numbers are those of the wall time read
// as if it were UTC.
qint64 toLocalUnixSeconds(const QDateTime &moment);
QDateTime fromLocalUnixSeconds(qint64 seconds);

// Formats with the program's own date patterns: d dd ddd dddd, m mm mmm mmmm
// (minutes when they follow an hour), yy yyyy, h hh, n nn, s ss, z zzz,
// text in quotes or apostrophes kept as it stands.
QString format(const QString &pattern, const QDateTime &moment);

}  // namespace datetime
