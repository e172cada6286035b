#pragma once

#include "records/UfmTblEdit.h"
#include "platform/db/dataset.h"
#include "platform/grid/column.h"

#include <QWidget>

#include <memory>

class QPushButton;
namespace db {
class Transaction;
}
namespace grid {
class DataSetModel;
class Grid;
}  // namespace grid
namespace Ui {
class frTable;
}

// An embeddable read-only grid over one data set with Add, Edit and Delete
// beside it. Adding and editing run through one record dialog, made at the
// first use and kept. The frame checks no right (its window does) and
// commits nothing: the rows go into the embedding window's transaction.
class TfrTable : public QWidget, private db::DataSetObserver {
    Q_OBJECT
public:
    explicit TfrTable(QWidget *parent = nullptr);
    ~TfrTable() override;

    // Called once by the embedding window: the data set (its writes go into
    // ATransaction), its columns and the dialog class (none: no add or
    // edit). Opens the data set.
    void Setup(db::DataSet &ADataSet, const QVector<grid::Column> &AColumns, TfmTblEditClass AEditFormClass,
               db::Transaction &ATransaction);

    // The buttons follow the data set: none while it is closed; Add with a
    // dialog class; Edit with a dialog class and a row; Delete with a row.
    void UpdateButtons();

    // Which operations the frame offers (all by default).
    bool AllowInsert = true, AllowUpdate = true, AllowDelete = true;

    db::DataSet *DataSet() const { return FDataSet; }
    TfmTblEdit *EditForm() const { return FEditForm; }
    grid::Grid *Grid() const;
    grid::DataSetModel *Model() const { return model_.get(); }
    QPushButton *btnAdd() const;
    QPushButton *btnEdit() const;
    QPushButton *btnDel() const;

public slots:
    void btnAddClick();
    void btnEditClick();
    void btnDelClick();

private:
    TfmTblEdit *GetEditForm();
    void dataSetChanged(db::DataSet &dataSet, const db::DataSetChange &change) override;
    void dataSetDestroyed(db::DataSet &dataSet) override;

    std::unique_ptr<Ui::frTable> ui;
    std::unique_ptr<grid::DataSetModel> model_;
    db::DataSet *FDataSet = nullptr;
    TfmTblEditClass FEditFormClass;
    TfmTblEdit *FEditForm = nullptr;  // a child of the frame
};
