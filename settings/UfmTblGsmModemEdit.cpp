#include "settings/UfmTblGsmModemEdit.h"

#include "core/widgets/formtranslation.h"
#include "platform/grid/textguard.h"
#include "ui_UfmTblGsmModemEdit.h"

TfmTblGsmModemEdit::TfmTblGsmModemEdit(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::fmTblGsmModemEdit>())
{
    ui->setupUi(this);
    // The number is dialled in the terminals' code page; the form gives its
    // length.
    grid::TextGuard::guard(ui->eTel, ui->eTel->maxLength());
    TranslateForm(this);
}

TfmTblGsmModemEdit::~TfmTblGsmModemEdit() = default;

QLineEdit *TfmTblGsmModemEdit::eTel() const { return ui->eTel; }
