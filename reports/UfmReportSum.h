#pragma once

#include "reports/reportdialog.h"

#include <QStringList>

#include <memory>

class QComboBox;

namespace Ui {
class fmReportSum;
}
namespace db {
class DataSet;
}
namespace grid {
class MemTable;
}
namespace report {
class DataSetRows;
}

// The SQL expression of a grouping key of the summary report; "1" (no
// grouping) for any key but 1 to 5.
QString GetGroupExpression(int Key);

// "Итоговый отчет по реализации": the issues of a period totalled by up to
// two groupings, one volume column per fuel and the money (template
// "report_sum.fr3", memory table "tbl_rpt_sum": group1, group2, fuel1 …
// fuelN, money, and group1_key, the first grouping's whole text, which
// group1 holds cut to 50 characters). Rows part where the groupings'
// whole texts do. Every fuel gets its column, however many there are; an
// issue whose fuel is not in the fuel list gets a column of its own.
class TfmReportSum : public TfmReportDialog {
    Q_OBJECT

public:
    explicit TfmReportSum(QWidget *parent = nullptr);
    ~TfmReportSum() override;

    // The caption of a key in the grouping list, empty when none has it.
    QString GroupCaption(int Key) const;

    std::unique_ptr<Ui::fmReportSum> ui;
    int FGroup1 = -1, FGroup2 = -1;

protected:
    void OpenData() override;
    QVariant GetValue(const QString &name) override;

private:
    static void FillGroups(QComboBox *box);
    void ReadFuels();

    std::unique_ptr<db::DataSet> dataset;
    std::unique_ptr<grid::MemTable> mem;
    std::unique_ptr<report::DataSetRows> FRows;
    // The column fuels: ids (invalid for "fuel unknown") and names.
    QList<QVariant> FFuelIds;
    QStringList FFuelNames;
};
