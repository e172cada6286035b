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
      FModel(std::make_unique<grid::DataSetModel>(&ds)),
      FActions(this)
{
    ui->setupUi(this);
    ds.setUpdateTransaction(trUpdate.get());
    ds.setAutoCommit(true);
    ui->grid->setDataSetModel(FModel.get());
    ui->grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->grid->setFooterVisible(false);
    // Designed widths stand as they are, narrow ones included.
    ui->grid->horizontalHeader()->setMinimumSectionSize(1);
    ui->acAdd->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    ui->acDel->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    ui->ToolBar1->addAction(ui->acAdd);
    ui->ToolBar1->addAction(ui->acDel);
    addAction(ui->acEdit);
    FActions.Right = rightDictionaries;
    FActions.OnUpdate = [this] { UpdateButtons(); };
    FActions.Bind(ui->acAdd, ui->acEdit, ui->acDel);
    FActions.SetDataSet(&ds);
    // A disabled action does nothing when triggered.
    connect(ui->grid, &grid::Grid::rowDoubleClicked, ui->acEdit, &QAction::trigger);
}

// Out of line: the form's class is complete only here.
TfmTblView::~TfmTblView() = default;

grid::Grid *TfmTblView::Grid() const { return ui->grid; }
QAction *TfmTblView::acAdd() const { return ui->acAdd; }
QAction *TfmTblView::acEdit() const { return ui->acEdit; }
QAction *TfmTblView::acDel() const { return ui->acDel; }

void TfmTblView::setColumns(const QVector<grid::Column> &columns) { FModel->setColumns(columns); }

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
    FActions.AllowDelete = bool(FEditClass);
    FActions.SetEditClass(FEditClass);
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
    setGeometry(
        ReadWindowGeometry(desktop, section, g.size(), g.topLeft(), minimumSizeHint().expandedTo(QSize(100, 80))));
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

void TfmTblView::UpdateButtons() { FActions.Update(); }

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
