/*
 * Keeps the program's one report engine as a function-local static, built on first use and shared
 * by every caller. Template variables are stored as quoted string literals so that texts and dates
 * read back unchanged, and the overloads without an engine act on that shared one.
 */
#include "reports/reportUtils.h"

#include "core/globals.h"
#include "platform/base/exception.h"
#include "platform/report/report.h"

namespace {

// Also the first form tried when reading, so a date written by SetReportVarDate reads back
// exactly.
const QString kStoredDateFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");

}  // namespace

report::Report &MainReport()
{
    static report::Report engine;
    return engine;
}

QString GetReportVar(report::Report &report, const QString &Name)
{
    // A value without a leading apostrophe is returned just as the template holds it.
    const QString value = report.variable(Name);
    if (!value.startsWith(u'\'')) return value;
    // The first and the last character are the literal's apostrophes.
    return value.mid(1, std::max<qsizetype>(0, value.size() - 2)).replace(QStringLiteral("''"), QStringLiteral("'"));
}

QDateTime GetReportVarDate(report::Report &report, const QString &Name)
{
    const QString text = GetReportVar(report, Name).trimmed();
    // An empty or unset variable reads as the current moment instead of failing.
    if (text.isEmpty()) return QDateTime::currentDateTime();
    // The stored form is fixed; shorter forms typed into a template by hand
    // are read as well.
    for (const QString &format :
         {kStoredDateFormat, QStringLiteral("dd.MM.yyyy hh:mm"), QStringLiteral("dd.MM.yyyy")}) {
        const QDateTime moment = QDateTime::fromString(text, format);
        if (moment.isValid()) return moment;
    }
    // Text in none of the three forms, such as a date written with slashes, throws.
    throw Exception(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

void SetReportVar(report::Report &report, const QString &Name, const QString &Value)
{
    QString doubled = Value;
    // For example, it's is stored as 'it''s', and GetReportVar turns it back into it's.
    doubled.replace(QStringLiteral("'"), QStringLiteral("''"));
    report.setVariable(Name, u'\'' + doubled + u'\'');
}

void SetReportVarDate(report::Report &report, const QString &Name, const QDateTime &Value)
{
    SetReportVar(report, Name, Value.toString(kStoredDateFormat));
}

QString GetReportVar(const QString &Name) { return GetReportVar(MainReport(), Name); }
QDateTime GetReportVarDate(const QString &Name) { return GetReportVarDate(MainReport(), Name); }
void SetReportVar(const QString &Name, const QString &Value) { SetReportVar(MainReport(), Name, Value); }
void SetReportVarDate(const QString &Name, const QDateTime &Value) { SetReportVarDate(MainReport(), Name, Value); }

void ShowReport(report::Report &report, QWidget *parent)
{
    // The global DesignReport setting decides between opening the designer and showing the
    // preview.
    if (DesignReport)
        report.design(parent);
    else
        report.showPreview(parent);
}
