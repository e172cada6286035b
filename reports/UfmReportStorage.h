#pragma once

#include "reports/reportdialog.h"

#include <memory>

namespace Ui {
class fmReportStorage;
}
namespace db {
class DataSet;
}
namespace report {
class DataSetRows;
}

// "Ответственное хранение": the fuel held in custody for every
// organization and, when asked for, the custody inventories and transfers
// of a period (template "report_storage.fr3"; data sets tbl, tbl_inv,
// tbl_move). Every run reads the volumes afresh.
class TfmReportStorage : public TfmReportDialog {
    Q_OBJECT

public:
    explicit TfmReportStorage(QWidget *parent = nullptr);
    ~TfmReportStorage() override;

    void cbPrintDocClick();

    std::unique_ptr<Ui::fmReportStorage> ui;

protected:
    void OpenData() override;
    QVariant GetValue(const QString &name) override;

private:
    std::unique_ptr<db::DataSet> dataset, dsInv, dsMove;
    std::unique_ptr<report::DataSetRows> rows_, invRows_, moveRows_;
};
