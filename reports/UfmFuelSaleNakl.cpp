/*
 * Sets up the delivery-note dialog. Kind returns the one description of this document kind, which
 * the constructor hands to the base class. The constructor lays out the form, registers each
 * control as a document field, gives the two organization lists their row sources and then passes
 * the OK and Cancel buttons to InitDocument.
 */
#include "reports/UfmFuelSaleNakl.h"

#include "ui_UfmFuelSaleNakl.h"

const SaleDocumentKind &TfmFuelSaleNakl::Kind()
{
    // This is a function-local static: it is built on the first call, and every later call returns
    // the same object.
    static const SaleDocumentKind kind{QStringLiteral("nakl.fr3"), QStringLiteral("docs/nakl/"), QStringLiteral("nakl"),
                                       QStringLiteral("tbl"), true};
    return kind;
}

TfmFuelSaleNakl::TfmFuelSaleNakl(QWidget *parent)
    : TfmFuelSaleDocument(Kind(), parent), ui(std::make_unique<Ui::fmFuelSaleNakl>())
{
    ui->setupUi(this);
    AddField(ui->eNo, QStringLiteral("No"), QStringLiteral("FuelSale"), QStringLiteral("Doc"));
    AddField(ui->eDate, QStringLiteral("DocDate"));
    AddOrgField(ui->cbOrgFrom, QStringLiteral("OrgFrom"));
    AddOrgField(ui->cbOrgTo, QStringLiteral("OrgTo"));
    AddField(ui->ePerson, QStringLiteral("Person"), QStringLiteral("Card"), QStringLiteral("Owner"));
    AddField(ui->eDovNo, QStringLiteral("DovNo"), QStringLiteral("FuelSale"), QStringLiteral("Doc"));
    AddField(ui->eDovDate, QStringLiteral("DovDate"));
    SetOrgRowSources(ui->cbOrgFrom, ui->cbOrgTo);
    InitDocument(ui->btnOk, ui->btnCancel);
}

TfmFuelSaleNakl::~TfmFuelSaleNakl() = default;
