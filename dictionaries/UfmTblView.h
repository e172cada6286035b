#pragma once

#include "records/recordactions.h"
#include "records/tablestatements.h"
#include "platform/db/dataset.h"
#include "platform/grid/column.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace db {
class Transaction;
}
namespace grid {
class DataSetModel;
class Grid;
}  // namespace grid
namespace Ui {
class fmTblView;
}

class TfmTblView;
// Makes a view owned by Owner.
using TfmTblViewClass = std::function<TfmTblView *(QWidget *Owner)>;

// The modal dictionary window: a read-only grid over one data set with add,
// edit and delete through a record dialog class. The view reads and writes
// in two transactions of its own on the main window's database; every post
// and delete is committed at once. Its position, size and column widths
// are kept in desktop.ini under its object name.
//
// A descendant sets its object name, its table's statements (SetStatements)
// and the columns in its constructor; its InitView sets FEditClass (and
// builds what it needs) and then calls the base.
class TfmTblView : public QDialog {
    Q_OBJECT
public:
    explicit TfmTblView(QWidget *owner = nullptr);
    ~TfmTblView() override;

    // Makes a view of the class, runs FormCreate, shows it modally and frees
    // it whatever happens.
    static void ShowView(const TfmTblViewClass &AClass, QWidget *AOwner);

    // The creation steps that need the descendant's overrides.
    void FormCreate();

    virtual void InitView();
    // Reopens the data set, staying on the current row where it still is.
    virtual void RefreshData();
    // Add needs a dialog class and the dictionaries right; edit and delete
    // also a row. A view without a dialog class is read-only. Overrides
    // call the base first.
    virtual void UpdateButtons();

    void setColumns(const QVector<grid::Column> &columns);
    void SetStatements(const TTableStatements &table)
    {
        table.ApplyTo(ds);
        FActions.SetTable(table);
    }

    std::unique_ptr<db::Transaction> trSelect;
    std::unique_ptr<db::Transaction> trUpdate;
    db::DataSet ds;
    TfmTblEditClass FEditClass;

    grid::Grid *Grid() const;
    grid::DataSetModel *Model() const { return FModel.get(); }
    QAction *acAdd() const;
    QAction *acEdit() const;
    QAction *acDel() const;

protected:
    void done(int result) override;  // every way of closing writes the layout

private:
    void saveLayout();

    std::unique_ptr<Ui::fmTblView> ui;
    std::unique_ptr<grid::DataSetModel> FModel;
    TRecordActions FActions;  // declared last: it lets go of ds and the actions first
};

template <class T>
TfmTblViewClass ViewClassOf()
{
    return [](QWidget *owner) -> TfmTblView * { return new T(owner); };
}
