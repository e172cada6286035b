/*
 * Runs the transfer dialog from the view's current organization to another. The source name is
 * bound to the pivot row. Targets come from Organization rows with OrgId above 0, sorted by name
 * regardless of case, and fuels in FuelNo order. OK needs a target as well as the input that
 * StorageInputComplete accepts. OK fills the view's qryMove and passes it to the view's Run.
 * Because accept() follows only if Run returns, a failure keeps the dialog open.
 */
#include "dictionaries/UfmTblViewStorageMove.h"

#include "core/widgets/formtranslation.h"
#include "core/widgets/listfillers.h"
#include "dictionaries/UfmTblViewStorage.h"
#include "dictionaries/storagedialog.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/textguard.h"
#include "ui_UfmTblViewStorageMove.h"

TfmTblViewStorageMove::TfmTblViewStorageMove(TfmTblViewStorage &View)
    : QDialog(&View), ui(std::make_unique<Ui::fmTblViewStorageMove>()), FView(View)
{
    ui->setupUi(this);
    setFixedSize(size());
    ui->eOrg->bind(&View.mm, QStringLiteral("OrgName"));
    ui->eOrg->setReadOnly(true);
    // The current organization itself is not left out of the target list.
    FillComboBox(
        *View.trSelect, ui->cbOrgTo,
        QStringLiteral(R"(select "OrgId", "Name" from "Organization" o  where "OrgId" > 0 order by upper("Name"))"), 0,
        1, false);
    FillComboBox(*View.trSelect, ui->cbFuel,
                 QStringLiteral(R"(select "FuelId", "FuelName" from "Fuel" order by "FuelNo")"), 0, 1, false);
    for (QComboBox *c : {ui->cbOrgTo, ui->cbFuel}) {
        // Both lists start with nothing chosen, which keeps OK disabled until each is picked.
        c->setCurrentIndex(-1);
        connect(c, &QComboBox::currentIndexChanged, this, &TfmTblViewStorageMove::UpdateOk);
    }
    connect(ui->eValue, &QLineEdit::textChanged, this, &TfmTblViewStorageMove::UpdateOk);
    connect(ui->btnOk, &QPushButton::clicked, this, [this] { ShowingErrors(this, [this] { btnOkClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    grid::guardColumn(ui->mDescription, *View.trSelect, QStringLiteral("FuelStorageMove"),
                      QStringLiteral("Description"));
    TranslateForm(this);
    // Sets OK's first state, since no signal has fired yet.
    UpdateOk();
}

TfmTblViewStorageMove::~TfmTblViewStorageMove() = default;

void TfmTblViewStorageMove::UpdateOk()
{
    // A chosen target is needed as well as a complete fuel and volume.
    ui->btnOk->setEnabled(ui->cbOrgTo->currentIndex() >= 0 && StorageInputComplete(ui->cbFuel, ui->eValue));
}

void TfmTblViewStorageMove::btnOkClick()
{
    db::Query &q = FView.qryMove;
    // The source is the organization in the view's current pivot row.
    q.setParam(QStringLiteral("OrgFromId"), FView.mm.value(QStringLiteral("OrgId")));
    q.setParam(QStringLiteral("OrgToId"), ChosenKey(ui->cbOrgTo));
    q.setParam(QStringLiteral("FuelId"), ChosenKey(ui->cbFuel));
    q.setParam(QStringLiteral("Volume"), TypedVolume(ui->eValue));
    q.setParam(QStringLiteral("Description"), ui->mDescription->toPlainText());
    FView.Run(q);
    accept();
}
