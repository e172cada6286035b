/*
 * Defines the detailed issue report. The constructor prepares one data set over the fuel issues,
 * exposes it to the template as "tbl" and fills the grouping list. At each run, OpenData rebuilds
 * the select from three macros: the filter conditions, the order and the group expression, all
 * taken from the list's chosen key. It then sets the period and opens the set. GetValue gives the
 * template the period text and the group key, and passes any other name to the filter frame.
 */
#include "reports/UfmReportDetail.h"

#include "core/dbutils.h"
#include "platform/db/dataset.h"
#include "platform/report/dbrows.h"
#include "reports/UfrReportFilter.h"

#include "ui_UfmReportDetail.h"

namespace {

// @grp, @wh and @ord are filled by OpenData. The left joins keep issues that have no card
// transaction, card, organization or vehicle, and give null in those columns. Fuel and station are
// inner joins, so an issue without them is not listed.
const char *const kSelect =
    R"(select c."CardNo", c."Owner" as "CardOwner", c."Description" as "CardDescription",)"
    R"( org."OrgId", org."Name" as "OrgName", fs."Date", f."FuelName", fs."Volume", fs."Price", fs."Money",)"
    R"( t."CurLimit", t."CurRest", a."Name" as "AzsName", fs."Doc", fs."DocDate", fs."Client",)"
    R"( au."Number" as "Auto", au."Description" as "AutoDescription", @grp as "GroupName")"
    R"( from "FuelSale" fs left join "CardTransaction" t on t."TransId" = fs."CardTransId")"
    R"( left join "Card" c on c."CardId" = t."CardId" join "Fuel" f on f."FuelId" = fs."FuelId")"
    R"( join "Azs" a on a."AzsId" = fs."AzsId" left join "Organization" org on org."OrgId" = fs."OrgId")"
    R"( left join "Auto" au on au."AutoId" = fs."AutoId")"
    R"( where fs."Date" >= :dateFrom and fs."Date" <= :dateTo and @wh order by @ord)";

}  // namespace

// What the rows of an order key are grouped by in the report: the first
// part of the order, as stored rather than upper-cased.
QString DetailGroupExpression(int Key)
{
    switch (Key) {
    case 1: return QStringLiteral(R"(org."Name")");
    case 2: return QStringLiteral(R"(c."Owner")");
    case 3: return QStringLiteral(R"(au."Number")");
    // Any other key, including 0 and the blank entry's -1, puts every row under one empty group.
    default: return QStringLiteral("''");
    }
}

// Each grouping orders by its upper-cased column and then by date within the group. For example,
// key 2 gives upper(c."Owner"), fs."Date".
QString GetDetailOrderBy(int Key)
{
    switch (Key) {
    case 1: return QStringLiteral(R"(upper(org."Name"), fs."Date")");
    case 2: return QStringLiteral(R"(upper(c."Owner"), fs."Date")");
    case 3: return QStringLiteral(R"(upper(au."Number"), fs."Date")");
    default: return QStringLiteral(R"(fs."Date")");
    }
}

TfmReportDetail::TfmReportDetail(QWidget *parent)
    : TfmReportDialog(QStringLiteral("report_detail.fr3"), parent), ui(std::make_unique<Ui::fmReportDetail>())
{
    ui->setupUi(this);
    // The blank entry carries -1, which matches no case, so the rows are ordered by date alone.
    ui->cbGroup1->addItem(QString(), -1);
    ui->cbGroup1->addItem(QStringLiteral("по организациям"), 1);
    ui->cbGroup1->addItem(QStringLiteral("по картам"), 2);
    ui->cbGroup1->addItem(QStringLiteral("по автомобилям"), 3);
    // Nothing is selected at the start, so currentData is invalid and OpenData uses key 0.
    ui->cbGroup1->setCurrentIndex(-1);
    // The data set is only given its select here; it is opened in OpenData.
    dataset = std::make_unique<db::DataSet>(trSelect());
    dataset->setSelectSql(QString::fromUtf8(kSelect));
    rows_ = std::make_unique<report::DataSetRows>(*dataset);
    AddRows(QStringLiteral("tbl"), rows_.get());
    InitReport(ui->eDateFrom, ui->eDateTo, QDate::currentDate(), ui->btnApply, ui->btnCancel);
    ui->frFilter->FillLists(trSelect());
}

TfmReportDetail::~TfmReportDetail() = default;

void TfmReportDetail::OpenData()
{
    // The set is closed first, so the macros and parameters below apply to a fresh open.
    dataset->close();
    TSqlConditions filter;
    ui->frFilter->BuildConditions(filter);
    // With 1=1 in front, the where clause stays valid when the filter adds no conditions.
    dataset->setMacro(QStringLiteral("wh"), QStringLiteral("1=1") + filter.Text());
    filter.Bind(*dataset);
    const QVariant key = ui->cbGroup1->currentData();
    // With no entry chosen, currentData is invalid and key 0 is used for both the order and the
    // group, keeping the two consistent.
    dataset->setMacro(QStringLiteral("ord"), GetDetailOrderBy(key.isValid() ? key.toInt() : 0));
    dataset->setMacro(QStringLiteral("grp"), DetailGroupExpression(key.isValid() ? key.toInt() : 0));
    dataset->setParam(QStringLiteral("dateFrom"), PeriodFrom());
    dataset->setParam(QStringLiteral("dateTo"), PeriodTo());
    dataset->open();
}

QVariant TfmReportDetail::GetValue(const QString &name)
{
    if (name == u"flt_range")
        return RangeText();
    else if (name == u"group") {
        const QVariant key = ui->cbGroup1->currentData();
        // The template gets the key as text: "0" when nothing is chosen, and "-1" for the blank
        // entry.
        return key.isValid() ? key.toString() : QStringLiteral("0");
    } else
        return ui->frFilter->GetValue(name);
}
