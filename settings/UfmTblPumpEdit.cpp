#include "settings/UfmTblPumpEdit.h"

#include "records/recordeditors.h"
#include "platform/db/dataset.h"
#include "platform/grid/dbeditors.h"

TfmTblPumpEdit::TfmTblPumpEdit(db::DataSet &ADataSet, db::DataSet &ATerminals, db::DataSet &ATanks, QWidget *parent)
    : TfmTblEdit(ADataSet, parent), Terminals(ATerminals), Tanks(ATanks)
{
    setObjectName(QStringLiteral("fmTblPumpEdit"));
    cbTerminal = AddLookup(*this, QStringLiteral("Терминал:"), QStringLiteral("TerminalId"));
    edPumpNo = AddNumberEdit(*this, QStringLiteral("ТРК:"), QStringLiteral("PumpNo"), 0);
    edNozzleNo = AddNumberEdit(*this, QStringLiteral("Пистолет:"), QStringLiteral("NozzleNo"), 0);
    cbTank = AddLookup(*this, QStringLiteral("Резервуар:"), QStringLiteral("TankId"));
    resize(299, 179);
}

bool TfmTblPumpEdit::Execute(bool AInsert)
{
    if (Data().state() == db::DataSet::State::Browse) AInsert ? Data().insert() : Data().edit();
    // A pump is worked by its terminal: without one the row cannot be
    // stored, so Save waits for it like for the numbers.
    FillLookup(*cbTerminal, Terminals, QStringLiteral("TerminalId"), QStringLiteral("Name"), false);
    FillLookup(*cbTank, Tanks, QStringLiteral("TankId"), QStringLiteral("TankName"), true);
    return TfmTblEdit::Execute(AInsert);
}
