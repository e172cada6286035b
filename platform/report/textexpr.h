#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace report {

// References inside a text object: [name] is a field or variable,
// [ds.name] a field of a named data set, [SUM(field)] and [COUNT()] totals
// over the band's scope, [Page] and [TotalPages] the page numbers.
struct Reference {
    enum class Kind { Name, Sum, Count };
    Kind kind = Kind::Name;
    QString name;  // the field or variable; for Sum the summed field
};

Reference parseReference(const QString &inner);
// Every reference of a text, in order.
QList<Reference> references(const QString &text);

struct ReportTemplate;
// Every reference in a template's bands (texts and conditions) and group
// expressions.
QList<Reference> allReferences(const ReportTemplate &t);

using ResolveFn = std::function<QVariant(const Reference &)>;

// Replaces every reference by its value shown with `format`. When the
// text is one reference and nothing else, `single` receives its value.
QString expandText(const QString &text, const QString &format, const ResolveFn &resolve, QVariant *single = nullptr);

// A value as the report shows it: "n2" grouped, 2 decimals; "f3" 3
// decimals; a "z" after either ("n2z") shows a zero as nothing;
// "d:dd.MM.yyyy" a date pattern; "" numbers as they are, dates as
// dd.MM.yyyy (hh:mm when there is a time of day).
QString formatValue(const QVariant &value, const QString &format);

// What a number format ("n2", "f3", "n2z") asks for.
struct NumberFormat {
    bool grouped = false;
    int decimals = 2;
    bool blankZero = false;
};
NumberFormat numberFormat(const QString &format);

// A band's condition: "[name]" (shown when not empty and not 0) or
// "[name] op literal" with op one of = <> < > <= >= and the literal a
// number or text in apostrophes. An empty condition always holds.
bool conditionHolds(const QString &condition, const ResolveFn &resolve);

}  // namespace report
