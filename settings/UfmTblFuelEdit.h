#pragma once

#include "records/UfmTblEdit.h"

namespace grid {
class DbEdit;
class DbNumberEdit;
}  // namespace grid

// A fuel of the settings window: the code the terminals know it by, its
// name and its price.
class TfmTblFuelEdit : public TfmTblEdit {
    Q_OBJECT
public:
    TfmTblFuelEdit(db::DataSet &ADataSet, QWidget *parent = nullptr);
    grid::DbNumberEdit *edNo;
    grid::DbEdit *edName;
    grid::DbNumberEdit *edPrice;
};
