/*
 * Edits one fuel operation row of the bound dataset. The shared editors are bound to its columns,
 * and Execute puts the row into insert or edit state. Execute then fills the station, organization
 * and tank lists from the dataset's read transaction, and the station and tank drop-downs keep
 * TankId and FuelId consistent. Descendants add form rows through AddMiddleRows and AddLastRows
 * and their own lists through LoadOwnLists. Through LockCardMade they decide whether a card-made
 * row gets its date, station, tank and volume disabled. tanks_ holds the loaded tanks in the same
 * order as edTank's items, so an editor index picks its fuel.
 */
#include "pages/fueloperedit.h"

#include "core/localize.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/grid/dbeditors.h"

#include <QDateTime>

#include <algorithm>
#include <QFormLayout>
#include <QLineEdit>
#include <QPalette>

TfmFuelOperEdit::TfmFuelOperEdit(db::DataSet &dataSet, QWidget *parent)
    : TfmTblEdit(dataSet, parent),
      eOperDate(new grid::DbDateTimeEdit(Client())),
      edAzs(new grid::DbComboBox(Client())),
      edTank(new grid::DbLookupComboBox(Client())),
      cbOrg(new grid::DbLookupComboBox(Client())),
      edFuel(new QLineEdit(Client())),
      eVolume(new grid::DbNumberEdit(Client()))
{
    eOperDate->setObjectName(QStringLiteral("eOperDate"));
    edAzs->setObjectName(QStringLiteral("edAzs"));
    edTank->setObjectName(QStringLiteral("edTank"));
    cbOrg->setObjectName(QStringLiteral("cbOrg"));
    edFuel->setObjectName(QStringLiteral("edFuel"));
    eVolume->setObjectName(QStringLiteral("eVolume"));
    edFuel->setReadOnly(true);
    edFuel->setFocusPolicy(Qt::NoFocus);
    // Shown, never typed: it looks like the form, not like an editor.
    QPalette fuelPalette = edFuel->palette();
    fuelPalette.setColor(QPalette::Base, fuelPalette.color(QPalette::Window));
    edFuel->setPalette(fuelPalette);
    eOperDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    eOperDate->setCalendarPopup(true);
    // Each binding ties an editor to a dataset column; edFuel is not bound, and showFuel fills its
    // text from the tank list.
    eOperDate->bind(&dataSet, QStringLiteral("Date"));
    edAzs->bind(&dataSet, QStringLiteral("AzsId"));
    edTank->bind(&dataSet, QStringLiteral("TankId"));
    cbOrg->bind(&dataSet, QStringLiteral("OrgId"));
    eVolume->bind(&dataSet, QStringLiteral("Volume"));
    // activated fires only on a user's choice, not when a value is set from code, so Execute calls
    // edTankCloseUp itself when it picks a tank.
    connect(edAzs, &QComboBox::activated, this, [this] { cbAzsCloseUp(); });
    connect(edTank, &QComboBox::activated, this, [this] { edTankCloseUp(); });
}

void TfmFuelOperEdit::BuildEditors(const QString &dateLabel, const QString &volumeFormat, int volumeDecimals)
{
    eVolume->setDecimals(volumeDecimals);
    eVolume->setDisplayFormat(volumeFormat);
    QFormLayout *form = ClientLayout();
    form->addRow(Translate(dateLabel), eOperDate);
    form->addRow(Translate(QStringLiteral("АЗС:")), edAzs);
    form->addRow(Translate(QStringLiteral("Резервуар:")), edTank);
    form->addRow(Translate(QStringLiteral("Организация:")), cbOrg);
    AddMiddleRows();
    form->addRow(Translate(QStringLiteral("Вид топлива:")), edFuel);
    AddLastRows();
    FFirstControl = eOperDate;
}

bool TfmFuelOperEdit::Execute(bool AInsert)
{
    db::DataSet &data = Data();
    loadOrganizations();
    if (AInsert) {
        // Before the current row: appending would first read the rest of a
        // journal that is read as it is shown.
        data.insert();
        const QDateTime now = QDateTime::currentDateTime();
        data.setValue(QStringLiteral("Date"), now);
        data.setValue(QStringLiteral("DocDate"), now.date());
    } else {
        data.edit();
    }
    // The stations and the descendant's lists load once the row is in insert or edit state, so
    // single choices can be written into it below.
    loadStations();
    LoadOwnLists();
    if (AInsert) {
        // A list of exactly one station or organization is preselected on a new row; with none or
        // several, the field keeps the value it was inserted with.
        if (stationIds_.size() == 1) data.setValue(QStringLiteral("AzsId"), stationIds_.front());
        if (orgIds_.size() == 1) data.setValue(QStringLiteral("OrgId"), orgIds_.front());
    }
    // The tank list depends on the row's station; a row with no AzsId yet converts to 0, and the
    // tank query is run with that id.
    loadTanks(data.value(QStringLiteral("AzsId")).toInt());
    if (AInsert && tanks_.size() == 1) {
        // Chosen for the operator: into the row, not only into the list.
        data.setValue(QStringLiteral("TankId"), tanks_.front().tankId);
        edTank->setValue(tanks_.front().tankId);
        // Writes the sole tank's FuelId and shows its fuel, as a user's choice of it would.
        edTankCloseUp();
    } else {
        edTank->setValue(data.value(QStringLiteral("TankId")));
        showFuel();
    }
    // Only an edited row with a positive CardTransId, and only when the descendant asks, has its
    // card-recorded editors disabled.
    if (!AInsert && data.record().asInteger(QStringLiteral("CardTransId")) > 0 && LockCardMade()) lockCardMade();
    return TfmTblEdit::Execute(AInsert);
}

