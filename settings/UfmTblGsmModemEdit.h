#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;
namespace Ui {
class fmTblGsmModemEdit;
}

// The telephone number the modem dials to reach one terminal.
class TfmTblGsmModemEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfmTblGsmModemEdit(QWidget *parent = nullptr);
    ~TfmTblGsmModemEdit() override;
    QLineEdit *eTel() const;

private:
    std::unique_ptr<Ui::fmTblGsmModemEdit> ui;
};
