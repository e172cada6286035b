#pragma once

#include "records/UfmTblEdit.h"

class QLineEdit;
class QListWidget;
namespace grid {
class DbComboBox;
class DbEdit;
}  // namespace grid

// A user of the settings window: name, status, password and rights. The
// password is typed twice and stored only when it was changed, as a hash;
// the stored hash never reaches a widget.
class TfmTblUserEdit : public TfmTblEdit {
    Q_OBJECT
public:
    TfmTblUserEdit(db::DataSet &ADataSet, QWidget *parent = nullptr);
    bool Execute(bool AInsert) override;

    grid::DbEdit *edName;
    QLineEdit *ePsw, *ePsw2;
    grid::DbComboBox *cbActive;
    QListWidget *cbPermissions;

    // What both password boxes hold until the operator types: a first box
    // that still holds it keeps the stored password.
    static const QString kUnchangedPassword;

public slots:
    void btnOkClick() override;

private:
    void FormShow();
};
