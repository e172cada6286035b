#pragma once

#include "core/cardread.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/transaction.h"
#include "dictionaries/UfmTblView.h"
#include "shell/JvLoginForm.h"
#include "pages/pageframe.h"
#include "terminal/setup/devices.h"

#include <QList>
#include <QMainWindow>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QStatusBar;
class TAutoSyncTimer;
class TMainServices;
class TTerminal;

namespace Ui {
class fmMain;
}

// The main window. Its creation is the program's whole start-up: settings
// files, language, window state, pages, database connection, login, global
// switches, devices and the automatic synchronisation timer. A step that
// fails shows its error and ends the start-up there; the window still opens,
// unless the start cannot go on at all (StartStopped).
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

    // Page registry: filled by the page registration at start-up, in
    // registration order.
    struct TPageEntry {
        QString Name;
        TPageFrame *Frame = nullptr;
    };
    static constexpr int kMaxPages = 21;
    std::array<TPageEntry, kMaxPages> Pages;
    int PageCount = 0;
    int CurrentPage = -1;  // index in Pages of the visible page, -1 for none

    // A page file hides the page's action when its [custom] visible is
    // false; otherwise a page of the name's class is created, hidden, and
    // its action shown and enabled. A name without a class leaves its
    // action as it is.
    void RegisterPage(const QString &Name, const TPageClass &FrameClass, QAction *Action);
    // The site profile's file, or the profile "default"'s when the profile
    // has none (whether or not that one exists).
    QString PerspectiveFile(const QString &FileName) const;
    // Nothing happens for a name that is not registered.
    void ShowPage(const QString &Name);
    // Ends the shared read snapshot and reloads every page but the tank page.
    void RefreshPages();
    // A status hook of the pages; it does nothing.
    void UpdateStatus() {}

    // The device set-up: makes the links, terminals, indicators and card
    // reader, sets the automatic synchronisation interval and runs the
    // timer's tick once. Called at start-up and again after the settings
    // window's OK; nothing happens while the devices exist.
    // WarningsHead: the line the box of devices that could not be made
    // begins with (after stored settings: that they are stored).
    void CreateDevices(const QString &WarningsHead = QString());
    // Takes the devices down; no synchronisation window may exist.
    void FreeDevices();
    // The terminals of the device set-up, in their order; none without devices.
    TTerminal *Terminal(int Index) const;
    int TerminalCount() const;
    TDevices Devices;

    // What follows the settings window's OK: the pages reload and the
    // devices are made again, at once or, while a synchronisation window
    // exists, as soon as it is gone.
    void SettingsAccepted();
    bool DevicesRecreatePending() const { return recreatePending_; }

    // The automatic synchronisation timer's tick: an automatic run in a
    // hidden synchronisation window, unless the interval is the never value.
    void tmAutoSyncTimer();
    // A card number the card reader announced: every listener is called.
    void WMCardRead(const QString &CardNo);
    // The end asked for from outside (a termination signal): as the
    // window's close, without its question, and with a running exchange
    // cancelled instead of waited for.
    void EndProgram();
    // The start-up ended at a failure the program cannot work with: the
    // language's files are missing, or the database file is not one of the
    // program's (another program's, a half-made one, no database at all).
    // Its box has been shown; the window is not to open, the file was not
    // changed, and the program ends with a failure.
    bool StartStopped() const { return startStopped_; }

    // Components of the form that other windows use.
    QAction *acPageCards, *acPageTransactions, *acPageIncome, *acPageSale, *acPageTank;
    QAction *acCloseOpen, *acFilter, *acPrint, *acExcel, *acConfig, *acSaveToTerminal, *acImport;
    QAction *acViewAuto, *acViewOrganization, *acFuelPriceByOrg, *acFuelStorage;
    QAction *miReportDetail, *miReportSum, *miReportFuelMove, *miReportStorage, *miExit;
    QLabel *lblHeader;
    QWidget *pnlClient;           // the pages fill it
    QStatusBar *StatusBar;        // the device indicators draw on it
    QLabel *UserLabel = nullptr;  // who is logged in, at the status bar's right
    // Off until the start-up's end; its interval is set by the device set-up,
    // and without one it never runs.
    TAutoSyncTimer *tmAutoSync = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    // The window state to desktop.ini; throws when it cannot be written.
    void SaveDesktop();
    void FormDestroy();

    // Registers the data pages in their fixed order; a page's file in the
    // site profile can switch it off.
    void RegisterPages();
    void SetToolBarImages();
    // Ends with CurrentUser set, or false when the login was cancelled.
    bool LogIn();
    // The logged-in user's name at the status bar's right.
    void ShowLoggedUser();
    void loginCheckUser(const QString &userName, const QString &password, bool &allowLogin);
    // Stores a plain-text password that just proved right as its hash.
    void UpgradePassword(const db::Record &user, const QString &password);

    // The actions' handlers; a failure goes to the standard error box.
    void CloseOpen();
    void OnCurrentPage(void (TPageFrame::*Operation)());
    void SaveToTerminal();
    // The settings window; its OK brings the new settings into force.
    void Config();
    void Guarded(const std::function<void()> &Operation);
    // A dictionary window, modal; Refresh: the pages reload afterwards.
    void ShowDictionary(const TfmTblViewClass &View, bool Refresh);
    void ShowImport();
    void RecreateDevices();
    // Stops every exchange for good (the program ends): the run is
    // cancelled, every link refuses to wait on its line.
    void AbortExchanges();
    // AbortExchanges, then waits until no worker can touch a terminal, a
    // link, a trace or the database any more.
    void StopExchanges();

    std::unique_ptr<Ui::fmMain> ui;
    // Attaches and checks that the file holds the program's schema; brings
    // a database of an earlier build up to date.
    void Connect(const db::ConnectParams &params);

    bool desktopRead_ = false;  // the window state came from desktop.ini
    bool startStopped_ = false;
    bool recreatePending_ = false;
    bool ending_ = false;                      // the program ends: no run, refresh or recreation starts
    std::unique_ptr<TMainServices> services_;  // installed for the window's life
};

// The main window, set while it exists.
extern TfmMain *fmMain;
