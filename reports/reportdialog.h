#pragma once

#include "platform/report/template.h"

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QDateTimeEdit;
class QPushButton;

namespace db {
class Transaction;
}
namespace report {
class RowSource;
}

// The run pattern every report dialog shares: its own read transaction,
// the default period, the template of the site profile loaded into the
// program's report engine, and a run that binds the dialog's data sets
// and variable hook for that run only, then opens the designer (the global
// DesignReport) or the preview. The dialog stays open after each run; a
// failed run shows its error and changes nothing.
class TfmReportDialog : public QDialog {
    Q_OBJECT

public:
    ~TfmReportDialog() override;

    // One run, as the button "Отчет" starts it.
    void btnApplyClick();

protected:
    TfmReportDialog(const QString &templateName, QWidget *parent);

    // After the form is set up: the localizer's hook, the period editors
    // with their defaults (from `periodStart` 00:00 to the end of today),
    // the buttons, and the template.
    void InitReport(QDateTimeEdit *from, QDateTimeEdit *to, const QDate &periodStart, QPushButton *apply,
                    QPushButton *cancel);

    // Closes the data sets, sets their macros and parameters, opens them.
    virtual void OpenData() = 0;
    // The variable hook of a run: a name's value, invalid for a name the
    // dialog does not answer (the engine's own value then stands).
    virtual QVariant GetValue(const QString &name) = 0;
    // The data sets a template reads, under the names it uses; bound to
    // the engine during a run only (the caller keeps ownership).
    void AddRows(const QString &name, report::RowSource *rows) { rows_.insert(name, rows); }

    db::Transaction &trSelect() { return *trSelect_; }

    // Repeats the template's first fuel column for this run's `count`
    // columns (reportcolumns.h), from the template as loaded or designed;
    // the designer always gets the template itself.
    // ... and takes out the columns of the `dropped` names (see dropColumn).
    // With `spanPage` a table left narrower than the page widens to it.
    void RepeatTemplateColumn(const QStringList &stems, int count, const QStringList &dropped = {},
                              bool spanPage = false);

    // The period as the editors show it; both bounds belong to it: the end
    // covers the whole minute it shows.
    QDateTime PeriodFrom() const;
    QDateTime PeriodTo() const;
    // "dd.mm.yy hh:nn - dd.mm.yy hh:nn"
    QString RangeText() const;

private:
    QString templateName_;
    QString templatePath_;
    bool templateFound_ = false;
    QDateTimeEdit *from_ = nullptr;
    QDateTimeEdit *to_ = nullptr;
    std::unique_ptr<db::Transaction> trSelect_;
    QHash<QString, report::RowSource *> rows_;
    std::optional<report::ReportTemplate> layout_;
};

// The operator's message for a template found in neither profile folder.
QString missingTemplateText(const QString &templateName, const QString &path);

// The default period's end: the last instant of the day.
QDateTime endOfDay(const QDate &day);
// A period bound shown to the minute: the last instant of that minute.
QDateTime endOfMinute(const QDateTime &moment);
// "dd.mm.yy hh:nn", the form the reports print periods in.
QString reportDateText(const QDateTime &moment);
