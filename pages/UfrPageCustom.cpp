/*
 * Implements the base data page. The constructor binds the layout's table statements, filter
 * dialog, page-file columns, grid and record actions to one data set. Reload builds the select
 * from the stored template, the filter's macros and the current sort column, then opens the set
 * and returns to the last row with the same "id". The data set's observer callback keeps FLastId
 * current as the row moves, and Reload relies on it. RunLocked holds back reloads asked for while
 * a record action runs; column widths are read after the first successful open and written back at
 * destruction only if they were read.
 */
#include "pages/UfrPageCustom.h"

#include "core/globals.h"
#include "core/localize.h"
#include "core/mainservices.h"
#include "core/user.h"
#include "records/columnwidths.h"
#include "pages/pagefile.h"
#include "pages/sqltemplate.h"
#include "platform/base/exception.h"
#include "platform/db/sqltext.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/busycursor.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/grid.h"
#include "platform/ini/inifile.h"
#include "platform/text/textcut.h"
#include "ui_UfrPageCustom.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QDebug>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

#include <utility>

namespace {

// The key field that Reload seeks and datasetAfterScroll remembers; a page whose rows lack it
// neither tracks nor restores a row.
const QString kIdField = QStringLiteral("id");

// The filter line as FilterLineHtml draws it, cut to the width it has: the
// condition that reaches the edge ends in "…" and the later ones are left
// out. A filter line of any length thus never widens the page or the main
// window; the whole line is in the tooltip.
QString ElidedFilterLineHtml(const TFilterValue &filter, const QFont &font, int width)
{
    // An empty filter has nothing to cut, so FilterLineHtml's own text is returned as it is.
    if (filter.IsEmpty()) return FilterLineHtml(filter);
    QFont boldFont(font);
    boldFont.setBold(true);
    const QFontMetrics plain(font), bold(boldFont);
    // The two leading spaces count toward the used width, so the first caption is measured from
    // after them.
    QString html = QStringLiteral("  ");
    int used = plain.horizontalAdvance(QStringLiteral("  "));
    for (const TFilterCondition &c : filter.Conditions()) {
        const QString caption = c.Caption + QStringLiteral(": ");
        const int captionWidth = bold.horizontalAdvance(caption);
        // Example: width 100, used 90, caption 20 wide: the caption itself is elided into the 10
        // pixels left and the loop stops, so a cut caption is never followed by its value.
        if (used + captionWidth > width) {
            html +=
                QStringLiteral("<b>") +
                textcut::tidyElided(bold.elidedText(caption, Qt::ElideRight, qMax(0, width - used))).toHtmlEscaped() +
                QStringLiteral("</b>");
            break;
        }
        html += QStringLiteral("<b>") + caption.toHtmlEscaped() + QStringLiteral("</b>");
        used += captionWidth;
        // Each value carries a trailing space that separates it from the next caption, and that
        // space counts in its width.
        const QString value = ShownValue(c) + u' ';
        const int valueWidth = plain.horizontalAdvance(value);
        if (used + valueWidth > width) {
            // The text is elided before it is escaped, so widths are measured on the visible
            // characters rather than on HTML entities.
            html += textcut::tidyElided(plain.elidedText(value, Qt::ElideRight, qMax(0, width - used))).toHtmlEscaped();
            break;
        }
        html += value.toHtmlEscaped();
        used += valueWidth;
    }
    return html;
}

// Calls back when the watched widget is shown or changes its size.
class ResizeWatcher : public QObject {
public:
    // Parented to the watched widget, the watcher is deleted with it.
    ResizeWatcher(QWidget *watched, std::function<void()> resized) : QObject(watched), resized_(std::move(resized))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) resized_();
        // Returning false lets the label still receive every event itself.
        return false;
    }

private:
    std::function<void()> resized_;
};

}  // namespace

