#pragma once

#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/transaction.h"
#include "shell/JvLoginForm.h"

#include <QMainWindow>
#include <QString>

#include <memory>

class QAction;
class QLabel;
class QStatusBar;
class QTimer;

namespace Ui {
class fmMain;
}

// The main window. Its creation is the program's whole start-up: settings
// files, language, window state, pages, database connection, login, global
// switches, devices and the automatic synchronisation timer. A step that
// fails shows its error and ends the start-up there; the window still opens.
class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmMain(QWidget *parent = nullptr);
    // Takes the devices down, then closes the connection.
    ~TfmMain() override;

    QString ConfigPath;   // the data folder's config.ini
    QString DesktopPath;  // the data folder's desktop.ini
    QString Perspective;  // site profile folder, from config.ini

    // Shared database components. trSelect is the shared read transaction of
    // the pages and lists; trUpdate the one that pages and the card window
    // write in.
    db::Database Database;
    db::Transaction trSelect;
    db::Transaction trUpdate;
    // The active users, open while the login runs; it stays on the accepted row.
    db::DataSet dsUser;
    // The fuels by "FuelNo".
    db::DataSet dsFuel;
    TJvLoginDialog login;

    // Page registry: filled by the page registration at start-up.
    int PageCount = 0;
    int CurrentPage = -1;

    // The device set-up: makes the links, terminals, indicators and card
    // reader and sets the automatic synchronisation interval. Called at
    // start-up and again after the settings window's OK. No device kind
    // exists yet, so both make and free nothing.
    void CreateDevices();
    void FreeDevices();

    // Components of the form that other windows use.
    QAction *acPageCards, *acPageTransactions, *acPageIncome, *acPageSale, *acPageTank;
    QAction *acCloseOpen, *acFilter, *acPrint, *acExcel, *acConfig, *acSaveToTerminal, *acImport;
    QAction *acViewAuto, *acViewOrganization, *acFuelPriceByOrg, *acFuelStorage;
    QAction *miReportDetail, *miReportSum, *miReportFuelMove, *miReportStorage, *miExit;
    QLabel *lblHeader;
    QWidget *pnlClient;  // the pages fill it
    QStatusBar *StatusBar;
    QWidget *pnlDevices;  // the status bar's panel for the device icons
    // Off until the start-up's end; its interval is set by the device set-up,
    // and without one it never runs.
    QTimer *tmAutoSync;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();

    // Registers the data pages in their fixed order; a page's file in the
    // site profile can switch it off.
    void RegisterPages();
    // Ends with CurrentUser set, or false when the login was cancelled.
    bool LogIn();
    void loginCheckUser(const QString &userName, const QString &password, bool &allowLogin);
    // Stores a plain-text password that just proved right as its hash.
    void UpgradePassword(const db::Record &user, const QString &password);

    std::unique_ptr<Ui::fmMain> ui;
    bool desktopRead_ = false;  // the window state came from desktop.ini
};

// The main window, set while it exists.
extern TfmMain *fmMain;
