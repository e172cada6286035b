/*
 * Builds a pivot of organizations by fuels in the in-memory table mm and fills its cells from the
 * view's data set ds. BuildPivot reads every fuel and organization, redefines mm's fields and the
 * grid's columns, and appends an empty row per organization. SpreadValues then matches ds's rows
 * to mm's rows by OrgId and to columns by field name. BuildPivot must run first, since
 * SpreadValues only fills fields and rows that already exist.
 */
#include "dictionaries/fuelpivot.h"

#include "platform/grid/datasetmodel.h"
#include "platform/grid/grid.h"
#include "platform/text/textcut.h"

namespace {
const QString FuelPrefix = QStringLiteral("fuel");
const QString OrgIdField = QStringLiteral("OrgId");
const QString OrgNameField = QStringLiteral("OrgName");
}  // namespace

TfmTblFuelPivot::TfmTblFuelPivot(QWidget *owner)
    : TfmTblView(owner), dsFuel(*trSelect), dsOrg(*trSelect), pivotModel_(std::make_unique<grid::DataSetModel>(&mm))
{
    dsFuel.setSelectSql(
        QStringLiteral(R"(select "FuelId", "FuelNo", "FuelName", "Price" from "Fuel" order by "FuelNo")"));
    dsOrg.setSelectSql(
        QStringLiteral(R"(select "OrgId", "Name" from "Organization" o where "OrgId" > 0 order by upper("Name"))"));
    Grid()->setDataSetModel(pivotModel_.get());
}

// The grid is detached so that it does not keep the model destroyed with this object.
TfmTblFuelPivot::~TfmTblFuelPivot() { Grid()->setDataSetModel(nullptr); }

QString TfmTblFuelPivot::FuelField(const QVariant &fuelId) { return FuelPrefix + QString::number(fuelId.toInt()); }

int TfmTblFuelPivot::FuelIdOf(const QString &field)
{
    if (!field.startsWith(FuelPrefix)) return 0;
    // A suffix that is no number gives 0 from toInt, so such a field counts as no fuel.
    return field.mid(FuelPrefix.size()).toInt();
}

void TfmTblFuelPivot::BuildPivot(const std::function<void(grid::MemTable &)> &FirstRow)
{
    if (!dsFuel.isOpen()) dsFuel.open();
    if (!dsOrg.isOpen()) dsOrg.open();
    dsFuel.fetchAll();
    dsOrg.fetchAll();

    // Closing and clearing the fields first lets a later call rebuild the fuel columns from the
    // current Fuel rows.
    mm.close();
    mm.clearFields();
    mm.addField(OrgIdField, grid::FieldType::Integer);
    mm.addField(OrgNameField, grid::FieldType::String);
    QVector<grid::Column> columns{grid::makeColumn(OrgIdField, QString()).hidden(),
                                  grid::makeColumn(OrgNameField, QStringLiteral("Организация"), 200)};
    for (int i = 0; i < dsFuel.rowCount(); ++i) {
        const db::Record &fuel = dsFuel.row(i);
        const QString field = FuelField(fuel.value(QStringLiteral("FuelId")));
        mm.addField(field, grid::FieldType::Float);
        columns.append(
            grid::makeColumn(field, textcut::shownName(fuel.value(QStringLiteral("FuelName")).toString()), 80)
                .withFormat(QStringLiteral("0.00")));
    }
    mm.open();
    // FirstRow runs after open and before the organization rows, so the row it appends comes
    // first.
    if (FirstRow) FirstRow(mm);
    for (int i = 0; i < dsOrg.rowCount(); ++i) {
        const db::Record &org = dsOrg.row(i);
        mm.append();
        mm.setValue(OrgIdField, org.value(QStringLiteral("OrgId")));
        mm.setValue(OrgNameField, org.value(QStringLiteral("Name")));
        mm.post();
    }
    pivotModel_->setColumns(columns);
    if (!mm.isEmpty()) mm.first();
}

void TfmTblFuelPivot::SpreadValues(const QString &ValueField, bool EmptyFirst)
{
    // Rows are matched by key, so the current row is found again by key.
    const QVariant current = mm.isEmpty() ? QVariant() : mm.value(OrgIdField);
    QHash<int, int> rowOfOrg;
    for (int r = 0; r < mm.rowCount(); ++r) rowOfOrg.insert(mm.row(r).value(OrgIdField).toInt(), r);
    QStringList fuelFields;
    for (const db::Field &f : mm.fields())
        if (FuelIdOf(f.name) != 0) fuelFields.append(f.name);

    // Values are gathered per row first, so that each row of mm is edited only once below.
    QVector<QHash<QString, QVariant>> cells(mm.rowCount());
    if (!ds.isOpen()) ds.open();
    ds.fetchAll();
    for (int i = 0; i < ds.rowCount(); ++i) {
        const db::Record &r = ds.row(i);
        const auto row = rowOfOrg.constFind(r.value(OrgIdField).toInt());
        const QString field = FuelField(r.value(QStringLiteral("FuelId")));
        const QVariant value = r.value(ValueField);
        // Example: a ds row with OrgId 5, FuelId 7 and value 12.5 goes into the cells of OrgId 5's
        // row under fuel7.
        if (row == rowOfOrg.constEnd() || !fuelFields.contains(field) || value.isNull()) continue;
        cells[*row].insert(field, value.toDouble());
    }
    for (int r = 0; r < mm.rowCount(); ++r) {
        mm.setCurrentRow(r);
        mm.edit();
        for (const QString &field : fuelFields)
            if (EmptyFirst || cells[r].contains(field)) mm.setValue(field, cells[r].value(field));
        mm.post();
    }
    if (current.isValid())
        mm.locate(OrgIdField, current);
    else if (!mm.isEmpty())
        mm.first();
}
