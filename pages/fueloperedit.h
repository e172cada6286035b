#pragma once

#include "records/UfmTblEdit.h"

#include <QVector>

class QLineEdit;
namespace grid {
class DbComboBox;
class DbEdit;
class DbDateTimeEdit;
class DbLookupComboBox;
class DbNumberEdit;
}  // namespace grid

// What the issue and receipt dialogs share: the moment, the station that
// chooses the tank list, the tank that brings its fuel, the organization
// and the volume; the lists read in the edited set's read transaction;
// single choices made by themselves on a new row; the fields that record
// what a card transaction did locked on a row made from one.
class TfmFuelOperEdit : public TfmTblEdit {
    Q_OBJECT
public:
    TfmFuelOperEdit(db::DataSet &dataSet, QWidget *parent);

    bool Execute(bool AInsert) override;

    grid::DbDateTimeEdit *eOperDate;
    grid::DbComboBox *edAzs;
    grid::DbLookupComboBox *edTank;
    grid::DbLookupComboBox *cbOrg;
    QLineEdit *edFuel;
    grid::DbNumberEdit *eVolume;

    // The tank list follows the station chosen.
    void cbAzsCloseUp();
    // The row's fuel follows the tank chosen.
    void edTankCloseUp();

protected:
    // The rows the descendant lays out between the organization and the
    // fuel, and after the volume.
    virtual void AddMiddleRows() {}
    virtual void AddLastRows() {}
    // Whether a row made from a card transaction keeps its date, station,
    // tank and volume.
    virtual bool LockCardMade() const = 0;
    // Fills the descendant's own lists before the dialog runs.
    virtual void LoadOwnLists() {}
    // Lays out the shared editors and the descendant's; called by the
    // descendant's constructor, once its own members exist.
    void BuildEditors(const QString &dateLabel, const QString &volumeFormat, int volumeDecimals);

private:
    struct TankEntry {
        int tankId;
        int fuelId;
        QString fuelName;
    };
    void loadStations();
    void loadOrganizations();
    void loadTanks(int azsId);
    void showFuel();
    void lockCardMade();

    QVector<TankEntry> tanks_;
    QVector<int> stationIds_, orgIds_;
};
