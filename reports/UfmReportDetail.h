#pragma once

#include "reports/reportdialog.h"

#include <memory>

namespace Ui {
class fmReportDetail;
}
namespace db {
class DataSet;
}
namespace report {
class DataSetRows;
}

// The order of the detailed issue report's rows for a key of its list.
QString GetDetailOrderBy(int Key);

// "Детальный отчет по отгрузке": the fuel issues of a period with card,
// organization, station and vehicle, filtered and ordered as chosen
// (template "report_detail.fr3", data set "tbl").
class TfmReportDetail : public TfmReportDialog {
    Q_OBJECT

public:
    explicit TfmReportDetail(QWidget *parent = nullptr);
    ~TfmReportDetail() override;

    std::unique_ptr<Ui::fmReportDetail> ui;

protected:
    void OpenData() override;
    QVariant GetValue(const QString &name) override;

private:
    std::unique_ptr<db::DataSet> dataset;
    std::unique_ptr<report::DataSetRows> rows_;
};
