#include "pages/UfrPageTransaction.h"

#include "pages/UfmPageTrans_Filter.h"
#include "pages/transactionselect.h"
#include "pages/transactiontotals.h"
#include "platform/db/error.h"
#include "platform/grid/datasetmodel.h"

#include <QDebug>
#include <QHash>

namespace {

// The terminal's own test pour: written in red so nobody takes it for an issue.
constexpr int kTerminalTestPour = 4;

const QString kSelect = CardTransactionSelect() + QStringLiteral(R"(/*where 1=1 @wh @plan
order by @sort*/)");

// The footers' rows: the select's joins are outer joins to lookup rows by
// key, so the transactions alone give the same count and sums without the
// joins; a condition on the card looks the card up (AggregateFields).
const QString kAggregateSelect =
    QStringLiteral(R"(select t."Volume", t."Money" from "CardTransaction" t /*where 1=1 @wh*/)");

TFilterField Field(const char *expr) { return {QString::fromUtf8(expr)}; }

// The card a transaction was made with, for the aggregate that has no join to it.
TFilterField CardField(const char *column)
{
    return {
        QStringLiteral(R"((select c."%1" from "Card" c where c."CardId" = t."CardId"))").arg(QLatin1String(column))};
}

using grid::makeColumn;

}  // namespace

TPageLayout TfrPageTransaction::Layout()
{
    const QString litres = QStringLiteral(",0.00");
    const QString whole = QStringLiteral("0.;0.;#");
    const QString temperature = QStringLiteral("0.0;-0.0;#");
    const QString density = QStringLiteral("0.0000;0.0000;#");
    TPageLayout l;
    l.Name = QStringLiteral("frPageTransaction");
    l.SelectSql = kSelect;
    l.KeyField = QStringLiteral("id");
    // The first screen reads only its rows; the footers come from one
    // aggregate over the transactions table.
    l.Fetch = db::DataSet::FetchMode::OnDemand;
    l.AggregateSql = kAggregateSelect;
    // The organization is the transaction's own, not the card's present one.
    l.FilterFields = {
        {QStringLiteral("CardNo"), Field(R"(c."CardNo")")},
        {QStringLiteral("Owner"), Field(R"(c."Owner")")},
        {QStringLiteral("Description"), Field(R"(c."Description")")},
        {QStringLiteral("Org"), Field(R"(t."OrgId")")},
        {QStringLiteral("Date"), Field(R"(t."Date")")},
        {QStringLiteral("Azs"), Field(R"(t."AzsId")")},
        {QStringLiteral("Terminal"), Field(R"(t."TerminalId")")},
        {QStringLiteral("Fuel"), Field(R"(t."FuelId")")},
    };
    l.AggregateFilterFields = l.FilterFields;
    for (const char *column : {"CardNo", "Owner", "Description"})
        l.AggregateFilterFields[QString::fromLatin1(column)] = CardField(column);
    // Each title sorts by its own column; names without regard to case. A
    // lookup's name is followed by the transaction's key of it and its time,
    // so that each station's (card's...) rows come through the journal's
    // index on that key, in time order.
    const auto byLookup = [&](const char *field, const char *value, const char *key, const char *keys,
                              const char *index) {
        const QString name = QString::fromLatin1(field);
        const QString ix = QStringLiteral("IX_CardTransaction_%1").arg(QLatin1String(index));
        l.SortExpressions.insert(name,
                                 {QString::fromUtf8(value), QString::fromUtf8(key), QStringLiteral(R"(t."Date")")});
        l.SortGroups.insert(name, {QString::fromUtf8(keys), QString::fromUtf8(key), ix, ix + QStringLiteral("Desc")});
    };
    byLookup("AzsName", R"(upper(a."Name"))", R"(t."AzsId")", R"(select "AzsId", upper("Name") from "Azs")", "AzsDate");
    byLookup("TermName", R"(upper(tm."Name"))", R"(t."TerminalId")",
             R"(select "TerminalId", upper("Name") from "Terminal")", "TermDate");
    byLookup("CardNo", R"(upper(c."CardNo"))", R"(t."CardId")", R"(select "CardId", upper("CardNo") from "Card")",
             "CardDate");
    byLookup("OrgName", R"(upper(o."Name"))", R"(t."OrgId")", R"(select "OrgId", upper("Name") from "Organization")",
             "OrgDate");
    byLookup("Owner", R"(upper(c."Owner"))", R"(t."CardId")", R"(select "CardId", upper("Owner") from "Card")",
             "CardDate");
    byLookup("Description", R"(upper(c."Description"))", R"(t."CardId")",
             R"(select "CardId", upper("Description") from "Card")", "CardDate");
    byLookup("FuelName", R"(upper(f."FuelName"))", R"(t."FuelId")", R"(select "FuelId", upper("FuelName") from "Fuel")",
             "FuelDate");
    l.SortExpressions.insert(QStringLiteral("Date"), {QStringLiteral(R"(t."Date")")});
    l.SortExpressions.insert(QStringLiteral("Volume"), {QStringLiteral(R"(t."Volume")")});
    l.SortKey = QStringLiteral(R"(t."TransId")");
    l.ReportName = QStringLiteral("transactions");
    l.Columns = {
        makeColumn("Date", "Дата", 104)
            .withFormat(QStringLiteral("dd.mm.yy hh:mm"))
            .withFooter(grid::FooterKind::Count, QStringLiteral("Записей:  0"))
            .sortable(grid::SortMarker::Up),
        makeColumn("AzsName", "АЗС", 96).sortable(),
        makeColumn("TermName", "Терминал", 80).sortable(),
        makeColumn("Operation", "Операция", 120),
        makeColumn("CardNo", "Карта|№", 120).sortable(),
        makeColumn("OrgName", "Карта|Организация", 110).sortable(),
        makeColumn("Owner", "Карта|Владелец", 83).sortable(),
        makeColumn("Description", "Карта|Описание", 90).sortable(),
        makeColumn("NozzleName", "ТРК", 38),
        makeColumn("TankNo", "Резервуар", 72),
        makeColumn("FuelName", "Вид топлива", 72).sortable(),
        makeColumn("CurLimit", "Лимит,л", 72).withFormat(litres),
        makeColumn("CurRest", "Остаток,л", 72).withFormat(litres),
        makeColumn("Volume", "Объем, л", 72)
            .withFormat(litres)
            .withFooter(grid::FooterKind::Sum, QStringLiteral(",0"))
            .sortable(),
        makeColumn("Price", "Цена,грн").withFormat(litres),
        makeColumn("Money", "Сумма,грн", 80).withFormat(litres).withFooter(grid::FooterKind::Sum, QStringLiteral(",0")),
        makeColumn("CounterBegin", "На начало операции|ТРК|Счетчик, л", 79),
        makeColumn("TankLevelBegin", "На начало операции|Резервуар|Уровень, мм").withFormat(whole),
        makeColumn("TankVolumeBegin", "На начало операции|Резервуар|Объем, л").withFormat(whole),
        makeColumn("TankTemperatureBegin", "На начало операции|Резервуар|Температура", 76).withFormat(temperature),
        makeColumn("TankDensityBegin", "На начало операции|Резервуар|Плотность").withFormat(density),
        makeColumn("TankWLevelBegin", "На начало операции|Резервуар|Вода, мм").withFormat(whole),
        makeColumn("CounterEnd", "На конец операции|ТРК|Счетчик, л"),
        makeColumn("TankLevelEnd", "На конец операции|Резервуар|Уровень, мм").withFormat(whole),
        makeColumn("TankVolumeEnd", "На конец операции|Резервуар|Объем, л").withFormat(whole),
        makeColumn("TankTemperatureEnd", "На конец операции|Резервуар|Температура", 76).withFormat(temperature),
        makeColumn("TankDensityEnd", "На конец операции|Резервуар|Плотность").withFormat(density),
        makeColumn("TankWLevelEnd", "На конец операции|Резервуар|Вода, мм").withFormat(whole),
    };
    l.ReportDataSetName = QStringLiteral("tbl_transactions");
    l.FilterClass = FilterClassOf<TfmPageTransFilter>();
    return l;
}

