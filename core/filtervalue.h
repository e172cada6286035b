#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// What the operator chose in a filter dialog, kept as a value: the page
// builds its row and footer selects from it, the filter line is drawn from
// it, and two choices compare equal when they select the same rows.

enum class TFilterOp {
    Like,       // Values[0]: the text as typed; matches upper(field) like upper(text)
    Equals,     // Values[0]: a list entry's key (a number) or its text
    Period,     // Values[0], Values[1]: first and last instant; a null end is open
    DayPeriod,  // Values[0], Values[1]: first and last day, whole days; a null end is open
};

struct TFilterCondition {
    QString Field;  // the page's field key, mapped to SQL by the page
    TFilterOp Op = TFilterOp::Like;
    QVariantList Values;
    QString Caption;  // "Номер карты"
    QString Shown;    // how the value reads when not the value itself: a list entry's name
    bool operator==(const TFilterCondition &) const = default;
};

class TFilterValue {
public:
    // Each builder adds nothing for an empty choice and says whether it added.
    // Text is kept as typed; blank text is no condition.
    bool AddLike(const QString &field, const QString &text, const QString &caption, const QString &shown = {});
    bool AddEquals(const QString &field, const QVariant &value, const QString &caption, const QString &shown);
    // Neither end in use: nothing. An end not in use is open.
    bool AddPeriod(const QString &field, const std::optional<QDateTime> &from, const std::optional<QDateTime> &to,
                   const QString &caption);
    bool AddDayPeriod(const QString &field, const std::optional<QDate> &from, const std::optional<QDate> &to,
                      const QString &caption);

    const QList<TFilterCondition> &Conditions() const { return conditions_; }
    bool IsEmpty() const { return conditions_.isEmpty(); }
    // The condition on Field, if there is one.
    const TFilterCondition *Find(const QString &field) const;
    // Whether every condition is on one of Fields.
    bool OnlyOn(const QStringList &fields) const;

    bool operator==(const TFilterValue &) const = default;

private:
    QList<TFilterCondition> conditions_;
};

// The value a condition shows in the filter line: the text as typed, the
// list entry's name, or the period's ends ("с 01.02.26 00:00 по ...", dates
// alone for a period of whole days). Words pass through Translate.
QString ShownValue(const TFilterCondition &condition);
// The filter line: "Caption: value" in bold captions, every value
// HTML-escaped; "Фильтр не установлен" for an empty filter.
QString FilterLineHtml(const TFilterValue &filter);
// The same as plain text, conditions joined by "; ", for exported files.
QString FilterLineText(const TFilterValue &filter);

// Where a page's field key stands in one of its selects: the macro (@wh
// unless told) that takes the condition and the SQL expression the program
// writes for the field. A Condition, when given, is written instead of a
// comparison, with "?" standing for the bound value (for an equality that
// is no plain comparison, such as a card's limit on a terminal). Most
// entries give the expression alone ({expr}), so Condition has a default.
struct TFilterField {
    QString Expr;
    QString Condition = {};
    QString Macro = QStringLiteral("wh");
};
using TFilterMapping = QHash<QString, TFilterField>;
