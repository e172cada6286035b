#include "dictionaries/UfmTblView.h"

#include "core/localize.h"
#include "core/widgets/formtranslation.h"
#include "core/mainservices.h"
#include "core/user.h"
#include "records/columnwidths.h"
#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/grid.h"
#include "platform/ini/inifile.h"
#include "ui_UfmTblView.h"

#include <QHeaderView>
#include <QStyle>

namespace {

// The view's own transactions: read committed with a lock time-out, so a
// window left open never blocks others for long and never waits for ever.
std::unique_ptr<db::Transaction> ViewTransaction()
{
    return std::make_unique<db::Transaction>(MainServices().Database());
}

}  // namespace

TfmTblView::TfmTblView(QWidget *owner)
    : QDialog(owner),
      trSelect(ViewTransaction()),
      trUpdate(ViewTransaction()),
      ds(*trSelect),
      ui(std::make_unique<Ui::fmTblView>()),
      model_(std::make_unique<grid::DataSetModel>(&ds))
{
    ui->setupUi(this);
    ds.setUpdateTransaction(trUpdate.get());
    ds.setAutoCommit(true);
    ds.addObserver(this);
    ui->grid->setDataSetModel(model_.get());
    ui->grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->grid->setFooterVisible(false);
    // Designed widths stand as they are, narrow ones included.
    ui->grid->horizontalHeader()->setMinimumSectionSize(1);
    ui->acAdd->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    ui->acDel->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    ui->ToolBar1->addAction(ui->acAdd);
    ui->ToolBar1->addAction(ui->acDel);
    addAction(ui->acEdit);
    connect(ui->acAdd, &QAction::triggered, this, &TfmTblView::acAddExecute);
    connect(ui->acEdit, &QAction::triggered, this, &TfmTblView::acEditExecute);
    connect(ui->acDel, &QAction::triggered, this, &TfmTblView::acDelExecute);
    // A disabled action does nothing when triggered.
    connect(ui->grid, &grid::Grid::rowDoubleClicked, ui->acEdit, &QAction::trigger);
    for (QAction *a : {ui->acAdd, ui->acEdit, ui->acDel}) a->setEnabled(false);
}

TfmTblView::~TfmTblView() { ds.removeObserver(this); }

grid::Grid *TfmTblView::Grid() const { return ui->grid; }
QAction *TfmTblView::acAdd() const { return ui->acAdd; }
QAction *TfmTblView::acEdit() const { return ui->acEdit; }
QAction *TfmTblView::acDel() const { return ui->acDel; }

void TfmTblView::setColumns(const QVector<grid::Column> &columns) { model_->setColumns(columns); }

void TfmTblView::ShowView(const TfmTblViewClass &AClass, QWidget *AOwner)
{
    const std::unique_ptr<TfmTblView> view(AClass(AOwner));
    view->FormCreate();
    Dialogs().exec(*view);
}

void TfmTblView::FormCreate()
{
    InitView();
    RefreshData();
}

void TfmTblView::InitView()
{
    const std::pair<QAction *, const char *> captions[] = {
        {ui->acAdd, "Добавить"}, {ui->acEdit, "Изменить"}, {ui->acDel, "Удалить"}};
    for (const auto &[action, text] : captions) {
        action->setText(Translate(QString::fromUtf8(text)));
        action->setToolTip(action->text());
    }
    TranslateForm(this);

    const IniFile desktop(MainServices().DesktopPath());
    const QString section = objectName();
    if (!desktop.sectionExists(section)) return;
    const QRect g = geometry();
    // A place off the screen or a size it cannot show is not taken as it
    // stands.
    setGeometry(BoundWindowGeometry(desktop.readInteger(section, QStringLiteral("left"), g.left()),
                                    desktop.readInteger(section, QStringLiteral("top"), g.top()),
                                    desktop.readInteger(section, QStringLiteral("width"), g.width()),
                                    desktop.readInteger(section, QStringLiteral("height"), g.height()),
                                    minimumSizeHint().expandedTo(QSize(100, 80))));
    // The model the grid shows: a view may show rows of its own making.
    grid::DataSetModel *shown = ui->grid->dataSetModel();
    QVector<grid::Column> columns = shown->columns();
    ReadColumnWidths(desktop, section, columns, 20);
    shown->setColumns(columns);
}

void TfmTblView::RefreshData()
{
    if (ds.isOpen())
        ds.reopen();
    else
        ds.open();
    UpdateButtons();
}

void TfmTblView::UpdateButtons()
{
    const bool allowed = FEditClass && CurrentUser && CurrentUser->HasRight(rightDictionaries);
    const bool hasRow = ds.isOpen() && ds.rowCount() > 0;
    ui->acAdd->setEnabled(allowed);
    ui->acEdit->setEnabled(allowed && hasRow);
    ui->acDel->setEnabled(allowed && hasRow);
}

void TfmTblView::runEditor(bool insert)
{
    CheckCurrentRight(rightDictionaries);
    const std::unique_ptr<TfmTblEdit> dialog(FEditClass(ds, this));
    try {
        if (insert)
            dialog->InsertRecord();
        else
            dialog->EditRecord();
    } catch (...) {
        UpdateButtons();
        throw;
    }
    UpdateButtons();
}

void TfmTblView::acAddExecute()
{
    ShowingErrors(this, [this] { runEditor(true); });
}

void TfmTblView::acEditExecute()
{
    ui->acEdit->setEnabled(false);
    ShowingErrors(this, [this] { runEditor(false); });
}

void TfmTblView::acDelExecute()
{
    ShowingErrors(this, [this] {
        CheckCurrentRight(rightDictionaries);
        if (AskYesNo(QStringLiteral("Удалить запись?"), this)) ds.remove();
    });
    // The last row gone leaves nothing to edit or delete.
    UpdateButtons();
}

void TfmTblView::saveLayout()
{
    IniFile desktop(MainServices().DesktopPath());
    const QString section = objectName();
    const QRect g = geometry();
    desktop.writeInteger(section, QStringLiteral("left"), g.left());
    desktop.writeInteger(section, QStringLiteral("top"), g.top());
    desktop.writeInteger(section, QStringLiteral("height"), g.height());
    desktop.writeInteger(section, QStringLiteral("width"), g.width());
    ui->grid->storeColumnWidths();
    WriteColumnWidths(desktop, section, ui->grid->dataSetModel()->columns());
    desktop.save();
}

void TfmTblView::done(int result)
{
    try {
        saveLayout();
    } catch (const std::exception &e) {
        ShowException(e, this);
    }
    QDialog::done(result);
}

void TfmTblView::dataSetChanged(db::DataSet &, const db::DataSetChange &change)
{
    if (change.kind == db::DataSetChange::Kind::Reset || change.kind == db::DataSetChange::Kind::RowRemoved ||
        change.kind == db::DataSetChange::Kind::RowInserted)
        UpdateButtons();
}
