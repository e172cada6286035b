#pragma once

#include "reports/saledocument.h"

#include <memory>

namespace Ui {
class fmFuelSalePayment;
}

// The invoice for payment (счет на оплату) of a sale: template "payment.fr3", one file per sale
// in "docs/payments/", the sale as "tbl".
class TfmFuelSalePayment : public TfmFuelSaleDocument {
    Q_OBJECT

public:
    explicit TfmFuelSalePayment(QWidget *parent = nullptr);
    ~TfmFuelSalePayment() override;

    static const SaleDocumentKind &Kind();

    std::unique_ptr<Ui::fmFuelSalePayment> ui;
};
