/*
 * Shows fuel held in custody as a pivot of organizations by fuels, with two more actions on the
 * toolbar and the grid's context menu. Inventory and transfer each open a dialog that fills qryInv
 * or qryMove and hands it to Run, which executes it in trUpdate and commits. An accepted dialog
 * then rereads the volumes through LoadVolumesAfterSave. UpdateButtons enables both actions only
 * for a user with the fuel journals right and a pivot that is open and not empty.
 */
#include "dictionaries/UfmTblViewStorage.h"

#include "core/localize.h"
#include "core/user.h"
#include "dictionaries/UfmTblViewStorageInv.h"
#include "dictionaries/UfmTblViewStorageMove.h"
#include "platform/db/aftercommit.h"
#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/grid.h"

#include <QAction>
#include <QToolBar>

TfmTblViewStorage::TfmTblViewStorage(QWidget *owner)
    : TfmTblFuelPivot(owner),
      qryInv(*trUpdate,
             QStringLiteral(R"(EXECUTE PROCEDURE "FuelStorage_Inv"(:OrgId, :FuelId, :Volume, :Description))")),
      qryMove(*trUpdate,
              QStringLiteral(
                  R"(EXECUTE PROCEDURE "FuelStorage_Move"(:OrgFromId, :OrgToId, :FuelId, :Volume, :Description))")),
      acInv(new QAction(QStringLiteral("Инвентаризация"), this)),
      acMove(new QAction(QStringLiteral("Перемещение"), this))
{
    setObjectName(QStringLiteral("fmTblViewStorage"));
    setWindowTitle(QStringLiteral("Ответственное хранение"));
    resize(548, 345);
    ds.setSelectSql(QStringLiteral(R"(select "OrgId", "FuelId", "Volume" from "FuelStorage")"));
    connect(acInv, &QAction::triggered, this, &TfmTblViewStorage::acInvExecute);
    connect(acMove, &QAction::triggered, this, &TfmTblViewStorage::acMoveExecute);
    // Without a toolbar named ToolBar1, the actions are still reachable from the context menu.
    if (auto *bar = findChild<QToolBar *>(QStringLiteral("ToolBar1"))) {
        bar->addSeparator();
        bar->addAction(acInv);
        bar->addAction(acMove);
    }
    Grid()->setContextMenuPolicy(Qt::ActionsContextMenu);
    Grid()->addActions({acInv, acMove});
    // Both start disabled until UpdateButtons sees a filled pivot.
    acInv->setEnabled(false);
    acMove->setEnabled(false);
}

void TfmTblViewStorage::InitView()
{
    BuildPivot();
    LoadVolumes(false);
    // The captions set in the constructor are translated here.
    for (QAction *a : {acInv, acMove}) a->setText(Translate(a->text()));
    TfmTblFuelPivot::InitView();
}

void TfmTblViewStorage::LoadVolumes(bool Reread)
{
    if (Reread) {
        // Closing ds and ending trSelect makes the next spread read the volumes in a new read
        // transaction.
        ds.close();
        if (trSelect->isActive()) trSelect->rollback();
    }
    SpreadValues(QStringLiteral("Volume"), true);
    UpdateButtons();
}

void TfmTblViewStorage::UpdateButtons()
{
    // Runs the base first so the add, edit and delete states are set before these two.
    TfmTblFuelPivot::UpdateButtons();
    const bool allowed = CurrentUser && CurrentUser->HasRight(rightFuelJournals) && mm.isOpen() && !mm.isEmpty();
    acInv->setEnabled(allowed);
    acMove->setEnabled(allowed);
}

void TfmTblViewStorage::Run(db::Query &Statement)
{
    CheckCurrentRight(rightFuelJournals);
    // A transaction already active is used as it stands instead of being restarted.
    if (!trUpdate->isActive()) trUpdate->start();
    try {
        Statement.exec();
        trUpdate->commit();
    } catch (...) {
        if (trUpdate->isActive()) trUpdate->rollback();
        throw;
    }
}

void TfmTblViewStorage::LoadVolumesAfterSave()
{
    // The reread runs through afterCommit, which is given the saved message and the failure text.
    db::afterCommit(Translate(QStringLiteral("Запись сохранена")),
                    Translate(QStringLiteral("прочитать остатки заново не удалось")), [this] { LoadVolumes(true); });
}

void TfmTblViewStorage::acInvExecute()
{
    try {
        // The action's state follows the right; the handler checks it again.
        CheckCurrentRight(rightFuelJournals);
        TfmTblViewStorageInv dialog(*this);
        // The dialogs accept only after Run has committed, so the volumes are reread only when
        // something was written.
        if (Dialogs().exec(dialog) == QDialog::Accepted) LoadVolumesAfterSave();
    } catch (const std::exception &e) {
        // Any failure, the right check included, is shown here and goes no further.
        ShowException(e, this);
    }
}

void TfmTblViewStorage::acMoveExecute()
{
    try {
        CheckCurrentRight(rightFuelJournals);
        TfmTblViewStorageMove dialog(*this);
        if (Dialogs().exec(dialog) == QDialog::Accepted) LoadVolumesAfterSave();
    } catch (const std::exception &e) {
        ShowException(e, this);
    }
}
