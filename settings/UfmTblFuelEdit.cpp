/*
 * Lays out the fuel editor: FuelNo and Price as number fields, FuelName as text, and the price
 * shown with digit grouping and two decimals. The code field is made the first control.
 */
#include "settings/UfmTblFuelEdit.h"

#include "records/recordeditors.h"
#include "platform/grid/dbeditors.h"

TfmTblFuelEdit::TfmTblFuelEdit(db::DataSet &ADataSet, QWidget *parent) : TfmTblEdit(ADataSet, parent)
{
    setObjectName(QStringLiteral("fmTblFuelEdit"));
    edNo = AddNumberEdit(*this, QStringLiteral("Код:"), QStringLiteral("FuelNo"), 0);
    edName = AddTextEdit(*this, QStringLiteral("Наименование:"), QStringLiteral("FuelName"));
    edPrice = AddNumberEdit(*this, QStringLiteral("Цена:"), QStringLiteral("Price"), 2);
    edPrice->setDisplayFormat(QStringLiteral("#,##0.00"));
    FFirstControl = edNo;
    resize(298, 156);
}
