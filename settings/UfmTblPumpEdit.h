#pragma once

#include "records/UfmTblEdit.h"

namespace grid {
class DbLookupComboBox;
class DbNumberEdit;
}  // namespace grid

// A pump nozzle of the settings window: its terminal and tank (the
// station's), pump and nozzle numbers. Save waits for the terminal too.
class TfmTblPumpEdit : public TfmTblEdit {
    Q_OBJECT
public:
    // ATerminals, ATanks: the selected station's terminals and tanks.
    TfmTblPumpEdit(db::DataSet &ADataSet, db::DataSet &ATerminals, db::DataSet &ATanks, QWidget *parent = nullptr);
    bool Execute(bool AInsert) override;

    grid::DbLookupComboBox *cbTerminal, *cbTank;
    grid::DbNumberEdit *edPumpNo, *edNozzleNo;

private:
    db::DataSet &Terminals, &Tanks;
};
