#pragma once

#include "platform/db/dataset.h"
#include "platform/db/transaction.h"
#include "platform/xml/xmltree.h"

#include <QDialog>
#include <QVector>

#include <memory>
#include <vector>

class QTreeWidgetItem;
class TfrTable;
namespace db {
class Database;
}
namespace Ui {
class fmConfig;
}

// One section of the settings window: what the tree's nodes of its id show.
class TContentItem {
public:
    TContentItem(int AId, QString ACaption, QWidget *AControl, QVector<db::DataSet *> ADatasets)
        : Id(AId), Caption(std::move(ACaption)), Control(AControl), Datasets(std::move(ADatasets))
    {}
    int Id;
    QString Caption;
    QWidget *Control;
    // Closed before and opened after the section is shown.
    QVector<db::DataSet *> Datasets;
};

// Where the settings window finds what it edits.
struct TConfigPlaces {
    QString ConfigPath;    // config.ini: [sync], [terminalFlags]
    QString DevicesPath;   // devices.xml
    QString DatabaseName;  // shown on the database section
};

// The settings window: the dictionaries of the site (stations with their
// terminals, tanks and pumps, fuels, users) in one transaction of its own,
// the device settings of devices.xml and the automatic synchronisation of
// config.ini. OK checks what was entered, then stores all of it; every
// other way out leaves the database and the files as they were.
class SerialPortMap;
class TSerialLineBox;

class TfmConfig : public QDialog {
    Q_OBJECT
public:
    // Throws Exception when devices.xml exists but cannot be read: OK would
    // replace the operator's file with one that has lost its terminals.
    TfmConfig(db::Database &ADatabase, TConfigPlaces APlaces, QWidget *parent = nullptr);
    ~TfmConfig() override;

    // Runs the window for the main window's database and data folder; true
    // exactly when OK stored everything.
    static bool Execute(QWidget *AOwner, db::Database &ADatabase, const TConfigPlaces &APlaces);

    std::vector<std::unique_ptr<TContentItem>> ContentItems;
    TConfigPlaces Places;
    XmlDocument DevicesXml;
    // [ports] of config.ini with the numbers given to devices here, written
    // with the rest at OK.
    std::shared_ptr<SerialPortMap> Ports;
    TSerialLineBox *ModemLine, *ReaderLine;
    db::Transaction trConfig;  // the window's own transaction
    db::DataSet dsAzs, dsFuel, dsTerminal, dsTank, dsPump, dsUser;
    TfrTable *frAzs, *frFuel, *frTerm, *frTank, *frPump, *frUser;
    QPushButton *btnGrad;

    TContentItem *FindItem(int Id) const;
    QTreeWidgetItem *FindNodeByState(int State) const;

    Ui::fmConfig *Form() const { return ui.get(); }

public slots:
    void tvChange(QTreeWidgetItem *Node);
    // Checks the inputs, prepares the files, commits, then puts the files
    // in place; a failure before the commit changes nothing.
    void btnOkClick();
    void SpeedButton1Click();
    void btnGradClick();
    void btnModemConnClick();
    void cbSyncEnabledClick();
    void dsAzsChanged();

    // Whether the window holds anything OK would store: rows written in its
    // transaction, or settings other than those it opened with.
    bool HasChanges();

protected:
    // Cancel and the close box: asks before changes are thrown away.
    void reject() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QByteArray SettingsImage();
    void SetupDataSets();
    void SetupFrames();
    void LoadDevices();
    void LoadSync();
    void StoreDevices();

    std::unique_ptr<Ui::fmConfig> ui;
    class TRowDefaults;
    std::vector<std::unique_ptr<TRowDefaults>> FDefaults;
    class TStationWatch;
    std::unique_ptr<TStationWatch> FStationWatch;
    class TWriteWatch;
    std::unique_ptr<TWriteWatch> FWriteWatch;
    bool FDatabaseChanged = false;
    QByteArray FSettingsAtStart;
    QVariant FAzsId;
};
