/*
 * Defines the fuel receipt journal's layout on the shared fuel journal base. It gives the select
 * over "FuelIncome" with its tank and fuel joins, sorts on document number, document date and
 * supplier, the stored procedures for insert, update and delete, the required fields, and the grid
 * columns. The receipt filter dialog and edit form complete the layout, and the constructor passes
 * Layout() to TfrFuelJournalPage.
 */
#include "pages/UfrPageIncome.h"

#include "pages/UfmPageIncome_Filter.h"
#include "pages/UfmTblIncomeEdit.h"

namespace {

// JournalSelect gets the table, the extra select fields (which begin with a comma) and the joins
// that supply "TankNo" and "Fuel".
const QString kFrom =
    TfrFuelJournalPage::JournalSelect(QStringLiteral("FuelIncome"), QStringLiteral(R"(, tn."TankNo",
  t."Date", t."Doc", t."DocDate", t."Supplier", t."FuelId", t."Volume",
  a."Name" as "Azs", f."FuelName" as "Fuel")"),
                                      QStringLiteral(R"(left join "Tank" tn on tn."TankId" = t."TankId"
left join "Fuel" f on f."FuelId" = t."FuelId"
)"));

using grid::makeColumn;

}  // namespace

TPageLayout TfrPageIncome::Layout()
{
    TPageLayout l = JournalLayout(QStringLiteral("frPageIncome"), QStringLiteral("FuelIncome"), kFrom,
                                  QStringLiteral(R"(t."Supplier")"), QStringLiteral("incomes"));
    AddTextSort(l, QStringLiteral("FuelIncome"), QStringLiteral("Doc"), 30);
    // DocDate sorts by the plain column expression, not through AddTextSort.
    l.SortExpressions.insert(QStringLiteral("DocDate"), {QStringLiteral(R"(t."DocDate")")});
    AddTextSort(l, QStringLiteral("FuelIncome"), QStringLiteral("Supplier"), 30);
    l.InsertSql = QStringLiteral(
        R"(execute procedure "FuelIncome_IU"(:"Id", :"OrgId", :"TankId", :"Date", :"Doc", :"DocDate", :"Supplier", :"Volume"))");
    // Update calls the same procedure as insert, but passes the old "Id", so it names the row
    // being changed.
    l.UpdateSql = QStringLiteral(
        R"(execute procedure "FuelIncome_IU"(:"OLD_Id", :"OrgId", :"TankId", :"Date", :"Doc", :"DocDate", :"Supplier", :"Volume"))");
    l.DeleteSql = QStringLiteral(R"(execute procedure "FuelIncome_DEL"(:"OLD_Id"))");
    // Every value the procedures take except the id must be present.
    l.RequiredFields = {QStringLiteral("TankId"),  QStringLiteral("Date"),     QStringLiteral("Doc"),
                        QStringLiteral("DocDate"), QStringLiteral("Supplier"), QStringLiteral("Volume"),
                        QStringLiteral("OrgId")};
    l.Columns = {
        makeColumn("Date", "Дата", 104).withFormat(QStringLiteral("dd.mm.yy hh:mm")).sortable(grid::SortMarker::Up),
        makeColumn("Azs", "АЗС", 110).sortable(),
        makeColumn("OrgName", "Организация", 96),
        makeColumn("CardNo", "Карта|№", 107),
        makeColumn("CardOwner", "Карта|Владелец", 100),
        makeColumn("CardDescription", "Карта|Описание", 100),
        makeColumn("Doc", "ТТН|Номер", 80).sortable(),
        makeColumn("DocDate", "ТТН|Дата", 70).withFormat(QStringLiteral("dd.mm.yy")).sortable(),
        makeColumn("Supplier", "ТТН|Поставщик", 111).sortable(),
        makeColumn("TankNo", "Р-р", 43),
        makeColumn("Fuel", "Вид топлива", 90).sortable(),
        // A receipt is measured to the hundredth of a litre: its decimals show.
        makeColumn("Volume", "Объем", 80)
            .withFormat(QStringLiteral(",0.00"))
            .withFooter(grid::FooterKind::Sum, QStringLiteral(",0.00"))
            .sortable(),
    };
    // Templates see these rows as "tbl_income" instead of the default "tbl".
    l.ReportDataSetName = QStringLiteral("tbl_income");
    l.FilterClass = FilterClassOf<TfmPageIncomeFilter>();
    l.EditFormClass = EditClassOf<TfmTblIncomeEdit>();
    return l;
}

TfrPageIncome::TfrPageIncome(QWidget *owner) : TfrFuelJournalPage(owner, Layout()) {}
