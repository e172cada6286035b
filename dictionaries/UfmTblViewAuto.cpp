#include "dictionaries/UfmTblViewAuto.h"

#include "dictionaries/UfmTblAutoEdit.h"
#include "dictionaries/dictionarygrid.h"

TfmTblViewAuto::TfmTblViewAuto(QWidget *owner) : TfmTblView(owner)
{
    setObjectName(QStringLiteral("fmTblViewAuto"));
    setWindowTitle(QStringLiteral("Справочник \"Автомобили\""));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(314, 477);
    ds.setSelectSql(
        QStringLiteral(R"(SELECT "AutoId", "Pin", "Number", "Description" FROM "Auto" ORDER BY UPPER("Number"))"));
    ds.setInsertSql(QStringLiteral(R"(execute procedure "Auto_IU"(:"AutoId",:"Pin",:"Number",:"Description"))"));
    ds.setUpdateSql(QStringLiteral(R"(execute procedure "Auto_IU"(:"OLD_AutoId",:"Pin",:"Number",:"Description"))"));
    ds.setDeleteSql(QStringLiteral(R"(execute procedure "Auto_DEL"(:"OLD_AutoId"))"));
    ds.setRefreshSql(QStringLiteral(
        R"(SELECT "AutoId", "Pin", "Number", "Description" FROM "Auto" WHERE "AutoId" = :"OLD_AutoId")"));
    ds.setGenerator(QStringLiteral("GEN_Id"), QStringLiteral("AutoId"));
    ds.setRequired(QStringLiteral("Number"));
    setColumns({grid::makeColumn(QStringLiteral("Number"), QStringLiteral("Номер"), 72),
                grid::makeColumn(QStringLiteral("Pin"), QStringLiteral("Код"), 66),
                grid::makeColumn(QStringLiteral("Description"), QStringLiteral("Описание"), 125)});
    UseCellSelection(*this);
    AddRecordMenu(*this);
    acDel()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
}

void TfmTblViewAuto::InitView()
{
    FEditClass = EditClassOf<TfmTblAutoEdit>();
    TfmTblView::InitView();
}
