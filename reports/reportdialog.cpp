/*
 * A shared base for report dialogs: the constructor starts a read-only transaction, InitReport
 * sets up the period editors and buttons and loads the template into the shared engine, and
 * btnApplyClick carries out one run. A run installs the value hook and restarts the transaction if
 * it has ended. It then lets the subclass open its data, names the document by the period, and
 * keeps the data sets bound only while ShowReport runs. Any std::exception is shown, not passed
 * on. RepeatTemplateColumn caches the engine's layout on its first call, so every later call
 * rebuilds the columns from that same prototype.
 */
#include "reports/reportdialog.h"

#include "core/globals.h"
#include "core/localize.h"
#include "core/mainservices.h"
#include "core/widgets/formtranslation.h"
#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/report/report.h"
#include "reports/reportUtils.h"
#include "reports/reportcolumns.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

namespace {

// The dialog's data sets, bound to the shared engine for one run.
class RowsBinding {
public:
    // The hash is held by reference, so the destructor unbinds the same names that were bound
    // here.
    RowsBinding(report::Report &r, const QHash<QString, report::RowSource *> &rows) : r_(r), rows_(rows)
    {
        for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) r_.bindDataSet(it.key(), it.value());
    }
    // Runs on scope exit, also when ShowReport throws, so after a run the shared engine keeps no
    // pointer to this dialog's row sources.
    ~RowsBinding()
    {
        for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) r_.unbindDataSet(it.key());
    }
    RowsBinding(const RowsBinding &) = delete;
    RowsBinding &operator=(const RowsBinding &) = delete;

private:
    report::Report &r_;
    const QHash<QString, report::RowSource *> &rows_;
};

}  // namespace

QString missingTemplateText(const QString &templateName, const QString &path)
{
    return Translate(QStringLiteral("Не найден шаблон \"%1\" в папке \"%2\""))
        .arg(templateName, QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
}

QDateTime endOfDay(const QDate &day) { return QDateTime(day, QTime(23, 59, 59, 999)); }

// Seconds become 59.999, so a bound shown as 14:30 covers 14:30:00.000 through 14:30:59.999.
QDateTime endOfMinute(const QDateTime &moment)
{
    const QTime t = moment.time();
    return QDateTime(moment.date(), QTime(t.hour(), t.minute(), 59, 999));
}

QString reportDateText(const QDateTime &moment) { return moment.toString(QStringLiteral("dd.MM.yy HH:mm")); }

TfmReportDialog::TfmReportDialog(const QString &templateName, QWidget *parent)
    : QDialog(parent), templateName_(templateName)
{
    db::TransactionParams params;
    params.readOnly = true;
    trSelect_ = std::make_unique<db::Transaction>(MainServices().Database(), params);
    trSelect_->start();
}

TfmReportDialog::~TfmReportDialog() = default;

void TfmReportDialog::InitReport(QDateTimeEdit *from, QDateTimeEdit *to, const QDate &periodStart, QPushButton *apply,
                                 QPushButton *cancel)
{
    TranslateForm(this);
    from_ = from;
    to_ = to;
    from_->setDateTime(QDateTime(periodStart, QTime(0, 0)));
    to_->setDateTime(endOfDay(QDate::currentDate()));
    connect(apply, &QPushButton::clicked, this, &TfmReportDialog::btnApplyClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    templatePath_ = Localizator().FilePath(templateName_, true);
    templateFound_ = MainReport().loadFromFile(templatePath_);
}

// Drops seconds and milliseconds, so an editor value of 08:15:42 starts the period at 08:15:00,
// the minute the editor shows.
QDateTime TfmReportDialog::PeriodFrom() const
{
    const QDateTime d = from_->dateTime();
    return QDateTime(d.date(), QTime(d.time().hour(), d.time().minute()));
}

QDateTime TfmReportDialog::PeriodTo() const { return endOfMinute(to_->dateTime()); }

QString TfmReportDialog::RangeText() const
{
    return reportDateText(PeriodFrom()) + QStringLiteral(" - ") + reportDateText(PeriodTo());
}

void TfmReportDialog::btnApplyClick()
{
    report::Report &engine = MainReport();
    // Without its template a report would come out as an empty page; the
    // designer may still open, to make one.
    if (!templateFound_ && !DesignReport) {
        ShowError(missingTemplateText(templateName_, templatePath_), this);
        return;
    }
    try {
        // An engine value is replaced only when GetValue returns a valid QVariant; the hook ends
        // with the try block.
        report::ValueHookBinding hook(engine, [this](const QString &name, QVariant &value) {
            if (QVariant answer = GetValue(name); answer.isValid()) value = std::move(answer);
        });
        // Read committed: every run reads what is committed by then.
        if (!trSelect_->isActive()) trSelect_->start();
        // Called inside the try after the transaction is active, so a data error is shown by
        // ShowException and leaves no binding behind.
        OpenData();
        engine.setDocumentName(windowTitle() + u' ' + ExportPeriodText(PeriodFrom().date(), PeriodTo().date()));
        // Bound just before ShowReport, so the engine sees the data sets only for this preview or
        // design session.
        RowsBinding rows(engine, rows_);
        ShowReport(engine, this);
    } catch (const std::exception &e) {
        ShowException(e, this);
    }
}

void TfmReportDialog::RepeatTemplateColumn(const QStringList &stems, int count, const QStringList &dropped,
                                           bool spanPage)
{
    report::Report &engine = MainReport();
    // Dropping the cache here lets the designer see the template as loaded, and the next run takes
    // its base from whatever the engine then holds.
    if (DesignReport) {
        layout_.reset();
        return;
    }
    // Later calls start from this copy, not from the engine's layout that setLayout replaced, so
    // each run repeats the prototype column whatever count the previous run used.
    if (!layout_) layout_ = engine.layout();
    report::ReportTemplate t = *layout_;
    // The room of a column taken out goes to the repeated ones.
    for (const QString &name : dropped) dropColumn(t, name);
    repeatColumn(t, stems, count);
    // Comes last, so it widens the table after its columns are repeated.
    if (spanPage) spanPageWidth(t);
    engine.setLayout(std::move(t));
}
