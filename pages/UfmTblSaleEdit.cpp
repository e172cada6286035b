/*
 * Record dialog for a fuel issue, built on the shared fuel operation editor. Driver, vehicle,
 * price and note editors are bound to the data set. LoadOwnLists fills the driver list and the
 * vehicle lookup from the Auto table. btnOkClick checks the volume before the base dialog saves.
 */
#include "pages/UfmTblSaleEdit.h"

#include "core/localize.h"
#include "core/user.h"
#include "core/widgets/listfillers.h"
#include "platform/base/exception.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/grid/dbeditors.h"

#include <QFormLayout>
#include <QLineEdit>

TfmTblSaleEdit::TfmTblSaleEdit(db::DataSet &dataSet, QWidget *parent)
    : TfmFuelOperEdit(dataSet, parent),
      cbClient(new grid::DbComboBox(Client())),
      cbAuto(new grid::DbLookupComboBox(Client())),
      ePrice(new grid::DbNumberEdit(Client())),
      eDoc(new grid::DbEdit(Client()))
{
    setObjectName(QStringLiteral("fmTblSaleEdit"));
    cbClient->setObjectName(QStringLiteral("cbClient"));
    cbAuto->setObjectName(QStringLiteral("cbAuto"));
    ePrice->setObjectName(QStringLiteral("ePrice"));
    eDoc->setObjectName(QStringLiteral("eDoc"));
    cbClient->setEditable(true);
    cbClient->setInsertPolicy(QComboBox::NoInsert);
    // As in the receipt dialog, a driver not in the list can be typed but is not added as an item.
    cbClient->bind(&dataSet, QStringLiteral("Client"));
    cbAuto->bind(&dataSet, QStringLiteral("AutoId"));
    ePrice->setDecimals(2);
    ePrice->setDisplayFormat(QStringLiteral("0.00"));
    ePrice->bind(&dataSet, QStringLiteral("Price"));
    eDoc->bind(&dataSet, QStringLiteral("Doc"));
    // The volume, like the price, shows two decimals.
    BuildEditors(QStringLiteral("Дата:"), QStringLiteral("0.00"), 2);
}

void TfmTblSaleEdit::AddMiddleRows()
{
    ClientLayout()->addRow(Translate(QStringLiteral("Водитель:")), cbClient);
    ClientLayout()->addRow(Translate(QStringLiteral("Авто:")), cbAuto);
}

void TfmTblSaleEdit::AddLastRows()
{
    ClientLayout()->addRow(Translate(QStringLiteral("Цена:")), ePrice);
    ClientLayout()->addRow(Translate(QStringLiteral("Объем:")), eVolume);
    ClientLayout()->addRow(Translate(QStringLiteral("Примечание:")), eDoc);
}

// With no current user the dialog stays locked; only a user with rightEditTransactions may change
// a row made from a card.
bool TfmTblSaleEdit::LockCardMade() const { return !(CurrentUser && CurrentUser->HasRight(rightEditTransactions)); }

void TfmTblSaleEdit::LoadOwnLists()
{
    db::Transaction &tr = Data().readTransaction();
    // The driver is read before the list is refilled, then put back as the edit text.
    const QVariant client = Data().value(QStringLiteral("Client"));
    FillClients(tr, cbClient);
    cbClient->setEditText(client.toString());
    // Vehicles are sorted by number without regard to case.
    db::Query q(tr, QStringLiteral(R"(SELECT "AutoId", "Number", "Description" FROM "Auto" ORDER BY UPPER("Number"))"));
    q.open();
    QVector<QPair<QVariant, QString>> items;
    while (q.next()) items.append({q.value(0).toInt(), q.value(1).toString()});
    cbAuto->setLookupItems(items);
    // The bound AutoId is loaded only after the items are set, so it can be matched against them.
    cbAuto->link()->load();
}

void TfmTblSaleEdit::btnOkClick()
{
    const QVariant volume = Data().value(QStringLiteral("Volume"));
    // An empty volume passes this check. A volume of 0 or -5 throws, and nothing is saved.
    if (!volume.isNull() && volume.toDouble() <= 0)
        throw Exception(Translate(QStringLiteral("Объем должен быть больше нуля")));
    TfmFuelOperEdit::btnOkClick();
}
