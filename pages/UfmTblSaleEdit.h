#pragma once

#include "pages/fueloperedit.h"

class QComboBox;

// The record dialog of a fuel issue: moment, station, tank, organization,
// driver, vehicle, fuel, price, volume and note. A row made from a card
// transaction keeps what the terminal recorded unless the user may change
// transactions.
class TfmTblSaleEdit : public TfmFuelOperEdit {
    Q_OBJECT
public:
    TfmTblSaleEdit(db::DataSet &dataSet, QWidget *parent);

    grid::DbComboBox *cbClient;
    grid::DbLookupComboBox *cbAuto;
    grid::DbNumberEdit *ePrice;
    grid::DbEdit *eDoc;

public slots:
    // An issue of no fuel, or a negative one, is refused.
    void btnOkClick() override;

protected:
    void AddMiddleRows() override;
    void AddLastRows() override;
    bool LockCardMade() const override;
    void LoadOwnLists() override;
};
