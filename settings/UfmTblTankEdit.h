#pragma once

#include "records/UfmTblEdit.h"

namespace grid {
class DbLookupComboBox;
class DbNumberEdit;
}  // namespace grid

// A tank of the settings window: its terminal (one of the station's), its
// number, its fuel and its measures.
class TfmTblTankEdit : public TfmTblEdit {
    Q_OBJECT
public:
    // ATerminals: the selected station's terminals; AFuels: every fuel.
    TfmTblTankEdit(db::DataSet &ADataSet, db::DataSet &ATerminals, db::DataSet &AFuels, QWidget *parent = nullptr);
    // The lists are read again each time: the station may have changed.
    bool Execute(bool AInsert) override;

    grid::DbLookupComboBox *cbTerminal, *cbFuel;
    grid::DbNumberEdit *edNo, *edHeight, *edVolume, *edMinLevel;

private:
    db::DataSet &Terminals, &Fuels;
};