TfrPageCustom::TfrPageCustom(QWidget *AOwner, TPageLayout ALayout)
    : TPageFrame(AOwner),
      FLayout(std::move(ALayout)),
      dataset(MainServices().trSelect()),
      ui(std::make_unique<Ui::frPageCustom>()),
      FModel(std::make_unique<grid::DataSetModel>(&dataset)),
      FActions(this)
{
    ui->setupUi(this);
    setObjectName(FLayout.Name);
    ui->GroupBox1->setTitle(Translate(ui->GroupBox1->title()));

    // The select is the template's, filled at every reload.
    TTableStatements table = FLayout;
    // With SelectSql cleared, ApplyTo leaves the data set without a select until Reload sets the
    // filled one; the template itself stays in FLayout.SelectSql.
    table.SelectSql.clear();
    table.ApplyTo(dataset);
    dataset.setFetchMode(FLayout.Fetch);
    // The page observes its own data set so that dataSetChanged can follow the current row; the
    // destructor removes the observer.
    dataset.addObserver(this);

    // A layout without FilterClass fails here. FilterLine, Reload, UpdateFilterLabel and
    // SetPageVisible all dereference FFilter.
    if (!FLayout.FilterClass) throw Exception(QStringLiteral("Page %1 has no filter dialog").arg(FLayout.Name));
    FFilter = FLayout.FilterClass(this);
    FFilter->Initialize();
    // A failure in FilterApplied is handed to ShowingErrors rather than leaving the slot.
    connect(FFilter, &TfmFilter::Applied, this, [this] { ShowingErrors(this, [this] { FilterApplied(); }); });
    // The line takes the width the page gives it, never the width its text
    // would want.
    ui->lblFilter->setSizePolicy(QSizePolicy::Ignored, ui->lblFilter->sizePolicy().verticalPolicy());
    ui->lblFilter->setMinimumWidth(0);
    // The label is recut on every show and resize, so the shown line follows the width the layout
    // gives it.
    new ResizeWatcher(ui->lblFilter, [this] { UpdateFilterLabel(); });
    UpdateFilterLabel();

    // FIni stays open for the page's life. The warnings ApplyPageFile returns about the columns
    // are only logged, so a faulty page file does not stop the page.
    FIni = std::make_unique<IniFile>(MainServices().PerspectiveFile(FLayout.Name + QStringLiteral(".ini")));
    QVector<grid::Column> columns = FLayout.Columns;
    for (const QString &warning : ApplyPageFile(*FIni, columns)) qWarning().noquote() << warning;
    FModel->setColumns(columns);
    ui->grid->setDataSetModel(FModel.get());
    ui->grid->setEvenRowColor(QColor(242, 249, 255));
    ui->grid->setFooterColor(QColor(0xDD, 0xDD, 0xDD));
    ui->grid->setTitleFont(QFont(QStringLiteral("Tahoma")));

    for (QAction *a : {ui->acAdd, ui->acEdit, ui->acDel, ui->acCopy}) a->setText(Translate(a->text()));
    QAction *separator = new QAction(this);
    separator->setSeparator(true);
    // The grid's context menu gets Copy, a separator, then the record actions; the same actions
    // are added to the page itself so they also act there.
    ui->grid->addActions({ui->acCopy, separator, ui->acAdd, ui->acEdit, ui->acDel});
    addActions({ui->acCopy, ui->acAdd, ui->acEdit, ui->acDel});
    connect(ui->acCopy, &QAction::triggered, this, [this] { ShowingErrors(this, [this] { acCopyExecute(); }); });
    FActions.SetEditClass(FLayout.EditFormClass);
    // Without an edit form the record actions are both disallowed in FActions and hidden.
    if (!FLayout.EditFormClass) {
        FActions.AllowInsert = FActions.AllowUpdate = FActions.AllowDelete = false;
        for (QAction *a : {ui->acAdd, ui->acEdit, ui->acDel}) a->setVisible(false);
    }
    // Every record action runs through RunLocked, so reloads triggered while its dialog is open
    // are held back and done once afterwards.
    FActions.Runner = [this](const std::function<void()> &work) { RunLocked(work); };
    FActions.OnUpdate = [this] { UpdateActions(); };
    FActions.Bind(ui->acAdd, ui->acEdit, ui->acDel,
                  {[this] { acAddExecute(); }, [this] { acEditExecute(); }, [this] { acDelExecute(); }});
    FActions.SetTable(FLayout);
    FActions.SetDataSet(&dataset);
    connect(ui->grid, &grid::Grid::titleClicked, this,
            [this](int column) { ShowingErrors(this, [this, column] { gridTitleBtnClick(column); }); });
    connect(ui->grid, &grid::Grid::rowDoubleClicked, this, [this] { gridDblClick(); });
    // A footer failure is only reported in the status bar, and only when main services exist.
    connect(FModel.get(), &grid::DataSetModel::footersFailed, this, [](const QString &error) {
        if (HasMainServices())
            MainServices().ShowStatusMessage(Translate(QStringLiteral("Итоги не подсчитаны: %1")).arg(error));
    });
    UpdateActions();
}

