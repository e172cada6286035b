#pragma once

#include "platform/db/record.h"

#include <QDialog>

#include <memory>

class TGutterEditor;
namespace db {
class Transaction;
}
namespace Ui {
class fmTankCalibration;
}

// The gauge table of one tank as plain text, one line per 10 mm of level.
// Saving writes the table in the settings window's transaction, so it
// becomes permanent only with that window's OK.
class TfmTankCalibration : public QDialog {
    Q_OBJECT
public:
    // ATank: the settings window's current tank row ("TankId", "TankNo",
    // "TotalHeight"). Reads the stored table.
    TfmTankCalibration(db::Transaction &ATransaction, const db::Record &ATank, QWidget *parent = nullptr);
    ~TfmTankCalibration() override;

    int TankId = 0;
    int TotalHeight = 0;
    int LineCount = 0;
    TGutterEditor *Editor() const;

public slots:
    // Checks every line; the first faulty one is marked and named in the
    // error box, and nothing is written. A sound table replaces the stored
    // one and closes the window.
    void btnOkClick();
    void EditorChange();

private:
    void Load();

    std::unique_ptr<Ui::fmTankCalibration> ui;
    db::Transaction &trCalibration;
};
