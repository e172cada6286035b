#pragma once

#include "records/UfmTblEdit.h"
#include "records/tablestatements.h"
#include "platform/db/dataset.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QWidget;

// Add, edit and delete of a grid's rows through a record dialog, the same
// wherever rows are kept: the data pages, the dictionary windows and the
// settings window's tables. It decides when each action may run (a data
// set, a dialog class, a row, the owner's permission and the user's right),
// checks the right again when the action runs, asks before deleting and
// keeps the controls' enabling in step with the rows.
class TRecordActions : public QObject, private db::DataSetObserver {
    Q_OBJECT
public:
    // Owner: the parent of the questions and errors, and of the dialogs
    // unless DialogParent says otherwise.
    explicit TRecordActions(QWidget *Owner);
    ~TRecordActions() override;

    // The rows acted on; followed until it is replaced or destroyed.
    void SetDataSet(db::DataSet *DataSet);
    db::DataSet *DataSet() const { return FDataSet; }
    // Add and edit run this dialog class; none: there is nothing to add or
    // edit with.
    void SetEditClass(TfmTblEditClass EditClass);
    const TfmTblEditClass &EditClass() const { return FEditClass; }
    // The table the rows are of and their key field, from the owner's
    // statements: a delete the database refuses names the row the operator
    // asked for by them, whatever the delete statement's condition names.
    void SetTable(const TTableStatements &Table);

    // The right every action needs; none: the window that embeds the rows
    // has checked it already.
    std::optional<quint8> Right;
    // What the owner offers.
    bool AllowInsert = true, AllowUpdate = true, AllowDelete = true;
    // One dialog made at first use and kept while the controller lives
    // (its lookups are read once); otherwise a dialog per action.
    bool KeepDialog = false;
    QWidget *DialogParent = nullptr;
    // Runs each dialog: a page holds its reloads back meanwhile.
    std::function<void(const std::function<void()> &)> Runner;
    // The owner's own enabling, run instead of Update() whenever the rows
    // or their current row change; it calls Update() first.
    std::function<void()> OnUpdate;

    // What each control runs; empty: Add, Edit or Delete.
    struct Handlers {
        std::function<void()> Add, Edit, Delete;
    };
    // Each control runs its handler with errors shown to the operator, and
    // is enabled as the action may run.
    void Bind(QAction *Add, QAction *Edit, QAction *Delete, Handlers Handlers = {});
    void Bind(QAbstractButton *Add, QAbstractButton *Edit, QAbstractButton *Delete, Handlers Handlers = {});

    bool CanAdd() const;
    bool CanEdit() const;
    bool CanDelete() const;
    void Update();

    // The actions; failures reach the caller. Each does nothing where it
    // may not run (a control may be triggered while its state is stale) and
    // refuses without the right. Delete asks Question, or "Удалить запись?"
    // when empty; a row that another row still needs is refused with the
    // text naming that row (core/deleterefusal.h).
    void Add();
    void Edit();
    void Delete(const QString &Question = QString());

    TfmTblEdit *KeptDialog() const { return FKeptDialog.get(); }

private:
    template <class Control, class Signal>
    void bindControls(Control *const (&Controls)[3], Signal Triggered, Handlers Handlers);
    bool hasRow() const;
    // The action has what it needs to run, the right aside.
    bool ready(bool Allowed, bool NeedsClass, bool NeedsRow) const;
    bool hasRight() const;
    void checkRight() const;
    void runDialog(bool Insert);
    void refresh();
    void dataSetChanged(db::DataSet &dataSet, const db::DataSetChange &change) override;
    void dataSetDestroyed(db::DataSet &dataSet) override;

    QWidget *FOwner;
    db::DataSet *FDataSet = nullptr;
    TfmTblEditClass FEditClass;
    QString FTable, FKeyField;
    std::unique_ptr<TfmTblEdit> FKeptDialog;
    std::function<void(bool)> FEnable[3];
    bool FRunning = false;
};