TfrPageCustom::~TfrPageCustom()
{
    dataset.removeObserver(this);
    // Widths are written only when they were read: a page never shown must
    // not overwrite the operator's widths with the layout's.
    if (FWidthsLoaded) {
        // A failure to write widths is only logged, because an exception must not leave a
        // destructor.
        try {
            SaveColumnWidths();
        } catch (const std::exception &e) {
            qWarning().noquote() << e.what();
        }
    }
}

grid::Grid *TfrPageCustom::Grid() const { return ui->grid; }
QLabel *TfrPageCustom::lblFilter() const { return ui->lblFilter; }
QAction *TfrPageCustom::acCopy() const { return ui->acCopy; }
QAction *TfrPageCustom::acAdd() const { return ui->acAdd; }
QAction *TfrPageCustom::acEdit() const { return ui->acEdit; }
QAction *TfrPageCustom::acDel() const { return ui->acDel; }

void TfrPageCustom::SetPageVisible(bool Visible)
{
    // The filter dialog is its own window; it is hidden whenever the page is shown or hidden, so
    // it never stays over another page.
    FFilter->hide();
    setVisible(Visible);
}

void TfrPageCustom::ShowFilter()
{
    FFilter->show();
    FFilter->raise();
    FFilter->activateWindow();
}

QString TfrPageCustom::FilterLine() const { return FilterLineHtml(FFilter->Value()); }

void TfrPageCustom::UpdateFilterLabel()
{
    QLabel *label = ui->lblFilter;
    // The usable width is the contents width, less the label's margin on both sides, less four
    // pixels more.
    const int width = label->contentsRect().width() - 2 * label->margin() - 4;
    const QString whole = FilterLine();
    // Not on screen, the label has no width of its own yet: it holds the
    // whole line, cut to its width when it is shown.
    const QString shown = label->isVisible() ? ElidedFilterLineHtml(FFilter->Value(), label->font(), width) : whole;
    // The same text is not set again, since this runs at every resize.
    if (label->text() != shown) label->setText(shown);
    // An empty filter gets no tooltip; otherwise the tooltip holds the whole uncut line.
    label->setToolTip(FFilter->Value().IsEmpty() ? QString() : whole);
}

void TfrPageCustom::FilterApplied()
{
    UpdateFilterLabel();
    Reload(true);
}

void TfrPageCustom::PrepareDataSet()
{
    // The template is taken from FLayout only here, so later reloads reuse it for as long as
    // FPrepared stays set.
    FSQLTemplate = TemplateFromLayout(FLayout.SelectSql);
    dataset.setUpdateTransaction(&MainServices().trUpdate());
    // Edits are written through the update transaction and committed on their own.
    dataset.setAutoCommit(true);
    FReportDataSet = &dataset;
    if (!FLayout.ReportName.isEmpty()) {
        // The report names are set only when the layout names a report; otherwise FReportName and
        // FReportFile keep their earlier values.
        FReportName = FLayout.ReportName;
        FReportFile = FLayout.ReportName + QStringLiteral(".fr3");
    }
    FPrepared = true;
}

int TfrPageCustom::sortColumn()
{
    const QVector<grid::Column> &columns = FModel->columns();
    if (columns.isEmpty()) return -1;
    if (FSortField.isEmpty()) {
        // With no sort field yet, the loop scans backwards for the first column with any sort
        // marker. Example: markers on columns 3 and 1 leave first = 1; with no markers at all,
        // column 0 is used.
        int first = 0;
        for (int i = columns.size() - 1; i >= 0; --i)
            if (columns[i].sortMarker != grid::SortMarker::None) first = i;
        FSortField = columns[first].field;
    }
    // Reload uses the result only when it is not negative, and otherwise builds an unsorted
    // select.
    return FModel->columnOf(FSortField);
}

