#include "settings/UfmTblGsmModemEdit.h"

#include "core/widgets/formtranslation.h"
#include "ui_UfmTblGsmModemEdit.h"

TfmTblGsmModemEdit::TfmTblGsmModemEdit(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::fmTblGsmModemEdit>())
{
    ui->setupUi(this);
    TranslateForm(this);
}

TfmTblGsmModemEdit::~TfmTblGsmModemEdit() = default;

QLineEdit *TfmTblGsmModemEdit::eTel() const { return ui->eTel; }
