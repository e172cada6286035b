/*
 * Joins a grid and three buttons to a TRecordActions. The constructor binds the buttons and lets a
 * double click stand for Edit. Setup later hands over the data set, the table's statements, the
 * columns, the dialog class and the transaction for writes, then opens the data set. The buttons'
 * enabling follows FActions from then on.
 */
#include "settings/UfrTable.h"

#include "core/localize.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/grid.h"
#include "ui_UfrTable.h"

TfrTable::TfrTable(QWidget *parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::frTable>()),
      FModel(std::make_unique<grid::DataSetModel>()),
      FActions(this)
{
    ui->setupUi(this);
    ui->grid->setDataSetModel(FModel.get());
    ui->grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->grid->setFooterVisible(false);
    ui->grid->setFitColumnsToWidth(true);
    // The record dialog is made once and reused, which is what EditForm returns.
    FActions.KeepDialog = true;
    FActions.Bind(ui->btnAdd, ui->btnEdit, ui->btnDel);
    // A double click edits only where Edit could be pressed.
    connect(ui->grid, &grid::Grid::rowDoubleClicked, this, [this] {
        // The click goes through the button, so it runs the same path Edit runs and is ignored
        // while Edit is disabled.
        if (ui->btnEdit->isEnabled()) ui->btnEdit->click();
    });
}

TfrTable::~TfrTable() = default;

grid::Grid *TfrTable::Grid() const { return ui->grid; }
QPushButton *TfrTable::btnAdd() const { return ui->btnAdd; }
QPushButton *TfrTable::btnEdit() const { return ui->btnEdit; }
QPushButton *TfrTable::btnDel() const { return ui->btnDel; }

void TfrTable::Setup(db::DataSet &ADataSet, const TTableStatements &ATable, const QVector<grid::Column> &AColumns,
                     TfmTblEditClass AEditFormClass, db::Transaction &ATransaction)
{
    // The captions come from the ui file, and each Setup call passes them through Translate.
    for (QPushButton *b : {ui->btnAdd, ui->btnEdit, ui->btnDel}) b->setText(Translate(b->text()));
    ATable.ApplyTo(ADataSet);
    ADataSet.setUpdateTransaction(&ATransaction);
    FModel->setDataSet(&ADataSet);
    FModel->setColumns(AColumns);
    FActions.SetEditClass(std::move(AEditFormClass));
    FActions.SetTable(ATable);
    FActions.SetDataSet(&ADataSet);
    // A data set that is already open is not reopened, so its rows and its current row stay.
    if (!ADataSet.isOpen()) ADataSet.open();
}
