#include "pages/UfrPageTank.h"

#include "core/localize.h"
#include "pages/UfmPageTank_Filter.h"
#include "platform/db/query.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/displayformat.h"
#include "platform/grid/grid.h"
#include "platform/ini/inifile.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QScopeGuard>

#include <cmath>

namespace {

// Movements are summed over the period's whole days (@period), in one
// pass over each journal that leads the join: summed beside the tank list
// instead, the sums would be taken again for every tank. @wh takes the
// station and the fuel.
const QString kSelect =
    QStringLiteral(R"(select t."TankId" as id, t."TankId", t."TankNo", t."MinLevel", t."TotalVolume",
  a."Name" as "AzsName", f."FuelName",
  moved."TankSale", moved."TankIncome"
from (select m."TankId", sum(m.sale) as "TankSale", sum(m.income) as "TankIncome"
      from (select tk."TankId", 0e0 as sale, 0e0 as income from "Tank" tk
            union all
            select fs."TankId", fs."Volume", 0e0 from "FuelSale" fs where 1=1 @period
            union all
            select fs."TankId", 0e0, fs."Volume" from "FuelIncome" fs where 1=1 @period) m
      group by m."TankId") moved
join "Tank" t on t."TankId" = moved."TankId"
join "Azs" a on a."AzsId" = t."AzsId"
join "Fuel" f on f."FuelId" = t."FuelId"
/*where 1=1 @wh
order by @sort*/)");

// The states of one kind in force at one moment, every tank at once: the
// procedure runs once and walks the tanks itself (joined to the tank list
// it would run once per tank). A book state's volume and level are the
// balance the procedure sums, not the row's.
const QString kStateSelect = QStringLiteral(
    R"(select h."TankId", s."Status", h."Level", h."Volume", s."Temperature", s."Density", s."WaterLevel", s."WaterVolume"
       from "TankStateHistoryByDate"(:moment, -1, :kind) h
       join "TankState" s on s."TankStateId" = h."TankStateId")");

// A difference of up to a litre is measuring noise, not a deficit.
constexpr double kDifferenceNoise = 1.0;
constexpr int kRowsPerTank = 7;
// Where each parameter's row stands below the header row.
int RowOf(int paramIdx)
{
    static const int rows[] = {0, 1, 2, 4, 5, 6, 3};  // by ParamIdx
    return rows[paramIdx];
}

const QColor kEvenTank(230, 243, 255);
const QColor kGrey(128, 128, 128);
const QColor kRed(255, 0, 0);
const QColor kBar(0, 128, 192);

using grid::makeColumn;

QString FormatNumber(double value, int digits)
{
    return grid::formatFloat(digits > 0 ? QStringLiteral(",0.") + QString(digits, u'0') : QStringLiteral(",0"), value);
}

}  // namespace

int GaugePercent(double volume, double totalVolume)
{
    if (!(totalVolume > 0)) return 100;
    // nearbyint rounds halves to even under the default rounding mode.
    const double percent = std::nearbyint(volume / totalVolume * 100.0);
    return int(qBound(0.0, percent, 100.0));
}

