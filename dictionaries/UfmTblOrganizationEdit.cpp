/*
 * Builds the organization dialog from the Particulars table. Each row of the table gets one line
 * editor, bound to its field, added to the form in table order. eName ends up pointing at the
 * first editor, the one for Name.
 */
#include "dictionaries/UfmTblOrganizationEdit.h"

#include "platform/grid/dbeditors.h"

#include <QFormLayout>

namespace {

struct Particular {
    const char *field;
    const char *label;
};

// Top to bottom as the dialog shows them; each takes its column's length
// from the select.
const Particular Particulars[] = {
    {"Name", "Наименование:"},
    {"Inn", "ИНН:"},
    {"Edrpou", "ЕДРПОУ:"},
    {"Svid", "Свидетельство:"},
    {"Address", "Адрес:"},
    {"Tel", "Телефон:"},
    {"Bank", "Банк:"},
    {"Mfo", "МФО:"},
    {"Acct", "Счет:"},
    {"Director", "Директор:"},
    {"Buchgalter", "Гл. бухгалтер:"},
};

}  // namespace

TfmTblOrganizationEdit::TfmTblOrganizationEdit(db::DataSet &ADataSet, QWidget *parent) : TfmTblEdit(ADataSet, parent)
{
    setObjectName(QStringLiteral("fmTblOrganizationEdit"));
    for (const Particular &p : Particulars) {
        auto *e = new grid::DbEdit(Client());
        // For example, the field Inn gives the object name eInn.
        e->setObjectName(QStringLiteral("e") + QString::fromUtf8(p.field));
        e->bind(&ADataSet, QString::fromUtf8(p.field));
        ClientLayout()->addRow(QString::fromUtf8(p.label), e);
        // eName starts as nullptr, so only the first editor is kept.
        if (!eName) eName = e;
    }
    resize(420, sizeHint().height());
}
