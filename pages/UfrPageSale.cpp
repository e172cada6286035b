/*
 * The fuel sale journal page. Layout assembles the page description: the shared journal select
 * widened with fuel and car lookups, one procedure for both insert and update, the delete
 * procedure, the required fields and the grid columns. The constructor hands that layout to the
 * journal base and adds three document actions to the grid. Each action runs openDocument inside
 * ShowingErrors. UpdateActions enables the two row documents only for an open, non-empty journal
 * and a user with the dictionaries right, and openDocument checks services and that right again
 * before passing the dataset to the linked opener.
 */
#include "pages/UfrPageSale.h"

#include "core/localize.h"
#include "core/mainservices.h"
#include "pages/UfmPageSale_Filter.h"
#include "pages/UfmTblSaleEdit.h"
#include "platform/base/exception.h"
#include "platform/dialogs/dialogs.h"
#include "core/user.h"
#include "platform/grid/grid.h"

#include <QAction>

namespace {

// The extra select list gives the lookups the aliases Azs, Fuel and Auto that the grid columns
// name as fields. Both joins are left joins, so a sale whose fuel or car row is missing still
// appears.
const QString kFrom =
    TfrFuelJournalPage::JournalSelect(QStringLiteral("FuelSale"), QStringLiteral(R"(, a."Name" as "AzsName",
  t."Date", t."Doc", t."DocDate", t."Client", t."AutoId", t."FuelId", f."FuelName", t."Price", t."Volume", t."Money",
  au."Number" as "Auto", a."Name" as "Azs", f."FuelName" as "Fuel")"),
                                      QStringLiteral(R"(left join "Fuel" f on f."FuelId" = t."FuelId"
left join "Auto" au on au."AutoId" = t."AutoId"
)"));

using grid::makeColumn;

}  // namespace

TPageLayout TfrPageSale::Layout()
{
    TPageLayout l = JournalLayout(QStringLiteral("frPageSale"), QStringLiteral("FuelSale"), kFrom,
                                  QStringLiteral(R"(t."Client")"), QStringLiteral("sales"));
    AddTextSort(l, QStringLiteral("FuelSale"), QStringLiteral("Client"), 30);
    // The same procedure serves inserts and edits, which is why UpdateSql reuses it. Its
    // parameters take the row's field values by name.
    l.InsertSql = QStringLiteral(
        R"(execute procedure "FuelSale_IU"(:"Id", :"AzsId", :"TankId", :"OrgId", :"Date", :"Doc", :"DocDate", :"Client", :"AutoId", :"FuelId", :"Price", :"Volume"))");
    l.UpdateSql = l.InsertSql;
    l.DeleteSql = QStringLiteral(R"(execute procedure "FuelSale_DEL"(:"OLD_Id"))");
    l.RequiredFields = {QStringLiteral("AzsId"),  QStringLiteral("TankId"), QStringLiteral("Date"),
                        QStringLiteral("Client"), QStringLiteral("FuelId"), QStringLiteral("Volume"),
                        QStringLiteral("OrgId")};
    // Date starts sorted ascending. Volume and Money show their sums in the footer.
    l.Columns = {
        makeColumn("Date", "Дата", 104).withFormat(QStringLiteral("dd.mm.yy hh:mm")).sortable(grid::SortMarker::Up),
        makeColumn("Azs", "АЗС", 110).sortable(),
        makeColumn("OrgName", "Организация", 123),
        makeColumn("CardNo", "Карта", 107),
        makeColumn("Client", "Водитель", 111).sortable(),
        makeColumn("Auto", "Авто", 109),
        makeColumn("Fuel", "Вид топлива", 90).sortable(),
        makeColumn("Volume", "Объем, л", 70)
            .withFormat(QStringLiteral(",0.00"))
            .withFooter(grid::FooterKind::Sum, QStringLiteral(",0"))
            .sortable(),
        makeColumn("Price", "Цена, грн", 72).withFormat(QStringLiteral(",0.00")),
        makeColumn("Money", "Сумма, грн", 80)
            .withFormat(QStringLiteral(",0.00"))
            .withFooter(grid::FooterKind::Sum, QStringLiteral(",0")),
        makeColumn("Doc", "Примечание", 215),
    };
    l.ReportDataSetName = QStringLiteral("tbl_sale");
    l.FilterClass = FilterClassOf<TfmPageSaleFilter>();
    l.EditFormClass = EditClassOf<TfmTblSaleEdit>();
    return l;
}

TfrPageSale::TfrPageSale(QWidget *owner)
    : TfrFuelJournalPage(owner, Layout()),
      acTTN(new QAction(QStringLiteral("Товаро-транспортная накладная"), this)),
      acPayment(new QAction(QStringLiteral("Счет"), this)),
      acNakl(new QAction(QStringLiteral("Расходная накладная"), this))
{
    acTTN->setObjectName(QStringLiteral("acTTN"));
    acPayment->setObjectName(QStringLiteral("acPayment"));
    acNakl->setObjectName(QStringLiteral("acNakl"));
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    Grid()->addActions({separator, acPayment, acTTN, acNakl});
    // For each document kind this builds a slot that calls openDocument through ShowingErrors. An
    // Exception thrown there therefore goes to ShowingErrors instead of leaving the Qt slot.
    const auto guarded = [this](TSaleDocument document) {
        return [this, document] { ShowingErrors(this, [this, document] { openDocument(document); }); };
    };
    connect(acTTN, &QAction::triggered, this, guarded(TSaleDocument::Consignment));
    connect(acPayment, &QAction::triggered, this, guarded(TSaleDocument::Invoice));
    connect(acNakl, &QAction::triggered, this, guarded(TSaleDocument::DeliveryNote));
    // This is the first call that reaches the enabling below, because the base constructor's call
    // stops at the acTTN check.
    UpdateActions();
}

void TfrPageSale::UpdateActions()
{
    TfrFuelJournalPage::UpdateActions();
    if (!acTTN) return;  // the base constructor asks before the actions exist
    // The documents only read the row: the dictionaries right suffices.
    const bool hasRow = dataset.isOpen() && dataset.rowCount() > 0;
    const bool mayRead = CurrentUser && CurrentUser->HasRight(rightDictionaries);
    acTTN->setEnabled(mayRead && hasRow);
    acPayment->setEnabled(mayRead && hasRow);
    // The delivery note is a form of its own: also written on an empty page.
    acNakl->setEnabled(true);
}

void TfrPageSale::openDocument(TSaleDocument document)
{
    // An enabled action does not guarantee that the opener exists. When the services or the link
    // are absent, the user gets this translated error instead of a call through an empty function.
    if (!HasMainServices() || !MainServices().Links.OpenSaleDocument)
        throw Exception(Translate(QStringLiteral("Документ недоступен")));
    // The documents of a row follow the row's actions: the handler asks
    // for the right itself, whatever state the action is in.
    if (document != TSaleDocument::DeliveryNote) CheckCurrentRight(rightDictionaries);
    // The opener receives the dataset itself, not a copy of its values, and this page as the
    // owner.
    MainServices().Links.OpenSaleDocument(document, dataset, this);
}
