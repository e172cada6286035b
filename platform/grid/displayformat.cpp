/*
 * Turns field values into display text with number and date-time patterns, using the separators in
 * a FormatSettings. formatValue picks a path by the value's type. Numbers go to formatFloat, which
 * splits the format into sections, parses the chosen section into a NumberPattern and writes the
 * rounded digits through applyPattern. Dates and times go to formatDateTime, which cuts the
 * pattern into letter runs and literals and writes each one in turn. FormatSettings::current()
 * returns the settings given to setCurrent() when there are any; otherwise it returns separators
 * read from the default locale, read again whenever that locale changes.
 */
#include "platform/grid/displayformat.h"

#include "platform/db/record.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace grid {

namespace {

// Holds what setCurrent() stored, kept in a function-local static so it exists on first use. While
// it is empty, current() follows the locale.
std::optional<FormatSettings> & override()
{
    static std::optional<FormatSettings> settings;
    return settings;
}

bool isQuote(QChar c) { return c == u'\'' || c == u'"'; }

// The sections of a number format, split at ";" outside quoted text.
QStringList sections(const QString &format)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (isQuote(c)) {
            quote = c;
        } else if (c == u';') {
            out << cur;
            cur.clear();
            // Only the ';' is dropped; quote characters stay in the section for parse(), so a ';'
            // inside quotes stays part of its section. "0.;0.;#" gives "0.", "0." and "#".
            continue;
        }
        cur += c;
    }
    // The last section is added even when empty: "0;" gives two sections, and formatFloat treats
    // the empty second one as absent.
    out << cur;
    return out;
}

// One section taken apart: literal text before and after the digit
// placeholders, and what the placeholders ask for.
struct NumberPattern {
    QString prefix, suffix;
    int minInt = 0;  // '0's before the decimal point
    int minDec = 0;  // '0's after it
    int maxDec = 0;  // '0's and '#'s after it
    bool thousands = false;
    bool hasDigits = false;
};

// ",0.00" parses to thousands true, minInt 1, minDec 2, maxDec 2 and no text; "Записей:  0" gives
// that text as prefix and minInt 1.
NumberPattern parse(const QString &section)
{
    NumberPattern p;
    bool afterPoint = false;
    // Literal text goes to the prefix until the first placeholder or point; after that it goes to
    // the suffix.
    QString *text = &p.prefix;
    QChar quote;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                *text += c;
            continue;
        }
        if (isQuote(c)) {
            quote = c;
        } else if (c == u'0' || c == u'#') {
            p.hasDigits = true;
            text = &p.suffix;
            // Each placeholder clears the suffix, so only text after the last placeholder is
            // shown; the space in "0 0" is lost.
            p.suffix.clear();  // text between placeholders is not kept
            if (afterPoint) {
                ++p.maxDec;
                // minDec is the place of the last '0' after the point: ".#0" gives maxDec 2 and
                // minDec 2, so both places always show.
                if (c == u'0') p.minDec = p.maxDec;
            } else if (c == u'0') {
                ++p.minInt;
            }
        } else if (c == u'.' && !afterPoint) {
            afterPoint = true;
            p.hasDigits = true;
            text = &p.suffix;
        } else if (c == u',' && !afterPoint) {
            p.thousands = true;
        } else {
            *text += c;
        }
    }
    return p;
}

// The absolute value rounded to `decimals` places, half away from zero, as
// integer digits and decimal digits.
void splitRounded(double value, int decimals, QString &intDigits, QString &decDigits)
{
    // The value's sign is dropped here; callers add a minus or choose a section. For example, 0.05
    // at 2 places scales to 5, is padded to "005", and gives integer "0" and decimals "05".
    const double scale = std::pow(10.0, decimals);
    const double scaled = std::round(std::abs(value) * scale);
    QString all = QString::number(scaled, 'f', 0);
    // The padding leaves at least one integer digit, so left() and right() never overlap.
    if (all.size() <= decimals) all = QString(decimals - all.size() + 1, u'0') + all;
    intDigits = all.left(all.size() - decimals);
    decDigits = all.right(decimals);
    // A lone "0" is cleared so that minInt alone decides whether a leading zero shows: "#.00" with
    // 0.5 gives ".50".
    if (intDigits == QLatin1String("0")) intDigits.clear();
}

// Rounds exactly as splitRounded does, so a value that would print as zero picks the zero section.
bool roundsToZero(double value, int decimals) { return std::round(std::abs(value) * std::pow(10.0, decimals)) == 0; }

