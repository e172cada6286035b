/*
 * Shows fuel prices as a pivot of organizations by fuels and saves each edited cell to the
 * database at once. The constructor selects the stored prices from FuelPriceByOrg. InitView adds a
 * row with OrgId 0 whose cells take the prices of the fuel list, then spreads the stored Price
 * values over the pivot. A click records the clicked column in FColumn. A double click then edits
 * that column's field of the pivot row mm in TfmTblFuelbyOrgEdit, and SavePrice runs
 * FuelPriceByOrg_U in trUpdate.
 */
#include "dictionaries/UfmTblFuelPriceByOrg.h"

#include "core/user.h"
#include "dictionaries/UfmTblFuelbyOrgEdit.h"
#include "dictionaries/dictionarygrid.h"
#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/grid.h"

TfmTblFuelPriceByOrg::TfmTblFuelPriceByOrg(QWidget *owner)
    : TfmTblFuelPivot(owner),
      qryUpdate(*trUpdate, QStringLiteral(R"(EXECUTE PROCEDURE "FuelPriceByOrg_U"(:OrgId, :FuelId, :Price))"))
{
    setObjectName(QStringLiteral("fmTblFuelPriceByOrg"));
    setWindowTitle(QStringLiteral("Справочник \"Цены на топливо\""));
    ds.setSelectSql(QStringLiteral(R"(select "OrgId", "FuelId", "Price" from "FuelPriceByOrg")"));
    UseCellSelection(*this);
    // rowDoubleClicked passes only the row, so the column of the cell comes from the last click.
    connect(Grid(), &QAbstractItemView::clicked, this, [this](const QModelIndex &i) { gridCellClick(i.column()); });
    connect(Grid(), &grid::Grid::rowDoubleClicked, this, [this](int row) {
        if (row >= 0) gridDblClick();
    });
}

void TfmTblFuelPriceByOrg::InitView()
{
    // Fills the row with OrgId 0 from dsFuel: a fuel with FuelId 3 and Price 52.5 puts 52.5 into
    // the field FuelField(3).
    BuildPivot([this](grid::MemTable &pivot) {
        pivot.append();
        pivot.setValue(QStringLiteral("OrgId"), 0);
        pivot.setValue(QStringLiteral("OrgName"), QStringLiteral("<по умолчанию>"));
        for (int i = 0; i < dsFuel.rowCount(); ++i) {
            const db::Record &fuel = dsFuel.row(i);
            pivot.setValue(FuelField(fuel.value(QStringLiteral("FuelId"))),
                           fuel.value(QStringLiteral("Price")).toDouble());
        }
        pivot.post();
    });
    SpreadValues(QStringLiteral("Price"), false);
    // The pivot's current row starts at its first row before the base view runs.
    mm.first();
    TfmTblFuelPivot::InitView();
}

void TfmTblFuelPriceByOrg::gridCellClick(int Column) { FColumn = Column; }

void TfmTblFuelPriceByOrg::gridDblClick()
{
    // FColumn is -1 until the first click, so a double click before any click does nothing; the
    // user also needs the dictionaries right.
    if (!CurrentUser || !CurrentUser->HasRight(rightDictionaries) || FColumn < 0 ||
        FColumn >= PivotModel()->columnCount())
        return;
    const grid::Column column = PivotModel()->column(FColumn);
    const int fuelId = FuelIdOf(column.field);
    // A fuelId of 0 means the column holds no fuel price, so nothing is edited.
    if (fuelId == 0 || mm.isEmpty()) return;
    // Kept so that a failed save can put the cell back.
    const QVariant before = mm.value(column.field);
    // The dialog writes straight into mm; unique_ptr frees it on every return.
    const std::unique_ptr<TfmTblFuelbyOrgEdit> dialog(new TfmTblFuelbyOrgEdit(mm, this));
    dialog->BindFuel(column.title, column.field);
    if (!dialog->EditRecord()) return;
    // An emptied cell removes the organization's own price, so that the
    // default applies again (a stored 0 would sell its fuel for nothing);
    // on the default row it leaves the fuel without a price, read as 0.
    const QVariant typed = mm.value(column.field);
    // Blanks count as empty: "  " is emptied, while "12.5" is not.
    const bool emptied = typed.isNull() || typed.toString().trimmed().isEmpty();
    const QVariant price = emptied ? QVariant() : QVariant(typed.toDouble());
    const bool defaultRow = mm.value(QStringLiteral("OrgId")).toInt() == 0;
    try {
        SavePrice(mm.value(QStringLiteral("OrgId")), fuelId, price);
        mm.edit();
        // The database is written first and mm only after that. On the default row an emptied cell
        // is stored as NULL but shows 0.0; on an organization's row it shows empty.
        mm.setValue(column.field, emptied && defaultRow ? QVariant(0.0) : price);
        mm.post();
    } catch (const std::exception &e) {
        // The cell goes back to what the database still holds.
        mm.edit();
        mm.setValue(column.field, before);
        mm.post();
        ShowException(e, this);
    }
}

void TfmTblFuelPriceByOrg::SavePrice(const QVariant &OrgId, int FuelId, const QVariant &Price)
{
    // A transaction left active is rolled back, so each price gets a fresh one.
    if (trUpdate->isActive()) trUpdate->rollback();
    trUpdate->start();
    try {
        qryUpdate.setParam(QStringLiteral("OrgId"), OrgId.toInt());
        qryUpdate.setParam(QStringLiteral("FuelId"), FuelId);
        qryUpdate.setParam(QStringLiteral("Price"), Price);
        qryUpdate.exec();
        trUpdate->commit();
    } catch (...) {
        // The check is there because the failure may come from commit, after which the transaction
        // may already be over.
        if (trUpdate->isActive()) trUpdate->rollback();
        throw;
    }
}