TfrPageTransaction::TfrPageTransaction(QWidget *owner) : TfrPageCustom(owner, Layout())
{
    Model()->setCellStyleHook([](const grid::CellContext &cell, grid::CellStyle &style) {
        if (cell.record && cell.record->value(QStringLiteral("OperId")).toInt() == kTerminalTestPour)
            style.foreground = QColor(255, 0, 0);
    });
    Model()->setFooterSource([this] { return FootersFromDayTotals(); });
}

std::optional<QVariantHash> TfrPageTransaction::FootersFromDayTotals() const
{
    // Only a period (or nothing) selects whole days and the ends of two;
    // any other condition needs the rows themselves.
    const TFilterValue &filter = Filter()->Value();
    if (!filter.OnlyOn({QStringLiteral("Date")})) return std::nullopt;
    const TFilterCondition *period = filter.Find(QStringLiteral("Date"));
    try {
        const TTransactionTotals totals = ReadTransactionTotals(
            Model()->dataSet()->readTransaction(), period ? period->Values.value(0).toDateTime() : QDateTime(),
            period ? period->Values.value(1).toDateTime() : QDateTime());
        return QVariantHash{{QStringLiteral("Date"), totals.Count},
                            {QStringLiteral("Volume"), totals.Volume},
                            {QStringLiteral("Money"), totals.Money}};
    } catch (const db::Error &e) {
        // A database not yet given the day totals: the aggregate still works.
        qWarning().noquote() << "Card transactions footers:" << e.what();
        return std::nullopt;
    }
}
