#include "records/recordactions.h"

#include "core/deleterefusal.h"
#include "core/localize.h"
#include "core/user.h"
#include "platform/db/savepoint.h"
#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QPointer>

#include <utility>

TRecordActions::TRecordActions(QWidget *Owner) : DialogParent(Owner), FOwner(Owner) {}

TRecordActions::~TRecordActions()
{
    // The kept dialog goes before its parent window does.
    FKeptDialog.reset();
    if (FDataSet) FDataSet->removeObserver(this);
}

void TRecordActions::SetDataSet(db::DataSet *DataSet)
{
    if (FDataSet) FDataSet->removeObserver(this);
    FDataSet = DataSet;
    if (FDataSet) FDataSet->addObserver(this);
    refresh();
}

void TRecordActions::SetTable(const TTableStatements &Table)
{
    FTable = Table.Table;
    FKeyField = Table.KeyField;
}

void TRecordActions::SetEditClass(TfmTblEditClass EditClass)
{
    FEditClass = std::move(EditClass);
    FKeptDialog.reset();
    refresh();
}

template <class Control, class Signal>
void TRecordActions::bindControls(Control *const (&Controls)[3], Signal Triggered, Handlers Handlers)
{
    const std::function<void()> defaults[3] = {[this] { Add(); }, [this] { Edit(); }, [this] { Delete(); }};
    std::function<void()> chosen[3] = {std::move(Handlers.Add), std::move(Handlers.Edit), std::move(Handlers.Delete)};
    for (int i = 0; i < 3; ++i) {
        Control *control = Controls[i];
        std::function<void()> handler = chosen[i] ? std::move(chosen[i]) : defaults[i];
        connect(control, Triggered, this, [this, handler = std::move(handler)] {
            ShowingErrors(FOwner, handler);
            // A failed action may still have changed what can run next.
            refresh();
        });
        QPointer<Control> guarded(control);
        FEnable[i] = [guarded](bool enabled) {
            if (guarded) guarded->setEnabled(enabled);
        };
    }
    Update();
}

void TRecordActions::Bind(QAction *Add, QAction *Edit, QAction *Delete, Handlers Handlers)
{
    QAction *const controls[3] = {Add, Edit, Delete};
    bindControls(controls, &QAction::triggered, std::move(Handlers));
}

void TRecordActions::Bind(QAbstractButton *Add, QAbstractButton *Edit, QAbstractButton *Delete, Handlers Handlers)
{
    QAbstractButton *const controls[3] = {Add, Edit, Delete};
    bindControls(controls, &QAbstractButton::clicked, std::move(Handlers));
}

bool TRecordActions::hasRow() const { return FDataSet && FDataSet->isOpen() && FDataSet->currentRow() >= 0; }

bool TRecordActions::ready(bool Allowed, bool NeedsClass, bool NeedsRow) const
{
    return !FRunning && Allowed && FDataSet && FDataSet->isOpen() && (!NeedsClass || FEditClass) &&
           (!NeedsRow || hasRow());
}

bool TRecordActions::hasRight() const { return !Right || (CurrentUser && CurrentUser->HasRight(*Right)); }

bool TRecordActions::CanAdd() const { return ready(AllowInsert, true, false) && hasRight(); }

bool TRecordActions::CanEdit() const { return ready(AllowUpdate, true, true) && hasRight(); }

bool TRecordActions::CanDelete() const { return ready(AllowDelete, false, true) && hasRight(); }

void TRecordActions::Update()
{
    const bool states[3] = {CanAdd(), CanEdit(), CanDelete()};
    for (int i = 0; i < 3; ++i)
        if (FEnable[i]) FEnable[i](states[i]);
}

void TRecordActions::refresh()
{
    if (OnUpdate)
        OnUpdate();
    else
        Update();
}

void TRecordActions::checkRight() const
{
    if (Right) CheckCurrentRight(*Right);
}

void TRecordActions::runDialog(bool Insert)
{
    const auto run = [&] {
        std::unique_ptr<TfmTblEdit> once;
        TfmTblEdit *dialog = nullptr;
        if (KeepDialog) {
            if (!FKeptDialog) FKeptDialog.reset(FEditClass(*FDataSet, DialogParent));
            dialog = FKeptDialog.get();
        } else {
            once.reset(FEditClass(*FDataSet, DialogParent));
            dialog = once.get();
        }
        if (Insert)
            dialog->InsertRecord();
        else
            dialog->EditRecord();
    };
    // While the dialog is up nothing else runs: a double click on the grid
    // behind it must not open a second one.
    FRunning = true;
    Update();
    try {
        if (Runner)
            Runner(run);
        else
            run();
    } catch (...) {
        // A dialog that failed before it was shown (a list it reads) leaves
        // no row half begun for the next action to find.
        if (FDataSet && FDataSet->isOpen() && FDataSet->state() != db::DataSet::State::Browse) FDataSet->cancel();
        FRunning = false;
        refresh();
        throw;
    }
    FRunning = false;
    refresh();
}

void TRecordActions::Add()
{
    if (!ready(AllowInsert, true, false)) return;
    checkRight();
    runDialog(true);
}

void TRecordActions::Edit()
{
    if (!ready(AllowUpdate, true, true)) return;
    checkRight();
    runDialog(false);
}

void TRecordActions::Delete(const QString &Question)
{
    if (!ready(AllowDelete, false, true)) return;
    checkRight();
    if (AskYesNo(Question.isEmpty() ? Translate(QStringLiteral("Удалить запись?")) : Question, FOwner)) {
        // The refusal of a row its delete takes along names the row asked for.
        const db::Record &row = FDataSet->record();
        std::optional<DeletedRow> asked;
        if (!FTable.isEmpty() && row.contains(FKeyField)) asked = DeletedRow{FTable, row.value(FKeyField)};
        // A delete that waits for another window's commit is a part of its
        // own there, as a record dialog's save is.
        RunDelete(
            FDataSet->updateTransaction(), [this] { db::writeAsPart(*FDataSet, [this] { FDataSet->remove(); }); },
            asked);
    }
}

void TRecordActions::dataSetChanged(db::DataSet &, const db::DataSetChange &change)
{
    using Kind = db::DataSetChange::Kind;
    if (change.kind == Kind::Reset || change.kind == Kind::CurrentChanged || change.kind == Kind::RowRemoved ||
        change.kind == Kind::RowInserted)
        refresh();
}

void TRecordActions::dataSetDestroyed(db::DataSet &)
{
    FDataSet = nullptr;
    // Only the controls: the owner may be going too.
    Update();
}
