/*
 * Interprets the bracket syntax of template texts and band conditions and turns values into
 * display text. parseReference reads one bracket body as a name, SUM(name) or COUNT(); references
 * and allReferences collect these without evaluating them. expandText and conditionHolds evaluate
 * through the caller's ResolveFn and render values with formatValue, which numberFormat and
 * groupedNumber serve for the n and f formats. The functions work from their arguments alone and
 * keep no state between calls.
 */
#include "platform/report/textexpr.h"

#include "platform/base/exception.h"
#include "platform/report/template.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace report {

// A body is a call only when a name precedes '(' and the body ends with ')': "sum( Amount )" gives
// Sum over Amount, "COUNT()" gives Count with an empty name, and any other function, such as
// "Org(x)", stays a plain name as written.
Reference parseReference(const QString &inner)
{
    const QString s = inner.trimmed();
    Reference r;
    const int open = s.indexOf(u'(');
    if (open > 0 && s.endsWith(u')')) {
        const QString fn = s.left(open).trimmed().toUpper();
        const QString arg = s.mid(open + 1, s.size() - open - 2).trimmed();
        if (fn == u"SUM") {
            r.kind = Reference::Kind::Sum;
            r.name = arg;
            return r;
        }
        if (fn == u"COUNT") {
            r.kind = Reference::Kind::Count;
            return r;
        }
    }
    r.name = s;
    return r;
}

// Brackets do not nest: each '[' pairs with the next ']', so "[a [b]" yields one reference "a [b";
// an unmatched '[' ends the scan.
QList<Reference> references(const QString &text)
{
    QList<Reference> out;
    int from = 0;
    while (true) {
        const int open = text.indexOf(u'[', from);
        if (open < 0) break;
        const int close = text.indexOf(u']', open + 1);
        if (close < 0) break;
        out << parseReference(text.mid(open + 1, close - open - 1));
        from = close + 1;
    }
    return out;
}

namespace {

void bandReferences(const Band &band, QList<Reference> &out)
{
    out += references(band.condition);
    for (const TextObject &o : band.objects) out += references(o.text);
}

}  // namespace

// Visits every band slot whatever its has flag, plus each group's expression; an unset band is a
// default Band with no condition and no objects, so it adds nothing.
QList<Reference> allReferences(const ReportTemplate &t)
{
    QList<Reference> out;
    for (const Band *b : {&t.title, &t.pageHeader, &t.summary, &t.pageFooter}) bandReferences(*b, out);
    for (const DataBlock &block : t.blocks) {
        for (const Band *b : {&block.header, &block.data, &block.footer}) bandReferences(*b, out);
        for (const Group &g : block.groups) {
            bandReferences(g.header, out);
            bandReferences(g.footer, out);
            out += references(g.expression);
        }
    }
    return out;
}

// Copies the text between references unchanged and replaces each reference with its resolved value
// in the one given format. single gets the raw value only when the text is exactly one reference
// with nothing but whitespace around it: " [Total] " gives the value, "Sum: [Total]" or "[a][b]"
// an invalid QVariant.
QString expandText(const QString &text, const QString &format, const ResolveFn &resolve, QVariant *single)
{
    QString out;
    int from = 0;
    int count = 0;
    QVariant last;
    bool onlyReference = true;
    while (true) {
        const int open = text.indexOf(u'[', from);
        const int close = open < 0 ? -1 : text.indexOf(u']', open + 1);
        // With no '[' or no ']' after it, the rest is literal text, an unmatched '[' included.
        if (close < 0) {
            const QString rest = text.mid(from);
            if (!rest.trimmed().isEmpty()) onlyReference = false;
            out += rest;
            break;
        }
        const QString before = text.mid(from, open - from);
        if (!before.trimmed().isEmpty()) onlyReference = false;
        out += before;
        last = resolve(parseReference(text.mid(open + 1, close - open - 1)));
        ++count;
        out += formatValue(last, format);
        from = close + 1;
    }
    if (single) *single = (count == 1 && onlyReference) ? last : QVariant();
    return out;
}

namespace {

// Uses the Russian locale, whose decimal separator is a comma, e.g. 1234567.5 with 2 decimals and
// grouping gives "1 234 567,50".
QString groupedNumber(double v, int decimals, bool grouped)
{
    QLocale locale(QLocale::Russian);
    if (!grouped) locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString s = locale.toString(v, 'f', decimals);
    // An ordinary blank between thousands: it copies and searches as typed.
    s.replace(QChar(0x00A0), u' ');
    // Locale data may use a narrow no-break space instead, so both kinds are replaced.
    s.replace(QChar(0x202F), u' ');
    return s;
}

}  // namespace

