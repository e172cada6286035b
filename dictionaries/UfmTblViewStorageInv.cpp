/*
 * Runs the inventory dialog for the view's current organization. The organization name is bound to
 * the pivot row, and the fuels come from the Fuel table in FuelNo order. OK stays disabled until
 * StorageInputComplete accepts the fuel and volume. OK fills the view's qryInv and passes it to
 * the view's Run. accept() follows only if Run returns, so an error leaves the dialog open.
 */
#include "dictionaries/UfmTblViewStorageInv.h"

#include "core/widgets/formtranslation.h"
#include "core/widgets/listfillers.h"
#include "dictionaries/UfmTblViewStorage.h"
#include "dictionaries/storagedialog.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/textguard.h"
#include "ui_UfmTblViewStorageInv.h"

TfmTblViewStorageInv::TfmTblViewStorageInv(TfmTblViewStorage &View)
    : QDialog(&View), ui(std::make_unique<Ui::fmTblViewStorageInv>()), FView(View)
{
    ui->setupUi(this);
    setFixedSize(size());
    ui->eOrg->bind(&View.mm, QStringLiteral("OrgName"));
    ui->eOrg->setReadOnly(true);
    FillComboBox(*View.trSelect, ui->cbFuel,
                 QStringLiteral(R"(select "FuelId", "FuelName" from "Fuel" order by "FuelNo")"), 0, 1, false);
    // No fuel is chosen at first, so OK stays disabled until one is picked.
    ui->cbFuel->setCurrentIndex(-1);
    connect(ui->cbFuel, &QComboBox::currentIndexChanged, this, &TfmTblViewStorageInv::UpdateOk);
    connect(ui->eValue, &QLineEdit::textChanged, this, &TfmTblViewStorageInv::UpdateOk);
    connect(ui->btnOk, &QPushButton::clicked, this, [this] { ShowingErrors(this, [this] { btnOkClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    grid::guardColumn(ui->mDescription, *View.trSelect, QStringLiteral("FuelStorageInv"),
                      QStringLiteral("Description"));
    TranslateForm(this);
    // Sets OK's first state, since no signal has fired yet.
    UpdateOk();
}

TfmTblViewStorageInv::~TfmTblViewStorageInv() = default;

void TfmTblViewStorageInv::UpdateOk() { ui->btnOk->setEnabled(StorageInputComplete(ui->cbFuel, ui->eValue)); }

void TfmTblViewStorageInv::btnOkClick()
{
    db::Query &q = FView.qryInv;
    // The organization is the one in the view's current pivot row.
    q.setParam(QStringLiteral("OrgId"), FView.mm.value(QStringLiteral("OrgId")));
    q.setParam(QStringLiteral("FuelId"), ChosenKey(ui->cbFuel));
    q.setParam(QStringLiteral("Volume"), TypedVolume(ui->eValue));
    q.setParam(QStringLiteral("Description"), ui->mDescription->toPlainText());
    FView.Run(q);
    accept();
}