void TfmFuelOperEdit::loadStations()
{
    db::Query q(Data().readTransaction(),
                QStringLiteral(R"(SELECT "AzsId", "Name", "Owner" FROM "Azs" ORDER BY upper("Name"))"));
    q.open();
    QStringList names;
    QVariantList keys;
    stationIds_.clear();
    while (q.next()) {
        names << q.value(1).toString();
        keys << q.value(0).toInt();
        // stationIds_ keeps the keys in list order so that Execute can count them and take the
        // sole one.
        stationIds_ << q.value(0).toInt();
    }
    edAzs->setItems(names, keys);
    edAzs->link()->load();
}

void TfmFuelOperEdit::loadOrganizations()
{
    // Every organization, the system's own rows (ids 0 and below) too.
    db::Query q(Data().readTransaction(),
                QStringLiteral(R"(select "OrgId", "Name" from "Organization" order by upper("Name"))"));
    q.open();
    QVector<QPair<QVariant, QString>> items;
    orgIds_.clear();
    while (q.next()) {
        items.append({q.value(0).toInt(), q.value(1).toString()});
        orgIds_ << q.value(0).toInt();
    }
    cbOrg->setLookupItems(items);
}

void TfmFuelOperEdit::loadTanks(int azsId)
{
    db::Query q(Data().readTransaction(),
                QStringLiteral(R"(select t."TankId", t."TankNo", f."FuelId", f."FuelName" from "Tank" t, "Fuel" f)"
                               R"( where t."AzsId" = :azsid and f."FuelId" = t."FuelId" order by t."TankNo")"));
    q.setParam(QStringLiteral("azsid"), azsId);
    q.open();
    tanks_.clear();
    QVector<QPair<QVariant, QString>> items;
    while (q.next()) {
        tanks_.append({q.value(0).toInt(), q.value(2).toInt(), q.value(3).toString()});
        items.append({q.value(0).toInt(), q.value(1).toString() + QStringLiteral("  ") + q.value(3).toString()});
    }
    edTank->setLookupItems(items);
}

void TfmFuelOperEdit::cbAzsCloseUp()
{
    // No station chosen: the list of station 0, which is empty.
    loadTanks(edAzs->currentIndex() >= 0 ? edAzs->value().toInt() : 0);
    // A tank of the station left behind must not be saved with this one.
    const int tankId = Data().value(QStringLiteral("TankId")).toInt();
    // Example: a row on tank 5 moved to a station whose tanks are 7 and 8 finds no match, so its
    // TankId is cleared to null.
    if (std::none_of(tanks_.cbegin(), tanks_.cend(), [tankId](const TankEntry &t) { return t.tankId == tankId; }))
        Data().setValue(QStringLiteral("TankId"), QVariant());
    edTank->setValue(Data().value(QStringLiteral("TankId")));
    showFuel();
    UpdateOkButton();
}

void TfmFuelOperEdit::edTankCloseUp()
{
    const int index = edTank->currentIndex();
    // The range check covers a cleared selection (-1) and depends on edTank's items being built in
    // tanks_ order by loadTanks.
    if (index >= 0 && index < tanks_.size()) Data().setValue(QStringLiteral("FuelId"), tanks_[index].fuelId);
    showFuel();
    UpdateOkButton();
}

void TfmFuelOperEdit::showFuel()
{
    const int index = edTank->currentIndex();
    edFuel->setText(index >= 0 && index < tanks_.size() ? tanks_[index].fuelName : QString());
}

void TfmFuelOperEdit::lockCardMade()
{
    // Disabled editors take the form's window colour as their base, as edFuel does.
    const QColor parentColour = Client()->palette().color(QPalette::Window);
    for (QWidget *w : {static_cast<QWidget *>(eOperDate), static_cast<QWidget *>(edAzs), static_cast<QWidget *>(edTank),
                       static_cast<QWidget *>(eVolume)}) {
        w->setEnabled(false);
        QPalette p = w->palette();
        p.setColor(QPalette::Base, parentColour);
        w->setPalette(p);
    }
}
