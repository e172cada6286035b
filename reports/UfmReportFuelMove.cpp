#include "reports/UfmReportFuelMove.h"

#include "core/dbutils.h"
#include "core/globals.h"
#include "core/widgets/listfillers.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/report/dbrows.h"
#include "platform/report/listrows.h"
#include "platform/report/report.h"
#include "platform/text/textcut.h"
#include "reports/reportUtils.h"
#include "reports/reportcolumns.h"

#include "ui_UfmReportFuelMove.h"

namespace {

const char *const kIncome =
    R"(select t."Date", t."Supplier", f."FuelId", f."FuelName", @fuels)"
    R"( from "FuelIncome" t, "Fuel" f, "Azs" a where f."FuelId" = t."FuelId" and a."AzsId" = t."AzsId")"
    R"( and t."Date" >= :dateFrom and t."Date" <= :dateTo and @wh order by t."Date")";
// The card group lists what the book counts: the issues the exchange made of
// card transactions. A card transaction of another operation (a receipt, a
// technical spill) or one that named no tank made no issue and moves no
// stock, so it has no line here either.
const char *const kSale =
    R"(select coalesce(c."Owner", t."Client") as "Owner", @fuels)"
    R"( from "FuelSale" t join "CardTransaction" ct on ct."TransId" = t."CardTransId")"
    R"( left join "Card" c on c."CardId" = ct."CardId")"
    R"( join "Fuel" f on f."FuelId" = t."FuelId" join "Azs" a on a."AzsId" = t."AzsId")"
    R"( where t."Date" >= :dateFrom and t."Date" <= :dateTo and @wh)"
    R"( group by coalesce(c."Owner", t."Client") order by upper(coalesce(c."Owner", t."Client")))";
// Issues with no card behind them (entered in the fuel issue journal by
// hand) count in the book stock like the card ones: the paper lists them as
// a group of their own, so that its lines add up to the closing stock.
const char *const kSaleNoCard =
    R"(select t."Client", @fuels)"
    R"( from "FuelSale" t, "Fuel" f, "Azs" a where t."CardTransId" is null)"
    R"( and f."FuelId" = t."FuelId" and a."AzsId" = t."AzsId")"
    R"( and t."Date" >= :dateFrom and t."Date" <= :dateTo and @wh group by t."Client" order by upper(t."Client"))";
// The procedure walks every tank once and leads the join, each tank found
// by its key; its book volume is the balance at the moment.
const char *const kSaldo = R"(select @fuels from "TankStateHistoryByDate"(:dt, -1, 'book') h)"
                           R"( join "Tank" t on t."TankId" = h."TankId" where @wh)";

const QString kIncomeColumn = QStringLiteral(R"(IIF(f."FuelId" = %1, t."Volume", null))");
const QString kSaleColumn = QStringLiteral(R"(sum(IIF(f."FuelId" = %1, t."Volume", null)))");
const QString kSaldoColumn = QStringLiteral(R"(coalesce(sum(IIF(t."FuelId" = %1, h."Volume", null)), 0))");

const QStringList kStems = {QStringLiteral("Fuel_"), QStringLiteral("fuel_name")};

}  // namespace

void SetFuelParams(db::DataSet &DataSet, const QList<int> &fuelIds, const QString &column)
{
    QStringList columns;
    for (int n = 0; n < fuelIds.size(); ++n)
        columns << column.arg(fuelIds[n]) + QStringLiteral(R"( as "Fuel_%1")").arg(n + 1);
    // A select list may not be empty: without fuels one column of nothing.
    if (columns.isEmpty()) columns << QStringLiteral(R"(null as "Fuel_0")");
    DataSet.setMacro(QStringLiteral("fuels"), columns.join(QStringLiteral(", ")));
}

TfmReportFuelMove::TfmReportFuelMove(QWidget *parent)
    : TfmReportDialog(QStringLiteral("report_fuelmove.fr3"), parent), ui(std::make_unique<Ui::fmReportFuelMove>())
{
    ui->setupUi(this);
    const std::pair<std::unique_ptr<db::DataSet> *, const char *> sets[] = {{&dsIncome, kIncome},
                                                                            {&dsSale, kSale},
                                                                            {&dsSaleNoCard, kSaleNoCard},
                                                                            {&dsSaldoBegin, kSaldo},
                                                                            {&dsSaldoEnd, kSaldo}};
    const char *const names[] = {"Income", "Sale", "SaleNoCard", "SaldoBegin", "SaldoEnd"};
    for (int i = 0; i < int(std::size(names)); ++i) {
        *sets[i].first = std::make_unique<db::DataSet>(trSelect());
        (*sets[i].first)->setSelectSql(QString::fromUtf8(sets[i].second));
        rows_.push_back(std::make_unique<report::DataSetRows>(**sets[i].first));
        AddRows(QString::fromLatin1(names[i]), rows_.back().get());
    }
    const QDate today = QDate::currentDate();
    InitReport(ui->eDateFrom, ui->eDateTo, QDate(today.year(), today.month(), 1), ui->btnApply, ui->btnCancel);
    FillComboBox(trSelect(), ui->cbAzs, QStringLiteral(R"(select "AzsId", "Name" from "Azs" order by upper("Name"))"),
                 0, 1, true);
}

