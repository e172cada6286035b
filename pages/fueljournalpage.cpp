#include "pages/fueljournalpage.h"

#include "core/user.h"

#include <QAction>

TfrFuelJournalPage::TfrFuelJournalPage(QWidget *owner, TPageLayout layout, QHash<QString, QString> orderBy,
                                       QString reportName)
    : TfrPageCustom(owner, std::move(layout)), orderBy_(std::move(orderBy)), reportName_(std::move(reportName))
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

TPageLayout TfrFuelJournalPage::JournalLayout(const QString &name, const QString &select)
{
    TPageLayout l;
    l.Name = name;
    l.SelectSql = select + QStringLiteral("/*where 1=1 ?1 order by ?sort*/");
    l.RefreshSql = select + QStringLiteral(R"(where t."Id" = :"OLD_Id")");
    l.KeyField = QStringLiteral("Id");
    l.Generator = QStringLiteral("GEN_FuelOper_Id");
    return l;
}

QHash<QString, QString> TfrFuelJournalPage::JournalOrderBy(QHash<QString, QString> own)
{
    own.insert(QStringLiteral("Date"), QStringLiteral(R"(t."Date")"));
    own.insert(QStringLiteral("Azs"), QStringLiteral(R"(upper(a."Name"))"));
    own.insert(QStringLiteral("Fuel"), QStringLiteral(R"(upper(f."FuelName"))"));
    own.insert(QStringLiteral("Volume"), QStringLiteral(R"(t."Volume")"));
    return own;
}

QString TfrFuelJournalPage::GetOrderBy(const grid::Column &Column, const QString &Dir)
{
    const auto it = orderBy_.constFind(Column.field);
    if (it == orderBy_.constEnd())
        return TfrPageCustom::GetOrderBy(Column, Dir);
    // The key last, so equal values keep one order from read to read.
    return *it + Dir + QStringLiteral(R"(, t."Id")") + Dir;
}

void TfrFuelJournalPage::PrepareDataSet()
{
    TfrPageCustom::PrepareDataSet();
    FReportName = reportName_;
    FReportFile = reportName_ + QStringLiteral(".fr3");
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
