#pragma once

#include "reports/saledocument.h"

#include <memory>

namespace Ui {
class fmFuelSaleNakl;
}

// The delivery note (расходная накладная) of a sale: template "nakl.fr3", one file per sale
// in "docs/nakl/", the sale as "tbl".
class TfmFuelSaleNakl : public TfmFuelSaleDocument {
    Q_OBJECT

public:
    explicit TfmFuelSaleNakl(QWidget *parent = nullptr);
    ~TfmFuelSaleNakl() override;

    static const SaleDocumentKind &Kind();

    std::unique_ptr<Ui::fmFuelSaleNakl> ui;
};