QString applyPattern(const NumberPattern &p, double value, const FormatSettings &s)
{
    // A section without placeholders is plain text and shows as it stands, whatever the value.
    if (!p.hasDigits) return p.prefix;
    QString intDigits, decDigits;
    splitRounded(value, p.maxDec, intDigits, decDigits);
    while (decDigits.size() > p.minDec && decDigits.endsWith(u'0')) decDigits.chop(1);
    if (intDigits.size() < p.minInt) intDigits = QString(p.minInt - intDigits.size(), u'0') + intDigits;
    if (p.thousands) {
        // Inserting from the right keeps the earlier positions valid: "1234567" becomes
        // "1234,567", then "1,234,567".
        for (qsizetype at = intDigits.size() - 3; at > 0; at -= 3) intDigits.insert(at, s.thousandSeparator);
    }
    QString out = p.prefix + intDigits;
    if (!decDigits.isEmpty()) out += s.decimalSeparator + decDigits;
    return out + p.suffix;
}

// Where each pattern letter run ends and what it is.
struct Token {
    QString letters;  // lower case: "dd", "mm", "yyyy", "hh", "nn", ...
    QString literal;  // for text
};

QVector<Token> tokenize(const QString &format, const FormatSettings &s)
{
    QVector<Token> tokens;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (isQuote(c)) {
            // An unclosed quote takes the rest of the format as literal text.
            const qsizetype end = format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            tokens.push_back({{}, format.mid(i + 1, stop - i - 1)});
            i = stop + 1;
            continue;
        }
        // "am/pm" is tested before the letter runs so that its 'm' is not read as a month.
        if (format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            tokens.push_back({QStringLiteral("am/pm"), {}});
            i += 5;
            continue;
        }
        const QChar lower = c.toLower();
        if (QStringLiteral("dmyhnsz").contains(lower)) {
            qsizetype j = i;
            while (j < format.size() && format[j].toLower() == lower) ++j;
            tokens.push_back({format.mid(i, j - i).toLower(), {}});
            i = j;
            continue;
        }
        // '/' and ':' become the settings' date and time separators; any other character is kept
        // as it is.
        if (c == u'/')
            tokens.push_back({{}, QString(s.dateSeparator)});
        else if (c == u':')
            tokens.push_back({{}, QString(s.timeSeparator)});
        else
            tokens.push_back({{}, QString(c)});
        ++i;
    }
    // "m" right after an hour (literals between) stands for minutes.
    bool afterHour = false;
    for (Token &t : tokens) {
        if (t.letters.isEmpty()) continue;
        // Literals do not reset afterHour, so in "hh:mm" the "mm" becomes "nn". Any other letter
        // token ends the hour context, and "mmm" always stays a month name.
        if (t.letters.startsWith(u'm') && afterHour && t.letters.size() <= 2) t.letters.replace(u'm', u'n');
        afterHour = t.letters.startsWith(u'h');
    }
    return tokens;
}

QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

bool hasAmPm(const QVector<Token> &tokens)
{
    for (const Token &t : tokens)
        if (t.letters == QLatin1String("am/pm")) return true;
    return false;
}

}  // namespace

FormatSettings FormatSettings::system()
{
    // The default locale: the system's unless the program put its
    // interface language in force.
    const QLocale locale;
    FormatSettings s;
    // Only the first character of each locale separator is used.
    s.decimalSeparator = locale.decimalPoint().at(0);
    s.thousandSeparator = locale.groupSeparator().at(0);
    // The first character in a sample short date that is neither a digit nor a letter becomes the
    // date separator; the time separator keeps its ':' default.
    const QString date = locale.toString(QDate(2001, 2, 3), QLocale::ShortFormat);
    for (const QChar c : date)
        if (!c.isDigit() && !c.isLetter()) {
            s.dateSeparator = c;
            break;
        }
    return s;
}

void FormatSettings::setCurrent(const FormatSettings &settings) { override() = settings; }

const FormatSettings &FormatSettings::current()
{
    if (override()) return *override();
    // Follows a change of the default locale (the interface language is put
    // in force after the first windows exist).
    static QLocale from;
    // The same object is returned on every call, and its contents are replaced when the default
    // locale differs from the one last seen.
    static FormatSettings fromSystem = system();
    if (const QLocale now; now != from) {
        from = now;
        fromSystem = system();
    }
    return fromSystem;
}

QString formatFloat(const QString &format, double value, const FormatSettings &settings)
{
    // With no format, the number shows with up to 15 significant digits and the settings' decimal
    // separator.
    if (format.isEmpty()) return QString::number(value, 'g', 15).replace(u'.', settings.decimalSeparator);
    const QStringList parts = sections(format);
    const NumberPattern positive = parse(parts[0]);
    // The zero test uses the positive section's decimals: -0.004 with "0.00" counts as zero and
    // shows "0.00" with no minus sign.
    const bool zero = roundsToZero(value, positive.maxDec);
    if (zero && parts.size() >= 3 && !parts[2].isEmpty()) return applyPattern(parse(parts[2]), 0.0, settings);
    if (value < 0 && !zero) {
        // The negative section gets the value, but applyPattern writes only its absolute digits;
        // any minus must come from the section's text.
        if (parts.size() >= 2 && !parts[1].isEmpty()) return applyPattern(parse(parts[1]), value, settings);
        // A minus prepended before the prefix: "-" plus "$0" gives "-$5".
        return u'-' + applyPattern(positive, value, settings);
    }
    return applyPattern(positive, value, settings);
}

