/*
 * Sets up the vehicle dictionary over the Auto table, in a fixed-frame dialog listed by number
 * regardless of case. Inserts and updates go through Auto_IU and deletes through Auto_DEL.
 * InitView supplies TfmTblAutoEdit as the record dialog before the base runs, since the base reads
 * FEditClass.
 */
#include "dictionaries/UfmTblViewAuto.h"

#include "dictionaries/UfmTblAutoEdit.h"
#include "dictionaries/dictionarygrid.h"

TfmTblViewAuto::TfmTblViewAuto(QWidget *owner) : TfmTblView(owner)
{
    setObjectName(QStringLiteral("fmTblViewAuto"));
    setWindowTitle(QStringLiteral("Справочник \"Автомобили\""));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(314, 477);
    TTableStatements table;
    table.Table = QStringLiteral("Auto");
    const QString select = QStringLiteral(R"(SELECT "AutoId", "Pin", "Number", "Description" FROM "Auto")");
    table.SelectSql = select + QStringLiteral(R"( ORDER BY UPPER("Number"))");
    // Rereads one row by the key it was read with.
    table.RefreshSql = select + QStringLiteral(R"( WHERE "AutoId" = :"OLD_AutoId")");
    table.InsertSql = QStringLiteral(R"(execute procedure "Auto_IU"(:"AutoId",:"Pin",:"Number",:"Description"))");
    // The OLD_ key lets the procedure find the row even if its fields changed.
    table.UpdateSql = QStringLiteral(R"(execute procedure "Auto_IU"(:"OLD_AutoId",:"Pin",:"Number",:"Description"))");
    table.DeleteSql = QStringLiteral(R"(execute procedure "Auto_DEL"(:"OLD_AutoId"))");
    table.KeyField = QStringLiteral("AutoId");
    // New keys come from the GEN_Id generator, and a row without Number is refused.
    table.Generator = QStringLiteral("GEN_Id");
    table.RequiredFields = {QStringLiteral("Number")};
    SetStatements(table);
    setColumns({grid::makeColumn(QStringLiteral("Number"), QStringLiteral("Номер"), 72),
                grid::makeColumn(QStringLiteral("Pin"), QStringLiteral("Код"), 66),
                grid::makeColumn(QStringLiteral("Description"), QStringLiteral("Описание"), 125)});
    UseCellSelection(*this);
    AddRecordMenu(*this);
    acDel()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
}

void TfmTblViewAuto::InitView()
{
    // The base InitView allows deletes only when FEditClass is set, so it must be assigned first.
    FEditClass = EditClassOf<TfmTblAutoEdit>();
    TfmTblView::InitView();
}
