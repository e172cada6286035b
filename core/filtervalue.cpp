/*
 * Collects a filter's conditions, one per non-empty choice, and draws the filter line from them.
 * Each Add method appends a TFilterCondition whose Values follow its TFilterOp, and the period
 * builders keep two values, with a typed null QVariant for an open end. ShownValue turns one
 * condition into display text, and FilterLineHtml and FilterLineText join those texts.
 */
#include "core/filtervalue.h"

#include "core/localize.h"

namespace {

const QString kShownMinute = QStringLiteral("dd.MM.yy hh:mm");
const QString kShownDay = QStringLiteral("dd.MM.yyyy");

// Each non-null end adds a space, the translated word and the formatted value, so the result
// starts with a space and is empty when both ends are null; only a start of 1 Feb 2026 with
// kShownDay gives " с 01.02.2026".
QString PeriodShown(const QVariant &from, const QVariant &to, const QString &format)
{
    QString shown;
    auto text = [&](const QVariant &v) {
        return v.typeId() == QMetaType::QDate ? v.toDate().toString(format) : v.toDateTime().toString(format);
    };
    if (!from.isNull()) shown = u' ' + Translate(QStringLiteral("с")) + u' ' + text(from);
    if (!to.isNull()) shown += u' ' + Translate(QStringLiteral("по")) + u' ' + text(to);
    return shown;
}

}  // namespace

bool TFilterValue::AddLike(const QString &field, const QString &text, const QString &caption, const QString &shown)
{
    if (text.trimmed().isEmpty()) return false;
    conditions_ << TFilterCondition{field, TFilterOp::Like, {text}, caption, shown};
    return true;
}

bool TFilterValue::AddEquals(const QString &field, const QVariant &value, const QString &caption, const QString &shown)
{
    if (value.isNull()) return false;
    conditions_ << TFilterCondition{field, TFilterOp::Equals, {value}, caption, shown};
    return true;
}

bool TFilterValue::AddPeriod(const QString &field, const std::optional<QDateTime> &from,
                             const std::optional<QDateTime> &to, const QString &caption)
{
    if (!from && !to) return false;
    // An open end still takes its slot as a null QVariant of the end's type, so Values always has
    // two entries and Values[1] is always the end.
    conditions_ << TFilterCondition{field,
                                    TFilterOp::Period,
                                    {from ? QVariant(*from) : QVariant(QMetaType(QMetaType::QDateTime)),
                                     to ? QVariant(*to) : QVariant(QMetaType(QMetaType::QDateTime))},
                                    caption,
                                    {}};
    return true;
}

bool TFilterValue::AddDayPeriod(const QString &field, const std::optional<QDate> &from, const std::optional<QDate> &to,
                                const QString &caption)
{
    if (!from && !to) return false;
    conditions_ << TFilterCondition{field,
                                    TFilterOp::DayPeriod,
                                    {from ? QVariant(*from) : QVariant(QMetaType(QMetaType::QDate)),
                                     to ? QVariant(*to) : QVariant(QMetaType(QMetaType::QDate))},
                                    caption,
                                    {}};
    return true;
}

// Returns the first condition on the field; the pointer points into conditions_ and is invalidated
// by a later Add.
const TFilterCondition *TFilterValue::Find(const QString &field) const
{
    for (const TFilterCondition &c : conditions_)
        if (c.Field == field) return &c;
    return nullptr;
}

// True for an empty filter.
bool TFilterValue::OnlyOn(const QStringList &fields) const
{
    for (const TFilterCondition &c : conditions_)
        if (!fields.contains(c.Field)) return false;
    return true;
}

QString ShownValue(const TFilterCondition &condition)
{
    switch (condition.Op) {
    case TFilterOp::Like:
    // A missing first value reads as an empty string.
    case TFilterOp::Equals: return condition.Shown.isEmpty() ? condition.Values.value(0).toString() : condition.Shown;
    case TFilterOp::Period: return PeriodShown(condition.Values.value(0), condition.Values.value(1), kShownMinute);
    case TFilterOp::DayPeriod: return PeriodShown(condition.Values.value(0), condition.Values.value(1), kShownDay);
    }
    return {};
}

QString FilterLineHtml(const TFilterValue &filter)
{
    if (filter.IsEmpty()) return QStringLiteral("   <b>Фильтр не установлен</b>");
    QString text = QStringLiteral("  ");
    // Each condition ends with a space, so the line ends with one.
    for (const TFilterCondition &c : filter.Conditions())
        text += QStringLiteral("<b>") + c.Caption.toHtmlEscaped() + QStringLiteral(": </b>") +
                ShownValue(c).toHtmlEscaped() + u' ';
    return text;
}

QString FilterLineText(const TFilterValue &filter)
{
    QStringList parts;
    // An empty filter gives an empty string here, and nothing is escaped.
    for (const TFilterCondition &c : filter.Conditions()) parts << c.Caption + QStringLiteral(": ") + ShownValue(c);
    return parts.join(QStringLiteral("; "));
}