TPageLayout TfrPageTank::Layout()
{
    TPageLayout l;
    l.Name = QStringLiteral("frPageTank");
    l.SelectSql = kSelect;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    l.Columns = {
        makeColumn("npp", "npp").hidden(),
        makeColumn("TankId", "TankId").hidden(),
        makeColumn("ParamIdx", "ParamIdx", 43).hidden(),
        makeColumn("AzsName", "АЗС", 110).sortable(grid::SortMarker::Up),
        makeColumn("TankName", "Резервуар", 66).sortable(),
        makeColumn("FuelName", "Вид топлива", 100).sortable(),
        makeColumn("BeginBook", "На начало периода|Расчет", 75),
        makeColumn("BeginReal", "На начало периода|Факт", 70),
        makeColumn("Sale", "Отпущено", 72),
        makeColumn("Income", "Принято", 77),
        makeColumn("EndBook", "На конец периода|Расчет", 80),
        makeColumn("EndReal", "На конец периода|Факт", 92),
        makeColumn("DBook", "Разница|Расчет", 78),
        makeColumn("DReal", "Разница|Факт", 70),
        makeColumn("Deficit", "Итого|Недостача", 80),
        makeColumn("Overflow", "Итого|Излишек", 80),
    };
    for (int i = fBeginBook; i < fFieldCount; ++i) l.Columns[i].alignment = right;
    l.FilterFields = {
        {QStringLiteral("Date"), {QStringLiteral(R"(fs."Date")"), {}, QStringLiteral("period")}},
        {QStringLiteral("Azs"), {QStringLiteral(R"(a."AzsId")")}},
        {QStringLiteral("Fuel"), {QStringLiteral(R"(f."FuelId")")}},
    };
    l.SortExpressions = {
        {QStringLiteral("AzsName"), {QStringLiteral(R"(upper(a."Name"))"), QStringLiteral(R"(t."TankNo")")}},
        {QStringLiteral("TankName"), {QStringLiteral(R"(t."TankNo")"), QStringLiteral(R"(upper(a."Name"))")}},
        {QStringLiteral("FuelName"),
         {QStringLiteral(R"(upper(f."FuelName"))"), QStringLiteral(R"(upper(a."Name"))"),
          QStringLiteral(R"(t."TankNo")")}},
    };
    l.ReportName = QStringLiteral("tanks");
    l.ReportDataSetName = QStringLiteral("tbl_tank");
    l.FilterClass = FilterClassOf<TfmPageTankFilter>();
    return l;
}

TfrPageTank::TfrPageTank(QWidget *owner) : TfrPageCustom(owner, Layout())
{
    const char *names[] = {"npp",  "TankId", "ParamIdx", "AzsName", "TankName", "FuelName", "BeginBook", "BeginReal",
                           "Sale", "Income", "EndBook",  "EndReal", "DBook",    "DReal",    "Deficit",   "Overflow"};
    for (int i = 0; i < fFieldCount; ++i)
        mem.addField(QString::fromLatin1(names[i]),
                     i <= fParamIdx ? grid::FieldType::Integer : grid::FieldType::String);
    mem.open();
    Model()->setDataSet(&mem);
    Model()->setCellStyleHook(
        [this](const grid::CellContext &cell, grid::CellStyle &style) { styleCell(cell, style); });
    Grid()->setCellPainter([this](QPainter *painter, const QRect &rect, const QModelIndex &index) {
        // The gauge stands in the tank's column wherever the page file puts it.
        if (index.column() != Model()->columnOf(QStringLiteral("TankName"))) return;
        const db::Record &r = Model()->record(index.row());
        const int npp = r.asInteger(QStringLiteral("npp"));
        if (r.asInteger(QStringLiteral("ParamIdx")) == pLevel && npp >= 1 && npp <= FGauges.size())
            DrawGauge(painter, rect, FGauges[npp - 1]);
    });
}

void TfrPageTank::PrepareDataSet()
{
    TfrPageCustom::PrepareDataSet();
    FReportDataSet = &mem;
    FGaugeFromBook = FIni->readInteger(QStringLiteral("custom"), QStringLiteral("progress"), 0) == 1;
}

QVariant TfrPageTank::ReportGetValue(const QString &VarName)
{
    if (VarName == QLatin1String("tanks")) return int(FGauges.size());
    return TfrPageCustom::ReportGetValue(VarName);
}

void TfrPageTank::Reload(bool)
{
    FGauges.clear();
    mem.emptyTable();
    const auto *filter = static_cast<TfmPageTankFilter *>(Filter());
    TfrPageCustom::Reload(true);
    if (!dataset.isOpen()) return;  // reload noted while the page is busy
    dataset.fetchAll();
    // The states in effect: the begin states just before the period's
    // first instant (a movement at that instant is the period's, not the
    // state's), the end states at its last.
    TankStates states;
    const QDateTime moments[] = {filter->PeriodBegin().addMSecs(-1), filter->PeriodEnd()};
    for (int kind = 0; kind < 2; ++kind)
        for (int end = 0; end < 2; ++end)
            states.byTank[kind * 2 + end] =
                ReadTankStates(moments[end], kind == 0 ? QStringLiteral("book") : QStringLiteral("real"));
    FGauges.resize(dataset.rowCount());
    // Each tank's rows are made apart and appended whole: the rebuild reads
    // every row once, and a database error leaves the tanks built so far
    // in a table the grid still shows. The grid follows the table once the
    // rows are in, not row by row, which would cost it every row so far at
    // each insert.
    Model()->setDataSet(nullptr);
    {
        const auto reattach = qScopeGuard([this] { Model()->setDataSet(&mem); });
        for (int i = 0; i < dataset.rowCount(); ++i) {
            TankRows rows;
            buildTank(i + 1, dataset.row(i), states, rows);
            appendRows(rows);
        }
    }
    if (mem.rowCount() > 0) mem.first();
    Grid()->viewport()->update();
}

