#pragma once

#include "core/windowlinks.h"
#include "pages/fueljournalpage.h"

#include <functional>

class QAction;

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