// The letter picks grouping (n) or none (f), the digits the decimals, and a trailing z blanks
// zero: "n0z" is grouped with 0 decimals and blank zero; "f" with no digits falls back to 2
// decimals. A format starting with neither letter returns a default NumberFormat.
NumberFormat numberFormat(const QString &format)
{
    NumberFormat f;
    if (!format.startsWith(u'n') && !format.startsWith(u'f')) return f;
    f.grouped = format.startsWith(u'n');
    QString digits = format.mid(1);
    if (digits.endsWith(u'z')) {
        f.blankZero = true;
        digits.chop(1);
    }
    bool ok = false;
    const int decimals = digits.toInt(&ok);
    f.decimals = ok ? decimals : 2;
    return f;
}

QString formatValue(const QVariant &value, const QString &format)
{
    // Null and invalid values show as empty whatever the format.
    if (!value.isValid() || value.isNull()) return {};
    const int type = value.metaType().id();
    // A d: pattern applies only to date and datetime values; any other type falls through as if no
    // format were given.
    if (format.startsWith(u"d:")) {
        const QString pattern = format.mid(2);
        if (type == QMetaType::QDate) return value.toDate().toString(pattern);
        if (type == QMetaType::QDateTime) return value.toDateTime().toString(pattern);
    }
    const bool numeric = type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int ||
                         type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong ||
                         type == QMetaType::Short;
    // The n and f formats apply only to these types; a numeric string from a text field skips them
    // and shows as typed.
    if (numeric && (format.startsWith(u'n') || format.startsWith(u'f'))) {
        const NumberFormat f = numberFormat(format);
        // A zero shown as nothing, as the grids show it: the cell reads as
        // "none" rather than as a figure someone entered.
        if (f.blankZero && std::abs(value.toDouble()) < 0.5 * std::pow(10.0, -f.decimals)) return {};
        return groupedNumber(value.toDouble(), f.decimals, f.grouped);
    }
    if (type == QMetaType::Double || type == QMetaType::Float) {
        // Unformatted floating values use up to 15 significant digits and a comma, e.g. 0.1 gives
        // "0,1".
        QString s = QString::number(value.toDouble(), 'g', 15);
        s.replace(u'.', u',');
        return s;
    }
    if (type == QMetaType::QDate) return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    if (type == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        // A datetime at exactly midnight shows as a date alone.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    }
    // Booleans show as the Russian words for yes and no.
    if (type == QMetaType::Bool) return value.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
    return value.toString();
}

// Accepts one bracketed reference, optionally followed by a single comparison with a literal;
// there is no and or or.
bool conditionHolds(const QString &condition, const ResolveFn &resolve)
{
    const QString c = condition.trimmed();
    if (c.isEmpty()) return true;
    if (!c.startsWith(u'['))
        throw Exception(QStringLiteral("Условие полосы \"%1\" должно начинаться со ссылки [имя]").arg(c));
    const int close = c.indexOf(u']');
    if (close < 0) throw Exception(QStringLiteral("Условие полосы \"%1\": нет закрывающей скобки").arg(c));
    const QVariant left = resolve(parseReference(c.mid(1, close - 1)));
    const QString rest = c.mid(close + 1).trimmed();
    // A bare reference holds when its unformatted text is neither empty nor "0": a null value or 0
    // hides the band, "A" or 5 shows it.
    if (rest.isEmpty()) {
        const QString s = formatValue(left, {});
        return !s.isEmpty() && s != u"0";
    }
    // Two-character operators come first, so "<=" is not taken as "<" followed by "=".
    static const QString ops[] = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                  QStringLiteral("="),  QStringLiteral("<"),  QStringLiteral(">")};
    for (const QString &op : ops) {
        if (!rest.startsWith(op)) continue;
        QString literal = rest.mid(op.size()).trimmed();
        int cmp = 0;
        bool isNumber = false;
        const double rightNumber = literal.toDouble(&isNumber);
        bool leftIsNumber = false;
        const double leftNumber = left.toString().toDouble(&leftIsNumber);
        // Compares as numbers only when both sides parse as numbers with a dot: [group] = 1
        // compares 1 with 1, while a quoted '1' does not parse and compares as text.
        if (isNumber && leftIsNumber) {
            cmp = leftNumber < rightNumber ? -1 : leftNumber > rightNumber ? 1 : 0;
        } else {
            // Strips one pair of apostrophes and turns doubled ones into one, so 'it''s' compares
            // as it's and '' as the empty string.
            if (literal.size() >= 2 && literal.startsWith(u'\'') && literal.endsWith(u'\''))
                literal = literal.mid(1, literal.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
            // The text comparison is case-sensitive and uses the value as formatValue shows it
            // with no format, so a date compares in its dd.MM.yyyy form.
            cmp = QString::compare(formatValue(left, {}), literal);
        }
        if (op == u"=") return cmp == 0;
        if (op == u"<>") return cmp != 0;
        if (op == u"<") return cmp < 0;
        if (op == u">") return cmp > 0;
        if (op == u"<=") return cmp <= 0;
        return cmp >= 0;
    }
    // Reached only when the text after the reference starts with none of the six operators.
    throw Exception(QStringLiteral("Условие полосы \"%1\": неизвестная операция").arg(c));
}

}  // namespace report