void TfrPageTank::buildTank(int npp, const db::Record &tank, const TankStates &states, TankRows &rows)
{
    rows = TankRows(kRowsPerTank, QVector<QVariant>(fFieldCount));
    const int tankId = tank.asInteger(QStringLiteral("TankId"));
    static const struct {
        int paramIdx;
        const char *caption;
    } params[] = {{pLevel, "Уровень, мм"},       {pVolume, "Объем, л"},   {pFree, "Свободно, л"},
                  {pTemperature, "Температура"}, {pDensity, "Плотность"}, {pWater, "Вода, л"}};
    for (QVector<QVariant> &row : rows) {
        row[fNpp] = npp;
        row[fTankId] = tankId;
    }
    rows[0][fAzsName] = tank.value(QStringLiteral("AzsName"));
    rows[0][fTankName] = tank.value(QStringLiteral("TankNo")).toString();
    rows[0][fFuelName] = tank.value(QStringLiteral("FuelName"));
    for (const auto &p : params) {
        rows[RowOf(p.paramIdx)][fParamIdx] = p.paramIdx;
        rows[RowOf(p.paramIdx)][fFuelName] = Translate(QString::fromUtf8(p.caption));
    }

    const TTankStateRec bookBegin = states.byTank[0].value(tankId);
    const TTankStateRec bookEnd = states.byTank[1].value(tankId);
    const TTankStateRec realBegin = states.byTank[2].value(tankId);
    const TTankStateRec realEnd = states.byTank[3].value(tankId);
    WriteStateColumn(rows, realBegin, fBeginReal);
    WriteStateColumn(rows, realEnd, fEndReal);
    WriteStateColumn(rows, bookBegin, fBeginBook);
    WriteStateColumn(rows, bookEnd, fEndBook);

    SetCellValue(rows, fSale, pVolume, tank.asDouble(QStringLiteral("TankSale")), 0, true);
    SetCellValue(rows, fIncome, pVolume, tank.asDouble(QStringLiteral("TankIncome")), 0, true);
    SetCellValue(rows, fDBook, pVolume, bookEnd.Volume - bookBegin.Volume, 0, false);
    SetCellValue(rows, fDReal, pVolume, realEnd.Volume - realBegin.Volume, 0, false);
    const double totalVolume = tank.asDouble(QStringLiteral("TotalVolume"));
    SetCellValue(rows, fEndReal, pFree, totalVolume - realEnd.Volume, 0, false);
    const double diff = realEnd.Volume - bookEnd.Volume;
    if (std::abs(diff) > kDifferenceNoise) {
        if (diff >= 0)
            SetCellValue(rows, fOverflow, pVolume, diff, 0, false);
        else
            SetCellValue(rows, fDeficit, pVolume, -diff, 0, false);
    }

    TTankGauge &gauge = FGauges[npp - 1];
    gauge.Percent = GaugePercent(FGaugeFromBook ? bookEnd.Volume : realEnd.Volume, totalVolume);
    const int minLevel = int(tank.asDouble(QStringLiteral("MinLevel")));
    // An end column the page file hides raises no alarm.
    const auto shown = [this](const char *field) {
        const int c = Model()->columnOf(QString::fromLatin1(field));
        return c >= 0 && Model()->column(c).visible;
    };
    gauge.Alarm = minLevel > 0 &&
                  ((shown("EndReal") && minLevel > realEnd.Level) || (shown("EndBook") && minLevel > bookEnd.Level));
}

