/*
 * Record dialog for a fuel receipt, built on the shared fuel operation editor. The constructor
 * creates and binds the consignment note number, note date and supplier editors. AddMiddleRows and
 * AddLastRows place them, with the volume, in the form, and LoadOwnLists fills the supplier list.
 */
#include "pages/UfmTblIncomeEdit.h"

#include "core/localize.h"
#include "core/widgets/listfillers.h"
#include "platform/db/dataset.h"
#include "platform/grid/dbeditors.h"

#include <QFormLayout>

TfmTblIncomeEdit::TfmTblIncomeEdit(db::DataSet &dataSet, QWidget *parent)
    : TfmFuelOperEdit(dataSet, parent),
      eDoc(new grid::DbEdit(Client())),
      eDocDate(new grid::DbDateTimeEdit(Client())),
      cbSupplier(new grid::DbComboBox(Client()))
{
    setObjectName(QStringLiteral("fmTblIncomeEdit"));
    eDoc->setObjectName(QStringLiteral("eDoc"));
    eDocDate->setObjectName(QStringLiteral("eDocDate"));
    cbSupplier->setObjectName(QStringLiteral("cbSupplier"));
    eDoc->bind(&dataSet, QStringLiteral("Doc"));
    eDocDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    eDocDate->setCalendarPopup(true);
    eDocDate->bind(&dataSet, QStringLiteral("DocDate"));
    // The user may type a supplier that is not in the list; NoInsert keeps the typed text from
    // becoming a list item.
    cbSupplier->setEditable(true);
    cbSupplier->setInsertPolicy(QComboBox::NoInsert);
    cbSupplier->bind(&dataSet, QStringLiteral("Supplier"));
    // A receipt is measured to the hundredth of a litre: its decimals show.
    BuildEditors(QStringLiteral("Дата приема:"), QStringLiteral("0.00"), 2);
}

void TfmTblIncomeEdit::AddMiddleRows()
{
    ClientLayout()->addRow(Translate(QStringLiteral("Номер ТТН:")), eDoc);
    ClientLayout()->addRow(Translate(QStringLiteral("Дата ТТН:")), eDocDate);
    ClientLayout()->addRow(Translate(QStringLiteral("Поставщик:")), cbSupplier);
}

// The volume editor comes from the base dialog and is placed last.
void TfmTblIncomeEdit::AddLastRows() { ClientLayout()->addRow(Translate(QStringLiteral("Объем:")), eVolume); }

void TfmTblIncomeEdit::LoadOwnLists()
{
    // The bound supplier is read before the list is refilled and written back afterwards. This
    // keeps the value shown even when it is not one of the list's items.
    const QVariant supplier = Data().value(QStringLiteral("Supplier"));
    FillSuppliers(Data().readTransaction(), cbSupplier);
    cbSupplier->setEditText(supplier.toString());
}
