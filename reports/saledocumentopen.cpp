/*
 * Opens one of three sale document dialogs for the fuel issue page's current row. It checks that
 * there is a row, builds the dialog of the chosen kind, prepares it from the row's Id and
 * CardTransId, and runs it modally.
 */
#include "reports/saledocumentopen.h"

#include "core/localize.h"
#include "platform/base/exception.h"
#include "platform/db/dataset.h"
#include "platform/dialogs/dialogs.h"
#include "reports/UfmFuelSaleNakl.h"
#include "reports/UfmFuelSalePayment.h"
#include "reports/UfmFuelSaleTTN.h"

#include <memory>

void OpenSaleDocument(TSaleDocument document, db::DataSet &rows, QWidget *owner)
{
    const bool onRow = rows.isOpen() && rows.currentRow() >= 0;
    // The delivery note is also written on an empty page: a blank form
    // with nothing read from a row.
    if (!onRow && document != TSaleDocument::DeliveryNote)
        throw Exception(Translate(QStringLiteral("Нет выбранной записи")));
    // The dialog lives only for this call: the unique_ptr deletes it once exec returns.
    std::unique_ptr<TfmFuelSaleDocument> dialog;
    switch (document) {
    case TSaleDocument::Consignment: dialog = std::make_unique<TfmFuelSaleTTN>(owner); break;
    case TSaleDocument::Invoice: dialog = std::make_unique<TfmFuelSalePayment>(owner); break;
    case TSaleDocument::DeliveryNote: dialog = std::make_unique<TfmFuelSaleNakl>(owner); break;
    }
    // Off a row, Prepare gets Id 0 and a null QVariant, so nothing is read from the rows.
    if (onRow)
        dialog->Prepare(rows.value(QStringLiteral("Id")).toInt(), rows.value(QStringLiteral("CardTransId")));
    else
        dialog->Prepare(0, QVariant());
    Dialogs().exec(*dialog);
}