QHash<int, TTankStateRec> TfrPageTank::ReadTankStates(const QDateTime &moment, const QString &kind)
{
    QHash<int, TTankStateRec> states;
    db::Query q(dataset.readTransaction(), kStateSelect);
    q.setParam(QStringLiteral("moment"), moment);
    q.setParam(QStringLiteral("kind"), kind);
    q.open();
    while (q.next()) {
        const db::Record &r = q.record();
        TTankStateRec &state = states[r.asInteger(QStringLiteral("TankId"))];
        state.Status = r.asInteger(QStringLiteral("Status"));
        state.Level = r.asDouble(QStringLiteral("Level"));
        state.Volume = r.asDouble(QStringLiteral("Volume"));
        state.Temperature = r.asDouble(QStringLiteral("Temperature"));
        state.Density = r.asDouble(QStringLiteral("Density"));
        state.WaterLevel = r.asDouble(QStringLiteral("WaterLevel"));
        state.WaterVolume = r.asDouble(QStringLiteral("WaterVolume"));
    }
    q.close();
    return states;
}

void TfrPageTank::WriteStateColumn(TankRows &rows, const TTankStateRec &State, int FieldIndex)
{
    SetCellValue(rows, FieldIndex, pLevel, State.Level, 0, false);
    SetCellValue(rows, FieldIndex, pVolume, State.Volume, 0, false);
    SetCellValue(rows, FieldIndex, pTemperature, State.Temperature, 1, false);
    SetCellValue(rows, FieldIndex, pDensity, State.Density, 4, true);
    SetCellValue(rows, FieldIndex, pWater, State.WaterVolume, 0, true);
}

void TfrPageTank::SetCellValue(TankRows &rows, int FieldIndex, int ParamIdx, double Value, int Digits, bool SkipZero)
{
    if (SkipZero && Value == 0) return;
    rows[RowOf(ParamIdx)][FieldIndex] = FormatNumber(Value, Digits);
}

void TfrPageTank::appendRows(const TankRows &rows)
{
    for (const QVector<QVariant> &row : rows) {
        mem.append();
        for (int f = 0; f < fFieldCount; ++f)
            if (!row[f].isNull()) mem.setValue(mem.fields().at(f).name, row[f]);
        mem.post();
    }
}

void TfrPageTank::styleCell(const grid::CellContext &cell, grid::CellStyle &style) const
{
    if (!cell.record) return;
    const int npp = cell.record->asInteger(QStringLiteral("npp"));
    const QVariant param = cell.record->value(QStringLiteral("ParamIdx"));
    const int paramIdx = param.isNull() ? 0 : param.toInt();
    // Neighbouring tanks never share a background.
    style.background = npp % 2 ? QApplication::palette().color(QPalette::Base) : kEvenTank;
    // By field: the page file may move the columns.
    const QString field = cell.col ? cell.col->field : QString();
    const bool isFuel = field == QLatin1String("FuelName");
    const bool isDeficit = field == QLatin1String("Deficit");
    if (isFuel && paramIdx > 0) style.foreground = kGrey;
    if (isDeficit) style.foreground = kRed;
    QFont bold = QApplication::font();
    bold.setBold(true);
    if (paramIdx == 0 || (paramIdx == pVolume && !isFuel)) style.font = bold;
    if (paramIdx == pWater && !isFuel) {
        style.foreground = kRed;
        style.font = bold;
    }
}

void TfrPageTank::DrawGauge(QPainter *painter, const QRect &Rect, const TTankGauge &gauge) const
{
    const QColor window = QApplication::palette().color(QPalette::Base);
    const QColor back = gauge.Alarm ? kRed : window;
    QImage image(Rect.size(), QImage::Format_RGB32);
    image.fill(back);
    {
        QPainter p(&image);
        const QRect inner = QRect(QPoint(0, 0), Rect.size()).adjusted(1, 1, -1, -1);
        p.fillRect(inner, back);
        p.setPen(kGrey);
        p.drawRect(inner.adjusted(0, 0, -1, -1));
        const int barWidth = int(std::nearbyint(inner.width() * gauge.Percent / 100.0));
        p.fillRect(QRect(inner.left(), inner.top(), barWidth, inner.height()), kBar);
        // The text inverts what lies under it, readable on the bar and off it.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(kGrey);
        p.setFont(painter->font());
        p.drawText(QRect(QPoint(0, 0), Rect.size()), Qt::AlignCenter, QStringLiteral("%1%").arg(gauge.Percent));
    }
    painter->drawImage(Rect.topLeft(), image);
}