TfmReportFuelMove::~TfmReportFuelMove() = default;

void TfmReportFuelMove::OpenData()
{
    for (db::DataSet *ds : {dsIncome.get(), dsSale.get(), dsSaleNoCard.get(), dsSaldoBegin.get(), dsSaldoEnd.get()})
        ds->close();

    // The fuel list is read at every run, so a fuel added meanwhile is in it.
    fuelIds_.clear();
    fuelNames_.clear();
    db::Query q(trSelect(), QStringLiteral(R"(select "FuelId", "FuelNo", "FuelName" from "Fuel" order by "FuelNo")"));
    q.open();
    while (q.next()) {
        fuelIds_ << q.record().value(0).toInt();
        fuelNames_ << textcut::shownName(q.record().value(2).toString());
    }
    q.close();
    QStringList fields;
    QVariantList names;
    for (int n = 1; n <= fuelNames_.size(); ++n) {
        fields << QStringLiteral("Fuel_%1").arg(n);
        names << fuelNames_[n - 1];
    }
    fuelRows_ = std::make_unique<report::ListRows>(fields, std::vector<QVariantList>{names});
    fuelRows_->next();  // its one row is the current one wherever the template reads it
    AddRows(QStringLiteral("Fuel"), fuelRows_.get());

    SetFuelParams(*dsIncome, fuelIds_, kIncomeColumn);
    SetFuelParams(*dsSale, fuelIds_, kSaleColumn);
    SetFuelParams(*dsSaleNoCard, fuelIds_, kSaleColumn);
    SetFuelParams(*dsSaldoBegin, fuelIds_, kSaldoColumn);
    SetFuelParams(*dsSaldoEnd, fuelIds_, kSaldoColumn);

    TSqlConditions journal(QStringLiteral("azs"));
    AddComboCondition(journal, QStringLiteral(R"(a."AzsId")"), ui->cbAzs);
    for (db::DataSet *ds : {dsIncome.get(), dsSale.get(), dsSaleNoCard.get()}) {
        ds->setMacro(QStringLiteral("wh"), QStringLiteral("1=1") + journal.Text());
        journal.Bind(*ds);
        ds->setParam(QStringLiteral("dateFrom"), PeriodFrom());
        ds->setParam(QStringLiteral("dateTo"), PeriodTo());
    }
    TSqlConditions stock(QStringLiteral("tank"));
    AddComboCondition(stock, QStringLiteral(R"(t."AzsId")"), ui->cbAzs);
    for (db::DataSet *ds : {dsSaldoBegin.get(), dsSaldoEnd.get()}) {
        ds->setMacro(QStringLiteral("wh"), QStringLiteral("1=1") + stock.Text());
        stock.Bind(*ds);
    }
    // The opening stock is the one before the period: an issue at its very
    // first instant is one of the period's lines, not part of the opening.
    dsSaldoBegin->setParam(QStringLiteral("dt"), PeriodFrom().addMSecs(-1));
    dsSaldoEnd->setParam(QStringLiteral("dt"), PeriodTo());
    for (db::DataSet *ds : {dsIncome.get(), dsSale.get(), dsSaleNoCard.get(), dsSaldoBegin.get(), dsSaldoEnd.get()})
        ds->open();

    RepeatTemplateColumn(kStems, int(fuelIds_.size()));
}

QVariant TfmReportFuelMove::GetValue(const QString &name)
{
    if (name == u"range")
        return RangeText();
    else if (name == u"dateFrom")
        return reportDateText(PeriodFrom());
    else if (name == u"dateTo")
        return reportDateText(PeriodTo());
    else if (name == u"azs")
        return ui->cbAzs->currentText();
    else if (name == u"fuel_count")
        return int(fuelNames_.size());
    else if (name.startsWith(u"fuel_name")) {
        bool ok = false;
        const int n = name.mid(9).toInt(&ok);
        if (ok && n >= 1 && n <= fuelNames_.size()) return fuelNames_[n - 1];
    }
    return {};
}
