/*
 * Lays out the tank editor from a terminal lookup, number fields and a fuel lookup, all bound to
 * columns of the tank dataset. Execute switches the dataset to insert or edit only while it is
 * browsing, refills both lookups and then hands over to the base Execute.
 */
#include "settings/UfmTblTankEdit.h"

#include "records/recordeditors.h"
#include "platform/db/dataset.h"
#include "platform/grid/dbeditors.h"

TfmTblTankEdit::TfmTblTankEdit(db::DataSet &ADataSet, db::DataSet &ATerminals, db::DataSet &AFuels, QWidget *parent)
    : TfmTblEdit(ADataSet, parent), Terminals(ATerminals), Fuels(AFuels)
{
    setObjectName(QStringLiteral("fmTblTankEdit"));
    cbTerminal = AddLookup(*this, QStringLiteral("Терминал:"), QStringLiteral("TerminalId"));
    edNo = AddNumberEdit(*this, QStringLiteral("Номер:"), QStringLiteral("TankNo"), 0);
    cbFuel = AddLookup(*this, QStringLiteral("Вид топлива:"), QStringLiteral("FuelId"));
    edHeight = AddNumberEdit(*this, QStringLiteral("Высота, мм:"), QStringLiteral("TotalHeight"), 0);
    edVolume = AddNumberEdit(*this, QStringLiteral("Вместимость, л:"), QStringLiteral("TotalVolume"), 0);
    edMinLevel = AddNumberEdit(*this, QStringLiteral("Мин. уровень, мм:"), QStringLiteral("MinLevel"), 0);
    resize(299, 254);
}

bool TfmTblTankEdit::Execute(bool AInsert)
{
    // A dataset that is already inserting or editing is left alone, so its pending values remain.
    if (Data().state() == db::DataSet::State::Browse) AInsert ? Data().insert() : Data().edit();
    // The pump editor passes false for the lookup its Save waits for. Here the terminal is passed
    // true and the fuel false.
    FillLookup(*cbTerminal, Terminals, QStringLiteral("TerminalId"), QStringLiteral("Name"), true);
    FillLookup(*cbFuel, Fuels, QStringLiteral("FuelId"), QStringLiteral("FuelName"), false);
    return TfmTblEdit::Execute(AInsert);
}
