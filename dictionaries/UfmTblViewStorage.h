#pragma once

#include "dictionaries/fuelpivot.h"
#include "platform/db/query.h"

class QAction;

// Fuel held in custody, organizations by fuels, with the inventory and the
// transfer between organizations.
class TfmTblViewStorage : public TfmTblFuelPivot {
    Q_OBJECT
public:
    explicit TfmTblViewStorage(QWidget *owner = nullptr);

    void InitView() override;
    void UpdateButtons() override;
    // Reads the volumes again (Reread: in a fresh read transaction); the
    // rows and columns stay as built, the current row stays on its
    // organization.
    void LoadVolumes(bool Reread);
    // The same after an inventory or a move was committed: its failure says
    // that the work stands.
    void LoadVolumesAfterSave();

    void acInvExecute();
    void acMoveExecute();

    // Runs Statement in the update transaction and commits it; on failure
    // rolls it back and throws, so nothing stays open or half done.
    void Run(db::Query &Statement);

    db::Query qryInv;
    db::Query qryMove;
    QAction *acInv;
    QAction *acMove;
};