QString formatDateTime(const QString &format, const QDateTime &value, const FormatSettings &settings)
{
    if (!value.isValid()) return {};
    const QVector<Token> tokens = tokenize(format, settings);
    const bool twelveHours = hasAmPm(tokens);
    const QDate d = value.date();
    const QTime t = value.time();
    const QLocale locale;
    QString out;
    for (const Token &tok : tokens) {
        const QString &l = tok.letters;
        if (l.isEmpty()) {
            out += tok.literal;
        } else if (l.startsWith(u'd')) {
            if (l.size() == 1)
                out += QString::number(d.day());
            else if (l.size() == 2)
                out += twoDigits(d.day());
            else
                out += locale.dayName(d.dayOfWeek(), l.size() == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (l.startsWith(u'm')) {
            if (l.size() == 1)
                out += QString::number(d.month());
            else if (l.size() == 2)
                out += twoDigits(d.month());
            else
                out +=
                    locale.standaloneMonthName(d.month(), l.size() == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (l.startsWith(u'y')) {
            // "yy" writes the year mod 100 as two digits (2024 gives "24"); three or more letters
            // write the full year.
            out += l.size() <= 2 ? twoDigits(d.year() % 100) : QString::number(d.year());
        } else if (l.startsWith(u'h')) {
            int h = t.hour();
            // When am/pm is present, hour 0 shows as 12 and hour 13 as 1.
            if (twelveHours) h = h % 12 == 0 ? 12 : h % 12;
            out += l.size() == 1 ? QString::number(h) : twoDigits(h);
        } else if (l.startsWith(u'n')) {
            out += l.size() == 1 ? QString::number(t.minute()) : twoDigits(t.minute());
        } else if (l.startsWith(u's')) {
            out += l.size() == 1 ? QString::number(t.second()) : twoDigits(t.second());
        } else if (l.startsWith(u'z')) {
            out +=
                l.size() == 1 ? QString::number(t.msec()) : QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
        } else if (l == QLatin1String("am/pm")) {
            // Always lower case, whatever case the format used.
            out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
        }
    }
    return out;
}

QString formatNumber(double value, int digits, const FormatSettings &settings)
{
    QString format = QStringLiteral(",0");
    // For 2 digits the format becomes ",0.00"; for 0 or fewer it is ",0".
    if (digits > 0) format += u'.' + QString(digits, u'0');
    return formatFloat(format, value, settings);
}

QString formatValue(const QVariant &value, const QString &format, const FormatSettings &settings)
{
    // NULL and invalid values both give an empty text.
    if (value.isNull() || !value.isValid()) return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!format.isEmpty()) return formatDateTime(format, dt, settings);
        // Midnight shows the date alone; '/' in these defaults becomes the settings' date
        // separator.
        return formatDateTime(
            dt.time() == QTime(0, 0) ? QStringLiteral("dd/mm/yyyy") : QStringLiteral("dd/mm/yyyy hh:nn:ss"), dt,
            settings);
    }
    case QMetaType::QDate:
        return formatDateTime(format.isEmpty() ? QStringLiteral("dd/mm/yyyy") : format,
                              QDateTime(value.toDate(), QTime(0, 0)), settings);
    case QMetaType::QTime:
        return formatDateTime(format.isEmpty() ? QStringLiteral("hh:nn:ss") : format,
                              QDateTime(QDate(1899, 12, 30), value.toTime()), settings);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
        // With no format, integers show as plain digits without thousands separators.
        if (format.isEmpty()) return value.toString();
        return formatFloat(format, value.toDouble(), settings);
    case QMetaType::Double:
    case QMetaType::Float: return formatFloat(format, value.toDouble(), settings);
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: break;
    }
    // A db::Decimal with no format keeps its own text, with only the separator swapped; with a
    // format it goes through double.
    if (value.canConvert<db::Decimal>() && value.typeId() == qMetaTypeId<db::Decimal>()) {
        const db::Decimal d = value.value<db::Decimal>();
        if (format.isEmpty()) return d.toString().replace(u'.', settings.decimalSeparator);
        return formatFloat(format, d.toDouble(), settings);
    }
    return value.toString();
}

}  // namespace grid
