#pragma once

#include "dictionaries/UfmTblView.h"
#include "platform/grid/memtable.h"

#include <memory>

// A table view whose grid shows organizations by fuels: the in-memory
// table mm with "OrgId" (hidden), "OrgName" and one floating-point field
// "fuel" + FuelId per fuel in "FuelNo" order, filled by the descendant.
// dsFuel and dsOrg read in the view's read transaction; the base's data
// set ds holds whatever rows the descendant spreads over the cells.
class TfmTblFuelPivot : public TfmTblView {
    Q_OBJECT
public:
    explicit TfmTblFuelPivot(QWidget *owner = nullptr);
    ~TfmTblFuelPivot() override;

    // The pivot's field of a fuel and the fuel of a field ("fuel7": 7; any
    // other field: 0).
    static QString FuelField(const QVariant &fuelId);
    static int FuelIdOf(const QString &field);

    grid::MemTable mm;
    db::DataSet dsFuel;
    db::DataSet dsOrg;
    grid::DataSetModel *PivotModel() const { return pivotModel_.get(); }

protected:
    // Opens dsFuel and dsOrg, defines mm's fields and the grid's columns
    // and appends a row per organization with empty cells; FirstRow, when
    // given, is appended before them (the default row of the prices).
    void BuildPivot(const std::function<void(grid::MemTable &)> &FirstRow = {});
    // Puts each row of ds whose organization has a row and whose fuel has
    // a column into its cell (NULL values and other rows are left out);
    // EmptyFirst empties every fuel cell before. ValueField names ds's
    // value. The current row stays on its organization.
    void SpreadValues(const QString &ValueField, bool EmptyFirst);

private:
    std::unique_ptr<grid::DataSetModel> pivotModel_;
};
