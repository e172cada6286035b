#pragma once

#include <QDateTime>
#include <QString>

class QWidget;

namespace report {
class Report;
}

// The program's one report engine, shared by page printing, the report
// dialogs and the sale documents (each binds its data sets and hook for
// its own run).
report::Report &MainReport();
// Runs a bound report: its preview, or the designer when the settings ask
// for report design.
void ShowReport(report::Report &report, QWidget *parent = nullptr);

// Variables of a report template as the sale documents keep their header
// fields: a text is stored as a string literal ('text', apostrophes
// doubled), a date as the literal of "dd.mm.yyyy hh:mm:ss" whatever the
// system's regional settings.
QString GetReportVar(report::Report &report, const QString &Name);
QDateTime GetReportVarDate(report::Report &report, const QString &Name);
void SetReportVar(report::Report &report, const QString &Name, const QString &Value);
void SetReportVarDate(report::Report &report, const QString &Name, const QDateTime &Value);

// The same on the main engine.
QString GetReportVar(const QString &Name);
QDateTime GetReportVarDate(const QString &Name);
void SetReportVar(const QString &Name, const QString &Value);
void SetReportVarDate(const QString &Name, const QDateTime &Value);
