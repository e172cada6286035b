#pragma once

#include "records/UfmTblEdit.h"

namespace grid {
class DbEdit;
}

// A station of the settings window: its name and the person in charge.
class TfmTblAzsEdit : public TfmTblEdit {
    Q_OBJECT
public:
    TfmTblAzsEdit(db::DataSet &ADataSet, QWidget *parent = nullptr);
    grid::DbEdit *edName, *edOwner;
};
