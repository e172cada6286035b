#pragma once

#include "pages/UfrPageCustom.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/memtable.h"

#include <QDateTime>
#include <QHash>
#include <QVector>

// One tank state as the page reads it; Status -1 when there is none.
struct TTankStateRec {
    int Status = -1;
    double Level = 0;
    double Volume = 0;
    double Temperature = 0;
    double Density = 0;
    double WaterLevel = 0;
    double WaterVolume = 0;
};

// A tank's fill gauge: percent of its total volume, and the low-level alarm.
struct TTankGauge {
    int Percent = 0;
    bool Alarm = false;
};

// The percent a gauge shows: the volume's share of the total, rounded to
// the nearest whole (halves to even), within 0..100; 100 without a total.
int GaugePercent(double volume, double totalVolume);

// The balance sheet of every tank for a period: level, volume, free
// volume, temperature, density and water at the beginning and the end,
// calculated and measured; the fuel issued and received in the period; the
// differences, the deficit or overflow, and a fill gauge with a low-level
// alarm. Built into a memory table at every reload.
class TfrPageTank : public TfrPageCustom {
    Q_OBJECT
public:
    explicit TfrPageTank(QWidget *owner);
    static TPageLayout Layout();

    // Always rebuilds the table, whatever Force says.
    void Reload(bool Force) override;

    grid::MemTable &Mem() { return mem; }
    const QVector<TTankGauge> &Gauges() const { return FGauges; }
    bool GaugeFromBook() const { return FGaugeFromBook; }

    // The memory table's fields, by index.
    enum Field {
        fNpp,
        fTankId,
        fParamIdx,
        fAzsName,
        fTankName,
        fFuelName,
        fBeginBook,
        fBeginReal,
        fSale,
        fIncome,
        fEndBook,
        fEndReal,
        fDBook,
        fDReal,
        fDeficit,
        fOverflow,
        fFieldCount
    };
    // The parameter rows.
    enum Param { pLevel = 1, pVolume = 2, pTemperature = 3, pDensity = 4, pWater = 5, pFree = 6 };

protected:
    void PrepareDataSet() override;
    // "tanks": the number of tanks in the table (its rows are seven per tank).
    QVariant ReportGetValue(const QString &VarName) override;

private:
    using TankRows = QVector<QVector<QVariant>>;  // a tank's seven rows, header first
    // Per tank, the states in force: book at the begin and the end, then
    // real at the begin and the end.
    struct TankStates {
        QHash<int, TTankStateRec> byTank[4];
    };
    void buildTank(int npp, const db::Record &tank, const TankStates &states, TankRows &rows);
    QHash<int, TTankStateRec> ReadTankStates(const QDateTime &moment, const QString &kind);
    static void WriteStateColumn(TankRows &rows, const TTankStateRec &State, int FieldIndex);
    static void SetCellValue(TankRows &rows, int FieldIndex, int ParamIdx, double Value, int Digits, bool SkipZero);
    void appendRows(const TankRows &rows);
    void styleCell(const grid::CellContext &cell, grid::CellStyle &style) const;
    void DrawGauge(QPainter *painter, const QRect &Rect, const TTankGauge &gauge) const;

    grid::MemTable mem;
    QVector<TTankGauge> FGauges;
    bool FGaugeFromBook = false;
};
