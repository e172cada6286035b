#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class fmImport;
}

// The card import: the cards of the first worksheet of an .xlsx or .xls
// workbook (numbers in column B from row 7, owners in column C) are added
// or get their owner, all in one transaction. The workbook is only read.
class TfmImport : public QDialog {
    Q_OBJECT
public:
    explicit TfmImport(QWidget *owner = nullptr);
    ~TfmImport() override;

    void editChange();
    void btnBrowseClick();
    void btnImportClick();
    void btnCancelClick();

    // Called after every import that was committed (the main window reloads
    // its pages).
    std::function<void()> OnImported;

    std::unique_ptr<Ui::fmImport> ui;

protected:
    void reject() override;  // while an import runs, a close asks it to stop

private:
    void Import();

    bool FRunning = false;
    bool FCancel = false;
};
