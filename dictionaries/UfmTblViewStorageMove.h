#pragma once

#include <QDialog>

#include <memory>

class TfmTblViewStorage;
namespace Ui {
class fmTblViewStorageMove;
}

// The transfer of a volume of one fuel from the organization of the view's
// current row to another; the database refuses what it cannot do.
class TfmTblViewStorageMove : public QDialog {
    Q_OBJECT
public:
    explicit TfmTblViewStorageMove(TfmTblViewStorage &View);
    ~TfmTblViewStorageMove() override;

    void UpdateOk();
    void btnOkClick();

    std::unique_ptr<Ui::fmTblViewStorageMove> ui;

private:
    TfmTblViewStorage &FView;
};
