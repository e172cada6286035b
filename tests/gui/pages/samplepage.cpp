/*
 * Defines the sample fuel page from three parts: a filter dialog with a name field and a fuel
 * list, a record dialog bound to the fuel's number and name, and the page description. The
 * description joins these to the fuel statements, columns, filter keys and sort expressions. The
 * base page builds its select from the description. The tests' statements show the commented @wh
 * and @sort part replaced by the filter's conditions and the chosen order. The base page also
 * creates the filter and record dialogs from the classes named in the description.
 */
#include "tests/gui/pages/samplepage.h"

#include "core/widgets/listfillers.h"
#include "core/mainservices.h"
#include "platform/grid/dbeditors.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

TfmFuelFilter::TfmFuelFilter(QWidget *owner) : TfmFilter(owner)
{
    setObjectName(QStringLiteral("fmFuelFilter"));
    auto *form = new QFormLayout;
    // The cast assumes the Controls() panel's layout is a QBoxLayout; the form is nested inside
    // it.
    static_cast<QBoxLayout *>(Controls()->layout())->addLayout(form);
    edName = new QLineEdit(Controls());
    cbFuel = new QComboBox(Controls());
    form->addRow(QStringLiteral("Название"), edName);
    form->addRow(QStringLiteral("Топливо"), cbFuel);
}

void TfmFuelFilter::BuildConditions()
{
    // The base conditions come first, then this page's two.
    TfmFilter::BuildConditions();
    // The key "Name" must match a FilterFields entry in Layout, which maps it to the "FuelName"
    // column.
    AddTextCondition(QStringLiteral("Name"), edName->text(), QStringLiteral("Название"));
    AddListCondition(QStringLiteral("Fuel"), cbFuel, QStringLiteral("Топливо"));
}

void TfmFuelFilter::LoadLists()
{
    // Counts calls so tests can check the lists load only at the first showing.
    ++listLoads;
    // Entries are ordered by FuelNo. With eight fuels the tests see nine entries, the first of
    // which adds no condition.
    FillComboBox(MainServices().trSelect(), cbFuel,
                 QStringLiteral(R"(select "FuelId", "FuelName" from "Fuel" order by "FuelNo")"), 0, 1, true);
}

TfmFuelEdit::TfmFuelEdit(db::DataSet &dataSet, QWidget *parent) : TfmTblEdit(dataSet, parent)
{
    setObjectName(QStringLiteral("fmFuelEdit"));
    edNo = new grid::DbNumberEdit(Client());
    edNo->setDecimals(0);
    edNo->bind(&dataSet, QStringLiteral("FuelNo"));
    edName = new grid::DbEdit(Client());
    edName->bind(&dataSet, QStringLiteral("FuelName"));
    ClientLayout()->addRow(QStringLiteral("Код"), edNo);
    ClientLayout()->addRow(QStringLiteral("Название"), edName);
    // The dialog starts on the name field.
    FFirstControl = edName;
}

TPageLayout TfrPageFuel::Layout()
{
    TPageLayout l;
    l.Name = QStringLiteral("frPageFuel");
    l.SelectSql = QStringLiteral(
        R"(select "FuelId" as "id", "FuelNo", "FuelName", "Price" from "Fuel" /*where 1=1 @wh order by @sort*/)");
    // Insert and update share one procedure, which receives the key as well.
    l.InsertSql = QStringLiteral(R"(execute procedure "Fuel_IU" :id, :FuelNo, :FuelName, :Price)");
    l.UpdateSql = l.InsertSql;
    l.Table = QStringLiteral("Fuel");
    // OLD_id is the key of the row as it was read.
    l.DeleteSql = QStringLiteral(R"(execute procedure "Fuel_DEL" :OLD_id)");
    l.KeyField = QStringLiteral("id");
    // New rows take their key from GEN_Id, which the fixture moves to 1000, above the tests' own
    // ids.
    l.Generator = QStringLiteral("GEN_Id");
    l.RequiredFields = {QStringLiteral("FuelNo"), QStringLiteral("FuelName")};
    l.Columns = {
        grid::makeColumn(QStringLiteral("FuelNo"), QStringLiteral("Топливо|Код"), 90)
            .sortable()
            .withFooter(grid::FooterKind::Count, QStringLiteral("Записей:  0")),
        grid::makeColumn(QStringLiteral("FuelName"), QStringLiteral("Топливо|Название"), 160).sortable(),
        grid::makeColumn(QStringLiteral("Price"), QStringLiteral("Цена"), 80)
            .withFormat(QStringLiteral(",0.00"))
            .withFooter(grid::FooterKind::Sum, QStringLiteral(",0.00"))
            .sortable(),
    };
    // Maps each condition key to the column expression it is compared with.
    l.FilterFields = {{QStringLiteral("Name"), {QStringLiteral(R"("FuelName")")}},
                      {QStringLiteral("Fuel"), {QStringLiteral(R"("FuelId")")}}};
    // Names sort without regard to case, then by code.
    l.SortExpressions = {
        {QStringLiteral("FuelName"), {QStringLiteral(R"(upper("FuelName"))"), QStringLiteral(R"("FuelNo")")}}};
    l.ReportName = QStringLiteral("fuels");
    l.ReportDataSetName = QStringLiteral("tbl_fuel");
    // The page creates its filter and record dialogs from these classes.
    l.FilterClass = FilterClassOf<TfmFuelFilter>();
    l.EditFormClass = EditClassOf<TfmFuelEdit>();
    return l;
}

TfrPageFuel::TfrPageFuel(QWidget *owner) : TfrPageCustom(owner, Layout()) {}
