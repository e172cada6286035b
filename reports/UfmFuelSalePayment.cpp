/*
 * Sets up the payment-invoice dialog in the same way as the other sale documents. It has its own
 * static Kind and only four fields: number, date and the two organizations. The organization lists
 * get their row sources before InitDocument takes the buttons.
 */
#include "reports/UfmFuelSalePayment.h"

#include "ui_UfmFuelSalePayment.h"

const SaleDocumentKind &TfmFuelSalePayment::Kind()
{
    // Built once on first use, and shared by every dialog of this kind.
    static const SaleDocumentKind kind{QStringLiteral("payment.fr3"), QStringLiteral("docs/payments/"),
                                       QStringLiteral("payment"), QStringLiteral("tbl"), true};
    return kind;
}

TfmFuelSalePayment::TfmFuelSalePayment(QWidget *parent)
    : TfmFuelSaleDocument(Kind(), parent), ui(std::make_unique<Ui::fmFuelSalePayment>())
{
    ui->setupUi(this);
    AddField(ui->eNo, QStringLiteral("No"), QStringLiteral("FuelSale"), QStringLiteral("Doc"));
    AddField(ui->eDate, QStringLiteral("DocDate"));
    AddOrgField(ui->cbOrgFrom, QStringLiteral("OrgFrom"));
    AddOrgField(ui->cbOrgTo, QStringLiteral("OrgTo"));
    SetOrgRowSources(ui->cbOrgFrom, ui->cbOrgTo);
    InitDocument(ui->btnOk, ui->btnCancel);
}

TfmFuelSalePayment::~TfmFuelSalePayment() = default;
