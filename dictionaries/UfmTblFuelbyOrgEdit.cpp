/*
 * Builds the dialog for one price of the pivot. The organization and fuel name are shown
 * read-only, and the two-decimal price editor is the only input. The constructor leaves ePrice
 * unbound: BindFuel must bind it to the fuel's field before the dialog runs.
 */
#include "dictionaries/UfmTblFuelbyOrgEdit.h"

#include "platform/grid/dbeditors.h"

#include <QFormLayout>

TfmTblFuelbyOrgEdit::TfmTblFuelbyOrgEdit(db::DataSet &ADataSet, QWidget *parent)
    : TfmTblEdit(ADataSet, parent),
      eOrg(new grid::DbEdit(Client())),
      eFuelName(new QLineEdit(Client())),
      ePrice(new grid::DbNumberEdit(Client()))
{
    setObjectName(QStringLiteral("fmTblFuelbyOrgEdit"));
    eOrg->bind(&ADataSet, QStringLiteral("OrgName"));
    for (QLineEdit *shown : {static_cast<QLineEdit *>(eOrg), eFuelName}) {
        shown->setReadOnly(true);
        // With no focus, tabbing passes over the two shown fields.
        shown->setFocusPolicy(Qt::NoFocus);
    }
    ePrice->setDecimals(2);
    ClientLayout()->addRow(QStringLiteral("Организация:"), eOrg);
    ClientLayout()->addRow(QStringLiteral("Вид топлива:"), eFuelName);
    ClientLayout()->addRow(QStringLiteral("Цена:"), ePrice);
    FFirstControl = ePrice;
    resize(331 + 24, 157 + 48);
}

void TfmTblFuelbyOrgEdit::BindFuel(const QString &FuelName, const QString &Field)
{
    eFuelName->setText(FuelName);
    ePrice->bind(&Data(), Field);
}
