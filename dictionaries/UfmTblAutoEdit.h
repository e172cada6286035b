#pragma once

#include "records/UfmTblEdit.h"

namespace grid {
class DbEdit;
}

// The vehicle's number, code and description.
class TfmTblAutoEdit : public TfmTblEdit {
    Q_OBJECT
public:
    TfmTblAutoEdit(db::DataSet &ADataSet, QWidget *parent = nullptr);

    grid::DbEdit *eNumber, *ePin, *eDescription;
};
