#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace grid {

// Separators the formats use: the system's by default.
struct FormatSettings {
    QChar decimalSeparator = QLatin1Char('.');
    QChar thousandSeparator = QLatin1Char(',');
    QChar dateSeparator = QLatin1Char('.');
    QChar timeSeparator = QLatin1Char(':');

    // From the default locale (QLocale(): the system's unless the program
    // set another); what formatValue() uses unless given others.
    static FormatSettings system();
    // Replaces what system() returns for the rest of the run (tests).
    static void setCurrent(const FormatSettings &settings);
    static const FormatSettings &current();
};

// Number display formats in the form the program's layouts write them:
// up to three sections "positive;negative;zero"; "0" a digit always shown,
// "#" a digit shown when significant, "." the place of the decimal separator,
// "," anywhere before it: thousands separated; any other character (and
// text in quotes) shown as it stands. A negative value in a format with a
// negative section shows without its minus sign (the section writes one
// when it wants); a zero section "#" shows an empty text. Rounding is half
// away from zero.
//   formatFloat(",0.00", 1234.5)       -> "1,234.50"
//   formatFloat("0.;0.;#", 0)          -> ""
//   formatFloat("Записей:  0", 12)     -> "Записей:  12"
QString formatFloat(const QString &format, double value, const FormatSettings &settings = FormatSettings::current());

// Date-time patterns as the layouts write them: d dd ddd dddd, m mm (month,
// or minutes after h/hh or before s/ss), mmm mmmm, yy yyyy, h hh, n nn
// (minutes), s ss, z zzz, am/pm; "/" the date separator, ":" the time
// separator; quoted text as it stands. Letters in either case.
//   formatDateTime("dd.mm.yy hh:mm", QDateTime({2024, 3, 5}, {7, 9})) -> "05.03.24 07:09"
QString formatDateTime(const QString &format, const QDateTime &value,
                       const FormatSettings &settings = FormatSettings::current());

// A field value as a grid cell shows it: numbers through formatFloat,
// dates and times through formatDateTime, with an empty format the value's
// plain text (dates "dd.MM.yyyy", moments "dd.MM.yyyy hh:mm:ss"); NULL
// gives an empty text.
QString formatValue(const QVariant &value, const QString &format,
                    const FormatSettings &settings = FormatSettings::current());

// A number with thousands separators and `digits` decimals (",0.00" for 2).
QString formatNumber(double value, int digits, const FormatSettings &settings = FormatSettings::current());

}  // namespace grid
