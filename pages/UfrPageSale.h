#pragma once

#include "pages/fueljournalpage.h"

#include <functional>

class QAction;

// The sale documents the page opens for its current row; the reports
// install the hook, the page refuses with an error without it.
enum class TSaleDocument { Consignment, Invoice, DeliveryNote };
using TSaleDocumentHook = std::function<void(TSaleDocument, db::DataSet &Rows, QWidget *Owner)>;
TSaleDocumentHook &SaleDocumentHook();

// The fuel issue journal: fuel handed out from a tank to a driver, entered
// by hand or made from card transactions, with the consignment note, the
// invoice and the delivery note of the current row.
class TfrPageSale : public TfrFuelJournalPage {
    Q_OBJECT
public:
    explicit TfrPageSale(QWidget *owner);
    static TPageLayout Layout();

    QAction *acTTN = nullptr;
    QAction *acPayment = nullptr;
    QAction *acNakl = nullptr;

protected:
    void UpdateActions() override;

private:
    void openDocument(TSaleDocument document);
};