void TfrPageCustom::Reload(bool Force)
{
    // While the page is locked the reload is only marked; RunLocked performs it forced later.
    if (FLocked) {
        FReloadPending = true;
        return;
    }
    FReloadPending = false;
    // Copied first, because reopening the set moves its current row, and datasetAfterScroll then
    // overwrites FLastId.
    const int lastId = FLastId;
    if (!FPrepared) PrepareDataSet();
    // An unforced reload of an open page only makes sure the page is prepared.
    if (!Force && dataset.isOpen()) return;
    const QString previousSql = FCurrentSql;
    const QVariantHash previousParams = FFilterMacros.Params;
    // The row count is taken before close, for the refresh check below.
    const int rowsBefore = dataset.isOpen() ? dataset.rowCount() : 0;
    dataset.close();

    // The macros are rebuilt from the filter's present value at every reload.
    FFilterMacros = BuildFilterMacros(FFilter->Value(), FLayout.FilterFields);
    const TPageSelectBuilder selects(FSQLTemplate, FLayout.Sorts(), FLayout.Fetch);
    QString sortField;
    bool descending = false;
    if (const int column = sortColumn(); column >= 0) {
        const grid::Column &c = FModel->column(column);
        sortField = c.field;
        // The Down marker sorts descending; any other marker sorts ascending.
        descending = c.sortMarker == grid::SortMarker::Down;
    }
    db::Transaction &tr = dataset.readTransaction();
    FCurrentSql = selects.Select(tr, FFilterMacros.Macros, sortField, descending).Text();
    dataset.setSelectSql(FCurrentSql);
    dataset.setGroupedSelect(selects.Grouped(tr, FFilterMacros.Macros, sortField, descending));
    FFilterMacros.Bind(dataset);
    if (!FLayout.AggregateSql.isEmpty()) {
        // Its own names for the fields: the aggregate reads fewer tables.
        const TFilterMapping &fields =
            FLayout.AggregateFilterFields.isEmpty() ? FLayout.FilterFields : FLayout.AggregateFilterFields;
        // The aggregate's macros are built separately with the "a" prefix and bound to the same
        // data set after the select's values.
        const TFilterMacros aggregate = BuildFilterMacros(FFilter->Value(), fields, QStringLiteral("a"));
        dataset.setAggregateSelectSql(db::expandMacros(TemplateFromLayout(FLayout.AggregateSql), aggregate.Macros));
        aggregate.Bind(dataset);
    }
    const grid::BusyCursor busy;
    // The same rows in the same order (a refresh): the row may lie as deep as
    // the operator had read; a new order or filter puts it anywhere, and is
    // never read through to find it.
    const int readBefore = FCurrentSql == previousSql && FFilterMacros.Params == previousParams ? rowsBefore : 0;
    dataset.open();
    // A row is sought only for a positive remembered id, and only when the rows have an "id"
    // field; otherwise the set stays where open leaves it.
    if (lastId > 0 && dataset.record().contains(kIdField)) dataset.locateRead(kIdField, lastId, readBefore);
    // After the first open that succeeded: a failed one leaves them unread.
    if (!FWidthsLoaded) {
        LoadColumnWidths();
        FWidthsLoaded = true;
    }
    UpdateActions();
}

void TfrPageCustom::gridTitleBtnClick(int Column)
{
    // Columns out of range, and columns without a title button, are ignored.
    if (Column < 0 || Column >= FModel->columns().size() || !FModel->column(Column).titleButton) return;
    ui->grid->toggleSortMarker(Column);
    // The clicked column's field becomes FSortField, so sortColumn follows it instead of the
    // layout's initial marker.
    FSortField = FModel->column(Column).field;
    Reload(true);
}

void TfrPageCustom::gridDblClick() { ui->acEdit->trigger(); }

void TfrPageCustom::UpdateActions()
{
    // Copy depends only on a current grid cell; the record actions go by FEditRight through
    // FActions.
    ui->acCopy->setEnabled(ui->grid->currentIndex().isValid());
    FActions.Right = FEditRight;
    FActions.Update();
}

void TfrPageCustom::dataSetChanged(db::DataSet &, const db::DataSetChange &change)
{
    using Kind = db::DataSetChange::Kind;
    // Both a move of the current row and a reset of the rows update FLastId and the status bar.
    if (change.kind == Kind::CurrentChanged || change.kind == Kind::Reset) datasetAfterScroll();
}

void TfrPageCustom::datasetAfterScroll()
{
    // FLastId keeps its old value when the set is closed, has no current row or has no "id", so
    // the next forced reload still returns to the last real row.
    if (dataset.isOpen() && dataset.currentRow() >= 0 && dataset.record().contains(kIdField))
        FLastId = dataset.record().asInteger(kIdField);
    if (HasMainServices()) MainServices().UpdateStatus();
}

void TfrPageCustom::acCopyExecute() { ui->grid->copy(); }

void TfrPageCustom::RunLocked(const std::function<void()> &Work)
{
    FLocked = true;
    try {
        Work();
    } catch (...) {
        // The lock is cleared before the owed reload so that Reload does not just mark it again. A
        // failure of that reload is shown, and Work's own exception is then rethrown.
        FLocked = false;
        // What was asked for meanwhile is still owed.
        if (FReloadPending) ShowingErrors(this, [this] { Reload(true); });
        throw;
    }
    FLocked = false;
    if (FReloadPending) Reload(true);
}

