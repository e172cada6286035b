#include "pages/fueljournalpage.h"

#include "core/localize.h"
#include "core/user.h"
#include "platform/base/exception.h"

#include <QAction>

TfrFuelJournalPage::TfrFuelJournalPage(QWidget *owner, TPageLayout layout) : TfrPageCustom(owner, std::move(layout)) {}

// The lookups are outer joins though every row has them (their keys are
// required and checked by the database): so the journal leads the join and
// its own indexes give the rows in the page's order, a screen at a time.
QString TfrFuelJournalPage::JournalSelect(const QString &table, const QString &columns, const QString &joins)
{
    return QStringLiteral(R"(select t."Id", t."CardTransId", c."CardId", c."CardNo", o."OrgId", o."Name" as "OrgName",
  c."Owner" as "CardOwner", c."Description" as "CardDescription", t."AzsId", t."TankId")") +
           columns + QStringLiteral("\nfrom \"") + table + QStringLiteral(R"(" t
left join "CardTransaction" ct on ct."TransId" = t."CardTransId"
left join "Card" c on c."CardId" = ct."CardId"
left join "Organization" o on o."OrgId" = t."OrgId"
left join "Azs" a on a."AzsId" = t."AzsId"
)") + joins;
}

TPageLayout TfrFuelJournalPage::JournalLayout(const QString &name, const QString &table, const QString &select,
                                              const QString &partyField, const QString &reportName)
{
    TPageLayout l;
    l.Name = name;
    l.Table = table;
    l.SelectSql = select + QStringLiteral("/*where 1=1 @wh @plan order by @sort*/");
    l.RefreshSql = select + QStringLiteral(R"(where t."Id" = :"OLD_Id")");
    l.KeyField = QStringLiteral("Id");
    l.Generator = QStringLiteral("GEN_FuelOper_Id");
    const auto field = [](const QString &expr) { return TFilterField{expr}; };
    l.FilterFields = {
        {QStringLiteral("CardNo"), field(QStringLiteral(R"(c."CardNo")"))},
        {QStringLiteral("Owner"), field(QStringLiteral(R"(c."Owner")"))},
        {QStringLiteral("Description"), field(QStringLiteral(R"(c."Description")"))},
        {QStringLiteral("Org"), field(QStringLiteral(R"(t."OrgId")"))},
        {QStringLiteral("Date"), field(QStringLiteral(R"(t."Date")"))},
        {QStringLiteral("Azs"), field(QStringLiteral(R"(t."AzsId")"))},
        {QStringLiteral("Party"), field(partyField)},
        {QStringLiteral("Fuel"), field(QStringLiteral(R"(t."FuelId")"))},
    };
    // The footers' rows: every lookup is joined by its key and never changes
    // the count, so the journal alone gives the same sums; a condition on the
    // card looks it up through the card transaction the row came from.
    l.AggregateSql = QStringLiteral(R"(select t.* from "%1" t /*where 1=1 @wh*/)").arg(table);
    l.AggregateFilterFields = l.FilterFields;
    for (const char *column : {"CardNo", "Owner", "Description"})
        l.AggregateFilterFields[QString::fromLatin1(column)] = field(
            QStringLiteral(
                R"((select c."%1" from "CardTransaction" ct join "Card" c on c."CardId" = ct."CardId" where ct."TransId" = t."CardTransId"))")
                .arg(QLatin1String(column)));
    // A station or fuel is followed by the row's key of it and its time,
    // so that each one's rows come through the journal's index on that key.
    l.SortExpressions = {
        {QStringLiteral("Date"), {QStringLiteral(R"(t."Date")")}},
        {QStringLiteral("Azs"),
         {QStringLiteral(R"(upper(a."Name"))"), QStringLiteral(R"(t."AzsId")"), QStringLiteral(R"(t."Date")")}},
        {QStringLiteral("Fuel"),
         {QStringLiteral(R"(upper(f."FuelName"))"), QStringLiteral(R"(t."FuelId")"), QStringLiteral(R"(t."Date")")}},
        {QStringLiteral("Volume"), {QStringLiteral(R"(t."Volume")")}},
    };
    const auto index = [&](const char *which) { return QStringLiteral("IX_%1_%2").arg(table, QLatin1String(which)); };
    l.SortGroups = {
        {QStringLiteral("Azs"),
         {QStringLiteral(R"(select "AzsId", upper("Name") from "Azs")"), QStringLiteral(R"(t."AzsId")"),
          index("AzsDate"), index("AzsDateDesc")}},
        {QStringLiteral("Fuel"),
         {QStringLiteral(R"(select "FuelId", upper("FuelName") from "Fuel")"), QStringLiteral(R"(t."FuelId")"),
          index("FuelDate"), index("FuelDateDesc")}},
    };
    // Rows are read as they are shown: a journal of years opens at once.
    l.Fetch = db::DataSet::FetchMode::OnDemand;
    l.SortKey = QStringLiteral(R"(t."Id")");
    l.ReportName = reportName;
    return l;
}

// The engine sorts a text by its upper-cased characters without the
// trailing spaces, a shorter one first (as if filled with the lowest
// character), and equal texts by the key: the text so filled to its full
// width, then the key at its full width, compares the same way.
void TfrFuelJournalPage::AddTextSort(TPageLayout &layout, const QString &table, const QString &column, int width)
{
    layout.SortExpressions.insert(
        column,
        {QStringLiteral(R"(rpad(trim(trailing from upper(t."%1")), %2, ascii_char(0)) || lpad(t."Id", 10, '0'))")
             .arg(column)
             .arg(width)});
    const QString index = QStringLiteral("IX_%1_%2Id").arg(table, column);
    layout.KeyedSorts.insert(column, {index, index + QStringLiteral("Desc")});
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
