/*
 * Edits the six serial attributes of a "com" element through six combo boxes. kSettings gives each
 * attribute its default, the captions shown and the codes stored. The constructor fills each box
 * with captions that carry the stored codes as item data, and starts every box with no selection.
 * Execute selects each box by the element's attribute, or by the default when the attribute is
 * absent, and on OK replaces all of the element's attributes with the chosen codes.
 */
#include "settings/UfmTblPortEdit.h"

#include "core/widgets/formtranslation.h"
#include "platform/dialogs/dialogs.h"
#include "platform/xml/xmltree.h"
#include "ui_UfmTblPortEdit.h"

namespace {

struct PortSetting {
    const char *attribute;
    const char *def;
    QStringList shown;
    // When present, it runs parallel to shown and has the same length.
    QStringList stored;  // empty: as shown
};

// The order must match Box: both are indexed by the same i, and the loops run over exactly these
// six entries.
const PortSetting kSettings[] = {
    {"baudrate", "9600", {"4800", "9600", "14400", "19200", "38400", "57600", "115200", "128000", "256000"}, {}},
    {"bits", "8", {"4", "5", "6", "7", "8"}, {}},
    {"parity", "0", {"NO", "ODD", "EVEN", "MARK", "SPACE"}, {"0", "1", "2", "3", "4"}},
    {"stopbits", "0", {"1", "1,5", "2"}, {"0", "1", "2"}},
    {"dtr", "0", {"DISABLE", "ENABLE", "HANDSHAKE"}, {"0", "1", "2"}},
    {"rts", "0", {"DISABLE", "ENABLE", "HANDSHAKE", "TOGGLE"}, {"0", "1", "2", "3"}},
};

// findData returns -1 for a code no item carries, which leaves the box empty; a stored baudrate of
// "1200", for example, ends with no selection and OK disabled.
void Select(QComboBox *box, const QString &stored) { box->setCurrentIndex(box->findData(stored)); }

}  // namespace

TfmTblPortEdit::TfmTblPortEdit(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::fmTblPortEdit>())
{
    ui->setupUi(this);
    TranslateForm(this);
    for (int i = 0; i < 6; ++i) {
        const PortSetting &s = kSettings[i];
        for (int k = 0; k < s.shown.size(); ++k)
            Box(i)->addItem(s.shown[k], s.stored.isEmpty() ? s.shown[k] : s.stored[k]);
        // Every box starts empty, so OK stays off until each one has a value.
        Box(i)->setCurrentIndex(-1);
        connect(Box(i), &QComboBox::currentIndexChanged, this, &TfmTblPortEdit::UpdateOkButton);
    }
    connect(ui->btnDef, &QPushButton::clicked, this, &TfmTblPortEdit::btnDefClick);
    connect(ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfmTblPortEdit::~TfmTblPortEdit() = default;

QComboBox *TfmTblPortEdit::Box(int Index) const
{
    // Index must be 0 to 5.
    QComboBox *const boxes[] = {ui->cbBr, ui->cbBits, ui->cbParity, ui->cbStopBits, ui->cbDtr, ui->cbRts};
    return boxes[Index];
}

void TfmTblPortEdit::btnDefClick()
{
    // The defaults are selected by stored code, so the stopbits default "0" selects the caption
    // "1".
    for (int i = 0; i < 6; ++i) Select(Box(i), QLatin1String(kSettings[i].def));
}

void TfmTblPortEdit::UpdateOkButton()
{
    bool all = true;
    for (int i = 0; i < 6; ++i) all = all && Box(i)->currentIndex() >= 0;
    ui->btnOk->setEnabled(all);
}

bool TfmTblPortEdit::Execute(QWidget *AOwner, const QString &APortName, XmlElement &AElem)
{
    TfmTblPortEdit dialog(AOwner);
    dialog.ui->ePort->setText(APortName);
    for (int i = 0; i < 6; ++i) {
        const QString attribute = QLatin1String(kSettings[i].attribute);
        Select(dialog.Box(i), AElem.attribute(attribute, QLatin1String(kSettings[i].def)));
    }
    // A box whose code was not found stays at -1, so no index change fires; this call sets the
    // button state for that case.
    dialog.UpdateOkButton();
    if (Dialogs().exec(dialog) != QDialog::Accepted) return false;
    // Any other attributes the element had are dropped, leaving only the six.
    AElem.clearAttributes();
    for (int i = 0; i < 6; ++i)
        AElem.setAttribute(QLatin1String(kSettings[i].attribute), dialog.Box(i)->currentData().toString());
    return true;
}