void TfrPageCustom::acAddExecute()
{
    // Record dialogs are parented to the page's top-level window.
    FActions.DialogParent = window();
    FActions.Add();
}

void TfrPageCustom::acEditExecute()
{
    FActions.DialogParent = window();
    FActions.Edit();
}

// FDeleteConfirm applies to one delete only: exchange empties it, so the next delete uses the
// default question unless a page sets it again.
void TfrPageCustom::acDelExecute() { FActions.Delete(std::exchange(FDeleteConfirm, QString())); }

void TfrPageCustom::LoadColumnWidths()
{
    // Widths are kept in the desktop file under the page's object name, which is FLayout.Name.
    const IniFile desktop(MainServices().DesktopPath());
    QVector<grid::Column> columns = FModel->columns();
    ReadColumnWidths(desktop, objectName(), columns);
    FModel->setColumns(columns);
}

void TfrPageCustom::SaveColumnWidths()
{
    IniFile desktop(MainServices().DesktopPath());
    // The grid's present widths are stored into the model's columns first, so the written widths
    // are the ones the operator left.
    ui->grid->storeColumnWidths();
    WriteColumnWidths(desktop, objectName(), FModel->columns());
    desktop.save();
}

TPageOutput TfrPageCustom::output()
{
    TPageOutput out;
    out.DataSetName = FLayout.ReportDataSetName;
    out.Sql = FCurrentSql;
    out.Params = FFilterMacros.Params;
    // Without a separate report data set, the page's own data set is used.
    out.DataSet = FReportDataSet ? FReportDataSet : &dataset;
    // The page's title and the period the filter chose, if any: the file
    // tells one day's cards from another's.
    QStringList name{FCaption};
    // Only the first period condition adds to the document name.
    for (const TFilterCondition &c : FFilter->Value().Conditions())
        if (c.Op == TFilterOp::Period || c.Op == TFilterOp::DayPeriod) {
            name << ExportPeriodText(c.Values.value(0).toDate(), c.Values.value(1).toDate());
            break;
        }
    // Empty parts are dropped so the join leaves no stray spaces. For example, an empty caption
    // gives just the period text.
    name.removeAll(QString());
    out.DocumentName = name.join(u' ');
    // Visible columns go to the output with their present widths; hidden ones go only by field
    // name.
    ui->grid->storeColumnWidths();
    for (const grid::Column &c : FModel->columns()) {
        if (c.visible)
            out.Columns << c;
        else
            out.HiddenFields << c.field;
    }
    return out;
}

QVariant TfrPageCustom::ReportGetValue(const QString &VarName)
{
    if (VarName == QLatin1String("filter")) return FilterLine();
    // Unknown names come back wrapped in dashes, e.g. "org" gives "-org-", so an unmatched
    // variable shows in the print.
    return u'-' + VarName + u'-';
}

void TfrPageCustom::PrintReport()
{
    // Without main services or a print link the call fails with a translated message.
    if (!HasMainServices() || !MainServices().Links.PrintPage)
        throw Exception(Translate(QStringLiteral("Печать недоступна")));
    const grid::BusyCursor busy;
    TPageOutput out = output();
    out.TemplateFile = Localizator().FilePath(FReportFile, true);
    out.Variable = [this](const QString &name) { return ReportGetValue(name); };
    // PreparePrintReport runs last, after the template and the variable callback are set, so a
    // page can still change either one.
    PreparePrintReport(out);
    MainServices().Links.PrintPage(out);
}

void TfrPageCustom::PrepareExcelReport(TPageOutput &Output)
{
    Output.DataSet = FReportDataSet ? FReportDataSet : &dataset;
    // "now" is the moment of export; "filter" is the filter line as plain text.
    Output.Parameters = {{QStringLiteral("now"), QDateTime::currentDateTime()},
                         {QStringLiteral("filter"), FilterLineText(FFilter->Value())}};
}

void TfrPageCustom::ExportToExcel()
{
    if (!HasMainServices() || !MainServices().Links.ExportPage)
        throw Exception(Translate(QStringLiteral("Экспорт недоступен")));
    const grid::BusyCursor busy;
    TPageOutput out = output();
    PrepareExcelReport(out);
    // The workbook template is set after PrepareExcelReport, so an override cannot change it.
    out.TemplateFile = MainServices().PerspectiveFile(FReportName + QStringLiteral(".xls"));
    MainServices().Links.ExportPage(out);
}
