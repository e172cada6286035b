/*
 * Sets up the consignment-note dialog. Its Kind names the sale "tbl_sale" and passes false as its
 * last member, where the other two sale documents pass true. The constructor registers two number
 * fields, the date, the vehicle, the waybill, the driver and five organization or address lists.
 * It sets sale defaults for the vehicle and the driver, and only then passes the buttons to
 * InitDocument.
 */
#include "reports/UfmFuelSaleTTN.h"

#include "ui_UfmFuelSaleTTN.h"

const SaleDocumentKind &TfmFuelSaleTTN::Kind()
{
    // This is a static that is built on the first call; each call returns the same object.
    static const SaleDocumentKind kind{QStringLiteral("ttn.fr3"), QStringLiteral("docs/ttn/"), QStringLiteral("ttn"),
                                       QStringLiteral("tbl_sale"), false};
    return kind;
}

TfmFuelSaleTTN::TfmFuelSaleTTN(QWidget *parent)
    : TfmFuelSaleDocument(Kind(), parent), ui(std::make_unique<Ui::fmFuelSaleTTN>())
{
    ui->setupUi(this);
    // No1 and No2 are two separate fields, but both are given the same source pair, FuelSale and
    // Doc.
    AddField(ui->eNo1, QStringLiteral("No1"), QStringLiteral("FuelSale"), QStringLiteral("Doc"));
    AddField(ui->eNo2, QStringLiteral("No2"), QStringLiteral("FuelSale"), QStringLiteral("Doc"));
    AddField(ui->eDate, QStringLiteral("DocDate"));
    AddField(ui->cbAuto, QStringLiteral("Auto"), QStringLiteral("CardTransaction"), QStringLiteral("Auto"));
    AddField(ui->ePutList, QStringLiteral("PutList"), QStringLiteral("FuelSale"), QStringLiteral("Doc"));
    // AddOrgField is used for the address lists as well as the organizations. Unlike the other
    // sale documents, this one calls no SetOrgRowSources.
    AddOrgField(ui->cbAutoOrg, QStringLiteral("AutoOrg"));
    AddField(ui->eDriver, QStringLiteral("Driver"), QStringLiteral("FuelSale"), QStringLiteral("Client"));
    AddOrgField(ui->cbClient, QStringLiteral("Client"));
    AddOrgField(ui->cbSender, QStringLiteral("Sender"));
    AddOrgField(ui->cbDestOrg, QStringLiteral("DestOrg"));
    AddOrgField(ui->cbSenderAdr, QStringLiteral("SenderAdr"));
    AddOrgField(ui->cbDestAdr, QStringLiteral("DestAdr"));
    // The sale's vehicle (from the journal, else as the terminal read it)
    // and its driver: the card's holder, else the client the issue was to.
    SetSaleDefault(QStringLiteral("Auto"), {QStringLiteral("AutoNumber"), QStringLiteral("TransAuto")});
    SetSaleDefault(QStringLiteral("Driver"), {QStringLiteral("CardOwner"), QStringLiteral("SaleClient")});
    // InitDocument comes after every field and both sale defaults have been registered.
    InitDocument(ui->btnOk, ui->btnCancel);
}

TfmFuelSaleTTN::~TfmFuelSaleTTN() = default;
