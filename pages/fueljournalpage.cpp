#include "pages/fueljournalpage.h"

#include "core/localize.h"
#include "core/user.h"
#include "platform/base/exception.h"

#include <QAction>

TfrFuelJournalPage::TfrFuelJournalPage(QWidget *owner, TPageLayout layout) : TfrPageCustom(owner, std::move(layout))
{
}

QString TfrFuelJournalPage::JournalSelect(const QString &table, const QString &columns, const QString &joins)
{
    return QStringLiteral(R"(select t."Id", t."CardTransId", c."CardId", c."CardNo", o."OrgId", o."Name" as "OrgName",
  c."Owner" as "CardOwner", c."Description" as "CardDescription", t."AzsId", t."TankId")")
        + columns + QStringLiteral("\nfrom \"") + table + QStringLiteral(R"(" t
left join "CardTransaction" ct on ct."TransId" = t."CardTransId"
left join "Card" c on c."CardId" = ct."CardId"
join "Organization" o on o."OrgId" = t."OrgId"
join "Azs" a on a."AzsId" = t."AzsId"
)") + joins;
}

TPageLayout TfrFuelJournalPage::JournalLayout(const QString &name, const QString &select, const QString &partyField,
                                              const QString &reportName)
{
    TPageLayout l;
    l.Name = name;
    l.SelectSql = select + QStringLiteral("/*where 1=1 @wh order by @sort*/");
    l.RefreshSql = select + QStringLiteral(R"(where t."Id" = :"OLD_Id")");
    l.KeyField = QStringLiteral("Id");
    l.Generator = QStringLiteral("GEN_FuelOper_Id");
    const auto field = [](const QString &expr) { return TFilterField{expr}; };
    l.FilterFields = {
        {QStringLiteral("CardNo"), field(QStringLiteral(R"(c."CardNo")"))},
        {QStringLiteral("Owner"), field(QStringLiteral(R"(c."Owner")"))},
        {QStringLiteral("Description"), field(QStringLiteral(R"(c."Description")"))},
        {QStringLiteral("Org"), field(QStringLiteral(R"(o."OrgId")"))},
        {QStringLiteral("Date"), field(QStringLiteral(R"(t."Date")"))},
        {QStringLiteral("Azs"), field(QStringLiteral(R"(a."AzsId")"))},
        {QStringLiteral("Party"), field(partyField)},
        {QStringLiteral("Fuel"), field(QStringLiteral(R"(f."FuelId")"))},
    };
    l.SortExpressions = {
        {QStringLiteral("Date"), {QStringLiteral(R"(t."Date")")}},
        {QStringLiteral("Azs"), {QStringLiteral(R"(upper(a."Name"))")}},
        {QStringLiteral("Fuel"), {QStringLiteral(R"(upper(f."FuelName"))")}},
        {QStringLiteral("Volume"), {QStringLiteral(R"(t."Volume")")}},
    };
    l.SortKey = QStringLiteral(R"(t."Id")");
    l.ReportName = reportName;
    return l;
}

void TfrFuelJournalPage::UpdateActions()
{
    TfrPageCustom::UpdateActions();
    const bool mayRegister = CurrentUser && CurrentUser->HasRight(rightFuelJournals);
    const bool byHand =
        dataset.isOpen() && dataset.currentRow() >= 0 && dataset.record().asInteger(QStringLiteral("CardTransId")) == 0;
    acAdd()->setEnabled(acAdd()->isEnabled() && mayRegister);
    acEdit()->setEnabled(acEdit()->isEnabled() && mayRegister);
    acDel()->setEnabled(acDel()->isEnabled() && mayRegister && byHand);
}

// The actions' states follow these rules, but a handler may run while a
// state is stale or without its action: each checks them again.
void TfrFuelJournalPage::CheckMayRegister() const
{
    CheckCurrentRight(rightDictionaries);
    CheckCurrentRight(rightFuelJournals);
}

void TfrFuelJournalPage::acAddExecute()
{
    CheckMayRegister();
    TfrPageCustom::acAddExecute();
}

void TfrFuelJournalPage::acEditExecute()
{
    CheckMayRegister();
    TfrPageCustom::acEditExecute();
}

void TfrFuelJournalPage::acDelExecute()
{
    CheckMayRegister();
    // A row made from a card transaction belongs to that transaction.
    if (dataset.isOpen() && dataset.currentRow() >= 0 && dataset.record().asInteger(QStringLiteral("CardTransId")) != 0)
        throw Exception(Translate(QStringLiteral("Нет прав")));
    TfrPageCustom::acDelExecute();
}
