#pragma once

#include "pages/fueloperedit.h"

class QComboBox;

// The record dialog of a fuel receipt: moment, station, tank,
// organization, consignment note number and date, supplier, fuel and
// volume. A row made from a card transaction always keeps what the
// terminal recorded.
class TfmTblIncomeEdit : public TfmFuelOperEdit {
    Q_OBJECT
public:
    TfmTblIncomeEdit(db::DataSet &dataSet, QWidget *parent);

    grid::DbEdit *eDoc;
    grid::DbDateTimeEdit *eDocDate;
    grid::DbComboBox *cbSupplier;

protected:
    void AddMiddleRows() override;
    void AddLastRows() override;
    bool LockCardMade() const override { return true; }
    void LoadOwnLists() override;
};
