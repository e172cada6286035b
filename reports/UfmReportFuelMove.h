#pragma once

#include "reports/reportdialog.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace Ui {
class fmReportFuelMove;
}
namespace db {
class DataSet;
}
namespace report {
class DataSetRows;
class ListRows;
}  // namespace report

// Sets the fuel columns of a data set: its macro "fuels" becomes one
// column "Fuel_<n>" per fuel of the list, `column` with %1 standing for the
// fuel's id (an integer the program read, never operator text).
void SetFuelParams(db::DataSet &DataSet, const QList<int> &fuelIds, const QString &column);

// "Журнал движения ГСМ": the book stock at the start, the receipts, the
// card issues per card owner and the book stock at the end of a period,
// at one station or all, one volume column per fuel (template
// "report_fuelmove.fr3"; data sets Fuel, Income, Sale, SaldoBegin,
// SaldoEnd with the columns Fuel_1 … Fuel_N). Every fuel gets a column.
class TfmReportFuelMove : public TfmReportDialog {
    Q_OBJECT

public:
    explicit TfmReportFuelMove(QWidget *parent = nullptr);
    ~TfmReportFuelMove() override;

    std::unique_ptr<Ui::fmReportFuelMove> ui;

protected:
    void OpenData() override;
    QVariant GetValue(const QString &name) override;

private:
    std::unique_ptr<db::DataSet> dsIncome, dsSale, dsSaleNoCard, dsSaldoBegin, dsSaldoEnd;
    std::vector<std::unique_ptr<report::DataSetRows>> rows_;
    std::unique_ptr<report::ListRows> fuelRows_;
    QList<int> fuelIds_;
    QStringList fuelNames_;
};
