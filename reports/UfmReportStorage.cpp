/*
 * Defines the custody report. The constructor makes three data sets with the lambda make, each
 * given its select, wrapped in rows and registered under its template name. OpenData always reads
 * the custody volumes again. It opens the inventory and transfer lists for the chosen period only
 * when the check box asks for them. The check box also enables or disables the period editors, and
 * GetValue passes its state and the period text to the template.
 */
#include "reports/UfmReportStorage.h"

#include "platform/db/dataset.h"
#include "platform/report/dbrows.h"

#include "ui_UfmReportStorage.h"

namespace {

// Every fuel is paired with every organization whose id is above zero (join on 1 = 1). The left
// join gives a null volume where nothing is held, so each pair has a line. The lines are ordered
// by organization name and then by fuel number.
const char *const kStorage =
    R"(select f."FuelId", f."FuelName", org."OrgId", org."Name" as "OrgName" , fs."Volume")"
    R"( from "Fuel" f join "Organization" org on 1 = 1)"
    R"( left join "FuelStorage" fs on (fs."FuelId" = f."FuelId") and (fs."OrgId" = org."OrgId"))"
    R"( where org."OrgId" > 0 order by upper(org."Name"), f."FuelNo")";
const char *const kInv = R"(select inv."Date", org."Name" as "OrgName", f."FuelName", inv."Volume", inv."Description")"
                         R"( from "FuelStorageInv" inv join "Organization" org on org."OrgId" = inv."OrgId")"
                         R"( join "Fuel" f on f."FuelId" = inv."FuelId")"
                         R"( where inv."Date" >= :dateFrom and inv."Date" <= :dateTo order by inv."Date")";
const char *const kMove =
    R"(select mv."Date", org1."Name" as "OrgFromName", org2."Name" as "OrgToName", f."FuelName",)"
    R"( mv."Volume", mv."Description" from "FuelStorageMove" mv)"
    R"( join "Organization" org1 on org1."OrgId" = mv."OrgFromId")"
    R"( join "Organization" org2 on org2."OrgId" = mv."OrgToId" join "Fuel" f on f."FuelId" = mv."FuelId")"
    R"( where mv."Date" >= :dateFrom and mv."Date" <= :dateTo order by mv."Date")";

}  // namespace

TfmReportStorage::TfmReportStorage(QWidget *parent)
    : TfmReportDialog(QStringLiteral("report_storage.fr3"), parent), ui(std::make_unique<Ui::fmReportStorage>())
{
    ui->setupUi(this);
    const auto make = [this](std::unique_ptr<db::DataSet> &ds, std::unique_ptr<report::DataSetRows> &rows,
                             const char *sql, const char *name) {
        ds = std::make_unique<db::DataSet>(trSelect());
        ds->setSelectSql(QString::fromUtf8(sql));
        rows = std::make_unique<report::DataSetRows>(*ds);
        AddRows(QString::fromLatin1(name), rows.get());
    };
    make(dataset, rows_, kStorage, "tbl");
    make(dsInv, invRows_, kInv, "tbl_inv");
    make(dsMove, moveRows_, kMove, "tbl_move");
    InitReport(ui->eDateFrom, ui->eDateTo, QDate::currentDate(), ui->btnApply, ui->btnCancel);
    connect(ui->cbPrintDoc, &QCheckBox::toggled, this, &TfmReportStorage::cbPrintDocClick);
    // Called once here so that the date editors start matching the check box's initial state.
    cbPrintDocClick();
}

TfmReportStorage::~TfmReportStorage() = default;

// The period applies only to the inventory and transfer lists, so its editors are enabled only
// while those lists are to be printed.
void TfmReportStorage::cbPrintDocClick()
{
    ui->eDateFrom->setEnabled(ui->cbPrintDoc->isChecked());
    ui->eDateTo->setEnabled(ui->cbPrintDoc->isChecked());
}

void TfmReportStorage::OpenData()
{
    // The volumes change in the custody views while this dialog is open:
    // each report reads them again.
    dataset->close();
    dataset->open();
    // Both period lists are closed even when they are not wanted, so a run without them shows no
    // rows left over from an earlier run.
    dsInv->close();
    dsMove->close();
    if (!ui->cbPrintDoc->isChecked()) return;
    for (db::DataSet *ds : {dsInv.get(), dsMove.get()}) {
        ds->setParam(QStringLiteral("dateFrom"), PeriodFrom());
        ds->setParam(QStringLiteral("dateTo"), PeriodTo());
        ds->open();
    }
}

QVariant TfmReportStorage::GetValue(const QString &name)
{
    if (name == u"flt_doc_range")
        return RangeText();
    else if (name == u"print_doc")
        return ui->cbPrintDoc->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    // Any other name gives an invalid QVariant.
    return {};
}
