#pragma once

#include <QDialog>
#include <QVector>

#include <functional>
#include <memory>

class LeavableWork;
class TCardImport;
struct TCardRow;

namespace Ui {
class fmImport;
}

// The card import: the cards of the first worksheet of an .xlsx or .xls
// workbook (numbers in column B from row 7, owners in column C) are added
// or get their owner, all in one transaction. The workbook is only read,
// in a thread of its own; the cards are written in slices between which
// the window paints. "Отмена", a close or the program's end undoes the
// whole import.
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
    // Each turns a loop of its own until its work is over; false when the
    // loop was ended from outside (the program ends), the work then undone.
    bool ReadRows(const QString &Path, QVector<TCardRow> &Rows);
    bool WriteRows(TCardImport &Import);
    void Cancelled();

    bool FRunning = false;
    bool FCancel = false;
    LeavableWork *FReading = nullptr;  // while the workbook is read
};
