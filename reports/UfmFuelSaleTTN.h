#pragma once

#include "reports/saledocument.h"

#include <memory>

namespace Ui {
class fmFuelSaleTTN;
}

// The consignment note (товаро-транспортная накладная) of a sale: template "ttn.fr3", one file per sale
// in "docs/ttn/", the sale as "tbl_sale".
class TfmFuelSaleTTN : public TfmFuelSaleDocument {
    Q_OBJECT

public:
    explicit TfmFuelSaleTTN(QWidget *parent = nullptr);
    ~TfmFuelSaleTTN() override;

    static const SaleDocumentKind &Kind();

    std::unique_ptr<Ui::fmFuelSaleTTN> ui;
};
