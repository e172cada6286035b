#pragma once

#include "records/recordactions.h"
#include "records/tablestatements.h"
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
class TfrTable : public QWidget {
    Q_OBJECT
public:
    explicit TfrTable(QWidget *parent = nullptr);
    ~TfrTable() override;

    // Called once by the embedding window: the data set and its table's
    // statements (its writes go into ATransaction), its columns and the
    // dialog class (none: no add or edit). Opens the data set.
    void Setup(db::DataSet &ADataSet, const TTableStatements &ATable, const QVector<grid::Column> &AColumns,
               TfmTblEditClass AEditFormClass, db::Transaction &ATransaction);

    // The buttons follow the data set: none while it is closed; Add with a
    // dialog class; Edit with a dialog class and a row; Delete with a row.
    // What the frame offers (all by default) is set on Actions().
    void UpdateButtons() { FActions.Update(); }
    TRecordActions &Actions() { return FActions; }

    db::DataSet *DataSet() const { return FActions.DataSet(); }
    TfmTblEdit *EditForm() const { return FActions.KeptDialog(); }
    grid::Grid *Grid() const;
    grid::DataSetModel *Model() const { return FModel.get(); }
    QPushButton *btnAdd() const;
    QPushButton *btnEdit() const;
    QPushButton *btnDel() const;

private:
    std::unique_ptr<Ui::frTable> ui;
    std::unique_ptr<grid::DataSetModel> FModel;
    TRecordActions FActions;  // after ui: it goes first, its kept dialog with it
};
