#include "pages/UfrPageCustom.h"

#include "core/globals.h"
#include "core/localize.h"
#include "core/mainservices.h"
#include "core/user.h"
#include "records/columnwidths.h"
#include "pages/navigationplan.h"
#include "pages/pagefile.h"
#include "pages/sqltemplate.h"
#include "platform/base/exception.h"
#include "platform/db/query.h"
#include "platform/db/sqltext.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/busycursor.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/grid.h"
#include "platform/ini/inifile.h"
#include "ui_UfrPageCustom.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QDebug>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

#include <utility>

namespace {

const QString kIdField = QStringLiteral("id");

// The filter line as FilterLineHtml draws it, cut to the width it has: the
// condition that reaches the edge ends in "…" and the later ones are left
// out. A filter line of any length thus never widens the page or the main
// window; the whole line is in the tooltip.
QString ElidedFilterLineHtml(const TFilterValue &filter, const QFont &font, int width)
{
    if (filter.IsEmpty()) return FilterLineHtml(filter);
    QFont boldFont(font);
    boldFont.setBold(true);
    const QFontMetrics plain(font), bold(boldFont);
    QString html = QStringLiteral("  ");
    int used = plain.horizontalAdvance(QStringLiteral("  "));
    for (const TFilterCondition &c : filter.Conditions()) {
        const QString caption = c.Caption + QStringLiteral(": ");
        const int captionWidth = bold.horizontalAdvance(caption);
        if (used + captionWidth > width) {
            html += QStringLiteral("<b>") +
                    bold.elidedText(caption, Qt::ElideRight, qMax(0, width - used)).toHtmlEscaped() +
                    QStringLiteral("</b>");
            break;
        }
        html += QStringLiteral("<b>") + caption.toHtmlEscaped() + QStringLiteral("</b>");
        used += captionWidth;
        const QString value = ShownValue(c) + u' ';
        const int valueWidth = plain.horizontalAdvance(value);
        if (used + valueWidth > width) {
            html += plain.elidedText(value, Qt::ElideRight, qMax(0, width - used)).toHtmlEscaped();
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
    ResizeWatcher(QWidget *watched, std::function<void()> resized) : QObject(watched), resized_(std::move(resized))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) resized_();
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
      model_(std::make_unique<grid::DataSetModel>(&dataset)),
      actions_(this)
{
    ui->setupUi(this);
    setObjectName(FLayout.Name);
    ui->GroupBox1->setTitle(Translate(ui->GroupBox1->title()));

    dataset.setInsertSql(FLayout.InsertSql);
    dataset.setUpdateSql(FLayout.UpdateSql);
    dataset.setDeleteSql(FLayout.DeleteSql);
    dataset.setRefreshSql(FLayout.RefreshSql);
    if (!FLayout.Generator.isEmpty())
        dataset.setGenerator(FLayout.Generator, FLayout.KeyField);
    else if (!FLayout.KeyField.isEmpty())
        dataset.setKeyField(FLayout.KeyField);
    for (const QString &field : FLayout.RequiredFields) dataset.setRequired(field);
    dataset.setFetchMode(FLayout.Fetch);
    dataset.addObserver(this);

    if (!FLayout.FilterClass) throw Exception(QStringLiteral("Page %1 has no filter dialog").arg(FLayout.Name));
    FFilter = FLayout.FilterClass(this);
    FFilter->Initialize();
    connect(FFilter, &TfmFilter::Applied, this, [this] { ShowingErrors(this, [this] { FilterApplied(); }); });
    // The line takes the width the page gives it, never the width its text
    // would want.
    ui->lblFilter->setSizePolicy(QSizePolicy::Ignored, ui->lblFilter->sizePolicy().verticalPolicy());
    ui->lblFilter->setMinimumWidth(0);
    new ResizeWatcher(ui->lblFilter, [this] { UpdateFilterLabel(); });
    UpdateFilterLabel();

    FIni = std::make_unique<IniFile>(MainServices().PerspectiveFile(FLayout.Name + QStringLiteral(".ini")));
    QVector<grid::Column> columns = FLayout.Columns;
    for (const QString &warning : ApplyPageFile(*FIni, columns)) qWarning().noquote() << warning;
    model_->setColumns(columns);
    ui->grid->setDataSetModel(model_.get());
    ui->grid->setEvenRowColor(QColor(242, 249, 255));
    ui->grid->setFooterColor(QColor(0xDD, 0xDD, 0xDD));
    ui->grid->setTitleFont(QFont(QStringLiteral("Tahoma")));

    for (QAction *a : {ui->acAdd, ui->acEdit, ui->acDel, ui->acCopy}) a->setText(Translate(a->text()));
    QAction *separator = new QAction(this);
    separator->setSeparator(true);
    ui->grid->addActions({ui->acCopy, separator, ui->acAdd, ui->acEdit, ui->acDel});
    addActions({ui->acCopy, ui->acAdd, ui->acEdit, ui->acDel});
    connect(ui->acCopy, &QAction::triggered, this, [this] { ShowingErrors(this, [this] { acCopyExecute(); }); });
    actions_.SetEditClass(FLayout.EditFormClass);
    if (!FLayout.EditFormClass) {
        actions_.AllowInsert = actions_.AllowUpdate = actions_.AllowDelete = false;
        for (QAction *a : {ui->acAdd, ui->acEdit, ui->acDel}) a->setVisible(false);
    }
    actions_.Runner = [this](const std::function<void()> &work) { RunLocked(work); };
    actions_.OnUpdate = [this] { UpdateActions(); };
    actions_.Bind(ui->acAdd, ui->acEdit, ui->acDel,
                  {[this] { acAddExecute(); }, [this] { acEditExecute(); }, [this] { acDelExecute(); }});
    actions_.SetDataSet(&dataset);
    connect(ui->grid, &grid::Grid::titleClicked, this,
            [this](int column) { ShowingErrors(this, [this, column] { gridTitleBtnClick(column); }); });
    connect(ui->grid, &grid::Grid::rowDoubleClicked, this, [this] { gridDblClick(); });
    connect(model_.get(), &grid::DataSetModel::footersFailed, this, [](const QString &error) {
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
    if (widthsLoaded_) {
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
    const int width = label->contentsRect().width() - 2 * label->margin() - 4;
    const QString whole = FilterLine();
    // Not on screen, the label has no width of its own yet: it holds the
    // whole line, cut to its width when it is shown.
    const QString shown = label->isVisible() ? ElidedFilterLineHtml(FFilter->Value(), label->font(), width) : whole;
    if (label->text() != shown) label->setText(shown);
    label->setToolTip(FFilter->Value().IsEmpty() ? QString() : whole);
}

void TfrPageCustom::FilterApplied()
{
    UpdateFilterLabel();
    Reload(true);
}

void TfrPageCustom::PrepareDataSet()
{
    FSQLTemplate = TemplateFromLayout(FLayout.SelectSql);
    dataset.setUpdateTransaction(&MainServices().trUpdate());
    dataset.setAutoCommit(true);
    FReportDataSet = &dataset;
    if (!FLayout.ReportName.isEmpty()) {
        FReportName = FLayout.ReportName;
        FReportFile = FLayout.ReportName + QStringLiteral(".fr3");
    }
    FPrepared = true;
}

int TfrPageCustom::sortColumn()
{
    const QVector<grid::Column> &columns = model_->columns();
    if (columns.isEmpty()) return -1;
    if (FSortField.isEmpty()) {
        int first = 0;
        for (int i = columns.size() - 1; i >= 0; --i)
            if (columns[i].sortMarker != grid::SortMarker::None) first = i;
        FSortField = columns[first].field;
    }
    return model_->columnOf(FSortField);
}

QString TfrPageCustom::GetOrderBy(const grid::Column &Column, const QString &Dir)
{
    const auto it = FLayout.SortExpressions.constFind(Column.field);
    QStringList terms = it == FLayout.SortExpressions.constEnd() ? QStringList{db::quoteIdentifier(Column.field)} : *it;
    if (!FLayout.SortKey.isEmpty() && !FLayout.KeyedSorts.contains(Column.field)) terms << FLayout.SortKey;
    for (QString &term : terms) term += Dir;
    return terms.join(QStringLiteral(", "));
}

QString TfrPageCustom::NavigationPlan(const QString &Sql, const QString &Index, bool KeepFilter) const
{
    if (Index.isEmpty()) return {};
    db::Query probe(dataset.readTransaction(), Sql);
    return NavigationPlanClause(probe.plan(), Index, KeepFilter);
}

db::DataSet::GroupedSelect TfrPageCustom::GroupedSelect(const grid::Column &Column, const QString &Dir,
                                                        QHash<QString, QString> Macros) const
{
    const auto group = FLayout.SortGroups.constFind(Column.field);
    const auto terms = FLayout.SortExpressions.constFind(Column.field);
    if (group == FLayout.SortGroups.constEnd() || terms == FLayout.SortExpressions.constEnd() ||
        FLayout.Fetch != db::DataSet::FetchMode::OnDemand)
        return {};
    // Within one key the lookup's value is the same: the rest of the terms order the rows.
    QStringList within = terms->mid(1);
    if (!FLayout.SortKey.isEmpty()) within << FLayout.SortKey;
    for (QString &term : within) term += Dir;
    Macros.insert(QStringLiteral("sort"), within.join(QStringLiteral(", ")));
    const QString where = Macros.value(QStringLiteral("wh"));
    db::DataSet::GroupedSelect grouped;
    const QString &index =
        Dir.trimmed().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0 ? group->IndexDesc : group->Index;
    const auto statement = [&](const QString &condition) {
        QHash<QString, QString> macros = Macros;
        macros.insert(QStringLiteral("wh"), where + condition);
        const QString sql = db::expandMacros(FSQLTemplate, macros);
        const QString plan = NavigationPlan(sql, index);
        if (plan.isEmpty()) return sql;
        // The plan goes where the template's filter ends, before its order.
        macros.insert(QStringLiteral("wh"), where + condition + u' ' + plan);
        return db::expandMacros(FSQLTemplate, macros);
    };
    grouped.rows = statement(QStringLiteral(" and %1 = :GROUP_KEY").arg(group->Field));
    grouped.nullRows = statement(QStringLiteral(" and %1 is null").arg(group->Field));
    // The rows without a lookup row come where the select puts a NULL value.
    grouped.groups = QStringLiteral(
                         "select q.k from (%1 union all select null, null from rdb$database) q (k, v) "
                         "order by q.v%2, q.k%2")
                         .arg(group->Keys, Dir);
    return grouped;
}

void TfrPageCustom::Reload(bool Force)
{
    if (FLocked) {
        FReloadPending = true;
        return;
    }
    FReloadPending = false;
    const int lastId = FLastId;
    if (!FPrepared) PrepareDataSet();
    if (!Force && dataset.isOpen()) return;
    const QString previousSql = currentSql_;
    const QVariantHash previousParams = filterSql_.Params;
    const int rowsBefore = dataset.isOpen() ? dataset.rowCount() : 0;
    dataset.close();

    QString orderBy;
    filterSql_ = BuildFilterSql(FFilter->Value(), FLayout.FilterFields);
    db::DataSet::GroupedSelect grouped;
    auto keyed = FLayout.KeyedSorts.constEnd();
    bool descending = false;
    if (const int column = sortColumn(); column >= 0) {
        const grid::Column &c = model_->column(column);
        descending = c.sortMarker == grid::SortMarker::Down;
        keyed = FLayout.KeyedSorts.constFind(c.field);
        const QString dir = descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
        orderBy = GetOrderBy(c, dir);
        grouped = GroupedSelect(c, dir, filterSql_.Macros);
    }
    QHash<QString, QString> macros = filterSql_.Macros;
    macros.insert(QStringLiteral("sort"), orderBy);
    currentSql_ = db::expandMacros(FSQLTemplate, macros);
    if (keyed != FLayout.KeyedSorts.constEnd()) {
        const QString plan = NavigationPlan(currentSql_, descending ? keyed->IndexDesc : keyed->Index, true);
        if (!plan.isEmpty()) {
            // The plan goes where the template's filter ends, before its order.
            macros.insert(QStringLiteral("wh"), macros.value(QStringLiteral("wh")) + u' ' + plan);
            currentSql_ = db::expandMacros(FSQLTemplate, macros);
        }
    }
    dataset.setSelectSql(currentSql_);
    dataset.setGroupedSelect(grouped);
    filterSql_.Bind(dataset);
    if (!FLayout.AggregateSql.isEmpty()) {
        // Its own names for the fields: the aggregate reads fewer tables.
        const TFilterMapping &fields =
            FLayout.AggregateFilterFields.isEmpty() ? FLayout.FilterFields : FLayout.AggregateFilterFields;
        const TFilterSql aggregate = BuildFilterSql(FFilter->Value(), fields, QStringLiteral("a"));
        dataset.setAggregateSelectSql(db::expandMacros(TemplateFromLayout(FLayout.AggregateSql), aggregate.Macros));
        aggregate.Bind(dataset);
    }
    const grid::BusyCursor busy;
    // The same rows in the same order (a refresh): the row may lie as deep as
    // the operator had read; a new order or filter puts it anywhere, and is
    // never read through to find it.
    const int readBefore = currentSql_ == previousSql && filterSql_.Params == previousParams ? rowsBefore : 0;
    dataset.open();
    if (lastId > 0 && dataset.record().contains(kIdField)) dataset.locateRead(kIdField, lastId, readBefore);
    // After the first open that succeeded: a failed one leaves them unread.
    if (!widthsLoaded_) {
        LoadColumnWidths();
        widthsLoaded_ = true;
    }
    UpdateActions();
}

void TfrPageCustom::gridTitleBtnClick(int Column)
{
    if (Column < 0 || Column >= model_->columns().size() || !model_->column(Column).titleButton) return;
    ui->grid->toggleSortMarker(Column);
    FSortField = model_->column(Column).field;
    Reload(true);
}

void TfrPageCustom::gridDblClick() { ui->acEdit->trigger(); }

void TfrPageCustom::UpdateActions()
{
    ui->acCopy->setEnabled(ui->grid->currentIndex().isValid());
    actions_.Right = FEditRight;
    actions_.Update();
}

void TfrPageCustom::dataSetChanged(db::DataSet &, const db::DataSetChange &change)
{
    using Kind = db::DataSetChange::Kind;
    if (change.kind == Kind::CurrentChanged || change.kind == Kind::Reset) datasetAfterScroll();
}

void TfrPageCustom::datasetAfterScroll()
{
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
    actions_.DialogParent = window();
    actions_.Add();
}

void TfrPageCustom::acEditExecute()
{
    actions_.DialogParent = window();
    actions_.Edit();
}

void TfrPageCustom::acDelExecute() { actions_.Delete(std::exchange(FDeleteConfirm, QString())); }

void TfrPageCustom::LoadColumnWidths()
{
    const IniFile desktop(MainServices().DesktopPath());
    QVector<grid::Column> columns = model_->columns();
    ReadColumnWidths(desktop, objectName(), columns);
    model_->setColumns(columns);
}

void TfrPageCustom::SaveColumnWidths()
{
    IniFile desktop(MainServices().DesktopPath());
    ui->grid->storeColumnWidths();
    WriteColumnWidths(desktop, objectName(), model_->columns());
    desktop.save();
}

TPageOutput TfrPageCustom::output()
{
    TPageOutput out;
    out.DataSetName = FLayout.ReportDataSetName;
    out.Sql = currentSql_;
    out.Params = filterSql_.Params;
    out.DataSet = FReportDataSet ? FReportDataSet : &dataset;
    // The page's title and the period the filter chose, if any: the file
    // tells one day's cards from another's.
    QStringList name{FCaption};
    for (const TFilterCondition &c : FFilter->Value().Conditions())
        if (c.Op == TFilterOp::Period || c.Op == TFilterOp::DayPeriod) {
            name << ExportPeriodText(c.Values.value(0).toDate(), c.Values.value(1).toDate());
            break;
        }
    name.removeAll(QString());
    out.DocumentName = name.join(u' ');
    ui->grid->storeColumnWidths();
    for (const grid::Column &c : model_->columns())
        if (c.visible) out.Columns << c;
    return out;
}

QVariant TfrPageCustom::ReportGetValue(const QString &VarName)
{
    if (VarName == QLatin1String("filter")) return FilterLine();
    return u'-' + VarName + u'-';
}

void TfrPageCustom::PrintReport()
{
    if (!PagePrintHook()) throw Exception(Translate(QStringLiteral("Печать недоступна")));
    const grid::BusyCursor busy;
    TPageOutput out = output();
    out.TemplateFile = Localizator().FilePath(FReportFile, true);
    out.Variable = [this](const QString &name) { return ReportGetValue(name); };
    PreparePrintReport(out);
    PagePrintHook()(out);
}

void TfrPageCustom::PrepareExcelReport(TPageOutput &Output)
{
    Output.DataSet = FReportDataSet ? FReportDataSet : &dataset;
    Output.Parameters = {{QStringLiteral("now"), QDateTime::currentDateTime()},
                         {QStringLiteral("filter"), FilterLineText(FFilter->Value())}};
}

void TfrPageCustom::ExportToExcel()
{
    if (!PageExportHook()) throw Exception(Translate(QStringLiteral("Экспорт недоступен")));
    const grid::BusyCursor busy;
    TPageOutput out = output();
    PrepareExcelReport(out);
    out.TemplateFile = MainServices().PerspectiveFile(FReportName + QStringLiteral(".xls"));
    PageExportHook()(out);
}
