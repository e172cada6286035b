#pragma once

#include <QDialog>

#include <memory>

class TfmTblViewStorage;
namespace Ui {
class fmTblViewStorageInv;
}

// The inventory: the counted volume of one fuel becomes the organization's
// balance (the organization of the view's current row).
class TfmTblViewStorageInv : public QDialog {
    Q_OBJECT
public:
    explicit TfmTblViewStorageInv(TfmTblViewStorage &View);
    ~TfmTblViewStorageInv() override;

    void UpdateOk();
    void btnOkClick();

    std::unique_ptr<Ui::fmTblViewStorageInv> ui;

private:
    TfmTblViewStorage &FView;
};
