#pragma once

#include "records/UfmTblEdit.h"

class QLineEdit;
namespace grid {
class DbEdit;
class DbNumberEdit;
}  // namespace grid

// One price of the prices pivot: the organization and fuel shown, the
// price edited in the pivot's row.
class TfmTblFuelbyOrgEdit : public TfmTblEdit {
    Q_OBJECT
public:
    TfmTblFuelbyOrgEdit(db::DataSet &ADataSet, QWidget *parent = nullptr);

    // Shows FuelName and binds the price editor to the fuel's field.
    void BindFuel(const QString &FuelName, const QString &Field);

    grid::DbEdit *eOrg;
    QLineEdit *eFuelName;
    grid::DbNumberEdit *ePrice;
};
