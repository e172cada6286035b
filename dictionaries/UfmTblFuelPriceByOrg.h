#pragma once

#include "dictionaries/fuelpivot.h"
#include "platform/db/query.h"

// The fuel prices as organizations by fuels: the default row ("Fuel"
// prices) first, then each organization's own prices. A double click on a
// price cell edits that price and stores it at once.
class TfmTblFuelPriceByOrg : public TfmTblFuelPivot {
    Q_OBJECT
public:
    explicit TfmTblFuelPriceByOrg(QWidget *owner = nullptr);

    void InitView() override;

    void gridCellClick(int Column);
    void gridDblClick();

    db::Query qryUpdate;
    int FColumn = -1;  // the grid column last clicked

private:
    // Stores one price in a transaction of its own; on failure nothing
    // stays open.
    void SavePrice(const QVariant &OrgId, int FuelId, const QVariant &Price);
};
