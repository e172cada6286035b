/*
 * Declares the organization dialog; eName stays nullptr until the constructor sets it.
 */
#pragma once

#include "records/UfmTblEdit.h"

namespace grid {
class DbEdit;
}

// An organization's name and particulars.
class TfmTblOrganizationEdit : public TfmTblEdit {
    Q_OBJECT
public:
    TfmTblOrganizationEdit(db::DataSet &ADataSet, QWidget *parent = nullptr);

    grid::DbEdit *eName = nullptr;
};
