/*
 * Sets up the organization dictionary with plain SQL on the Organization table. It lists rows with
 * OrgId above 0 by name, inserts and updates all particulars, and deletes by the old key. Only
 * Name is shown; OrgId stays as a hidden column. InitView supplies TfmTblOrganizationEdit before
 * the base view runs.
 */
#include "dictionaries/UfmTblViewOrganization.h"

#include "dictionaries/UfmTblOrganizationEdit.h"

TfmTblViewOrganization::TfmTblViewOrganization(QWidget *owner) : TfmTblView(owner)
{
    setObjectName(QStringLiteral("fmTblViewOrganization"));
    setWindowTitle(QStringLiteral("Справочник \"Организации\""));
    TTableStatements table;
    table.Table = QStringLiteral("Organization");
    table.SelectSql = QStringLiteral(R"(SELECT * FROM "Organization" where "OrgId" > 0 order by "Name")");
    table.InsertSql = QStringLiteral(
        R"(INSERT INTO "Organization"( "OrgId", "Name", "Inn", "Edrpou", "Svid", "Address", "Bank", "Acct", "Mfo", )"
        R"("Tel", "Director", "Buchgalter" ) VALUES( :"OrgId", :"Name", :"Inn", :"Edrpou", :"Svid", :"Address", )"
        R"(:"Bank", :"Acct", :"Mfo", :"Tel", :"Director", :"Buchgalter" ))");
    // OrgId is also written from the row; the row is found by OLD_OrgId, the key it was read with.
    table.UpdateSql = QStringLiteral(
        R"(UPDATE "Organization" SET "OrgId" = :"OrgId", "Name" = :"Name", "Inn" = :"Inn", "Edrpou" = :"Edrpou", )"
        R"("Svid" = :"Svid", "Address" = :"Address", "Bank" = :"Bank", "Acct" = :"Acct", "Mfo" = :"Mfo", )"
        R"("Tel" = :"Tel", "Director" = :"Director", "Buchgalter" = :"Buchgalter" WHERE "OrgId" = :"OLD_OrgId")");
    table.DeleteSql = QStringLiteral(R"(DELETE FROM "Organization" WHERE "OrgId" = :"OLD_OrgId")");
    table.RefreshSql = QStringLiteral(
        R"(SELECT * FROM "Organization" where( "OrgId" > 0 ) and ( "Organization"."OrgId" = :"OLD_OrgId" ))");
    // New keys come from GEN_Id.
    table.KeyField = QStringLiteral("OrgId");
    table.Generator = QStringLiteral("GEN_Id");
    // A row without Name is refused before it is posted.
    table.RequiredFields = {QStringLiteral("Name")};
    SetStatements(table);
    setColumns({grid::makeColumn(QStringLiteral("OrgId"), QString()).hidden(),
                grid::makeColumn(QStringLiteral("Name"), QStringLiteral("Наименование"), 500)});
}

void TfmTblViewOrganization::InitView()
{
    // Set before the base, which reads FEditClass to allow add, edit and delete.
    FEditClass = EditClassOf<TfmTblOrganizationEdit>();
    TfmTblView::InitView();
}
