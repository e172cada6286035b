#include "settings/UfrTable.h"

#include "core/localize.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/grid.h"
#include "ui_UfrTable.h"

TfrTable::TfrTable(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::frTable>()), model_(std::make_unique<grid::DataSetModel>())
{
    ui->setupUi(this);
    ui->grid->setDataSetModel(model_.get());
    ui->grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->grid->setFooterVisible(false);
    ui->grid->setFitColumnsToWidth(true);
    const auto guarded = [this](void (TfrTable::*handler)()) {
        return [this, handler] { ShowingErrors(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(ui->btnAdd, &QPushButton::clicked, this, guarded(&TfrTable::btnAddClick));
    connect(ui->btnEdit, &QPushButton::clicked, this, guarded(&TfrTable::btnEditClick));
    connect(ui->btnDel, &QPushButton::clicked, this, guarded(&TfrTable::btnDelClick));
    // A double click edits only where Edit could be pressed.
    connect(ui->grid, &grid::Grid::rowDoubleClicked, this, [this] {
        if (ui->btnEdit->isEnabled()) ui->btnEdit->click();
    });
}

TfrTable::~TfrTable()
{
    delete FEditForm;
    if (FDataSet) FDataSet->removeObserver(this);
}

grid::Grid *TfrTable::Grid() const { return ui->grid; }
QPushButton *TfrTable::btnAdd() const { return ui->btnAdd; }
QPushButton *TfrTable::btnEdit() const { return ui->btnEdit; }
QPushButton *TfrTable::btnDel() const { return ui->btnDel; }

void TfrTable::Setup(db::DataSet &ADataSet, const QVector<grid::Column> &AColumns, TfmTblEditClass AEditFormClass,
                     db::Transaction &ATransaction)
{
    for (QPushButton *b : {ui->btnAdd, ui->btnEdit, ui->btnDel}) b->setText(Translate(b->text()));
    FEditFormClass = std::move(AEditFormClass);
    if (FDataSet) FDataSet->removeObserver(this);
    FDataSet = &ADataSet;
    FDataSet->setUpdateTransaction(&ATransaction);
    FDataSet->addObserver(this);
    model_->setDataSet(FDataSet);
    model_->setColumns(AColumns);
    if (!FDataSet->isOpen()) FDataSet->open();
    UpdateButtons();
}

void TfrTable::UpdateButtons()
{
    const bool active = FDataSet && FDataSet->isOpen();
    const bool hasRow = active && FDataSet->currentRow() >= 0;
    ui->btnAdd->setEnabled(active && FEditFormClass && AllowInsert);
    ui->btnEdit->setEnabled(active && FEditFormClass && AllowUpdate && hasRow);
    ui->btnDel->setEnabled(active && AllowDelete && hasRow);
}

TfmTblEdit *TfrTable::GetEditForm()
{
    if (!FEditForm) FEditForm = FEditFormClass(*FDataSet, this);
    return FEditForm;
}

void TfrTable::btnAddClick()
{
    if (FDataSet && FEditFormClass) GetEditForm()->InsertRecord();
}

void TfrTable::btnEditClick()
{
    if (FDataSet && FEditFormClass && FDataSet->currentRow() >= 0) GetEditForm()->EditRecord();
}

void TfrTable::btnDelClick()
{
    if (!FDataSet || FDataSet->currentRow() < 0) return;
    if (AskYesNo(Translate(QStringLiteral("Удалить запись?")), this)) FDataSet->remove();
}

void TfrTable::dataSetChanged(db::DataSet &, const db::DataSetChange &change)
{
    using Kind = db::DataSetChange::Kind;
    if (change.kind == Kind::Reset || change.kind == Kind::CurrentChanged || change.kind == Kind::RowRemoved ||
        change.kind == Kind::RowInserted)
        UpdateButtons();
}

void TfrTable::dataSetDestroyed(db::DataSet &)
{
    FDataSet = nullptr;
    UpdateButtons();
}
