#include "dictionaries/UfmTblOrganizationEdit.h"

#include "platform/grid/dbeditors.h"

#include <QFormLayout>

namespace {

struct Particular {
    const char *field;
    const char *label;
    int length;
};

// Top to bottom as the dialog shows them, with the column lengths.
const Particular Particulars[] = {
    {"Name", "Наименование:", 100},
    {"Inn", "ИНН:", 20},
    {"Edrpou", "ЕДРПОУ:", 20},
    {"Svid", "Свидетельство:", 20},
    {"Address", "Адрес:", 100},
    {"Tel", "Телефон:", 20},
    {"Bank", "Банк:", 100},
    {"Mfo", "МФО:", 20},
    {"Acct", "Счет:", 20},
    {"Director", "Директор:", 50},
    {"Buchgalter", "Гл. бухгалтер:", 50},
};

}  // namespace

TfmTblOrganizationEdit::TfmTblOrganizationEdit(db::DataSet &ADataSet, QWidget *parent) : TfmTblEdit(ADataSet, parent)
{
    setObjectName(QStringLiteral("fmTblOrganizationEdit"));
    for (const Particular &p : Particulars) {
        auto *e = new grid::DbEdit(Client());
        e->setObjectName(QStringLiteral("e") + QString::fromUtf8(p.field));
        e->setMaxLength(p.length);
        e->bind(&ADataSet, QString::fromUtf8(p.field));
        ClientLayout()->addRow(QString::fromUtf8(p.label), e);
        if (!eName) eName = e;
    }
    resize(420, sizeHint().height());
}
