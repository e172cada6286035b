#include "UfmMain.h"

#include "core/globals.h"
#include "core/localize.h"
#include "core/password.h"
#include "core/user.h"
#include "platform/base/exception.h"
#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ini/inifile.h"
#include "ui_UfmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

TfmMain *fmMain = nullptr;

namespace {

const QString kCustom = QStringLiteral("custom");

// A settings file that cannot be read is a failure of the start-up; a
// missing one is not: every key then takes its default.
void RequireReadable(const IniFile &ini) {
    if (!ini.loadError().isEmpty())
        throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(ini.path(), ini.loadError()));
}

}  // namespace

TfmMain::TfmMain(QWidget *parent)
    : QMainWindow(parent), trSelect(Database), trUpdate(Database), dsUser(trSelect), dsFuel(trSelect), ui(std::make_unique<Ui::fmMain>()) {
    fmMain = this;
    ui->setupUi(this);
    acPageCards = ui->acPageCards;
    acPageTransactions = ui->acPageTransactions;
    acPageIncome = ui->acPageIncome;
    acPageSale = ui->acPageSale;
    acPageTank = ui->acPageTank;
    acCloseOpen = ui->acCloseOpen;
    acFilter = ui->acFilter;
    acPrint = ui->acPrint;
    acExcel = ui->acExcel;
    acConfig = ui->acConfig;
    acSaveToTerminal = ui->acSaveToTerminal;
    acImport = ui->acImport;
    acViewAuto = ui->acViewAuto;
    acViewOrganization = ui->acViewOrganization;
    acFuelPriceByOrg = ui->acFuelPriceByOrg;
    acFuelStorage = ui->acFuelStorage;
    miReportDetail = ui->miReportDetail;
    miReportSum = ui->miReportSum;
    miReportFuelMove = ui->miReportFuelMove;
    miReportStorage = ui->miReportStorage;
    miExit = ui->miExit;
    lblHeader = ui->lblHeader;
    pnlClient = ui->pnlClient;
    StatusBar = ui->StatusBar;
    pnlDevices = new QWidget(StatusBar);
    pnlDevices->setObjectName(QStringLiteral("pnlDevices"));
    pnlDevices->setFixedWidth(50);
    StatusBar->addWidget(pnlDevices);
    tmAutoSync = new QTimer(this);
    tmAutoSync->setObjectName(QStringLiteral("tmAutoSync"));
    connect(miExit, &QAction::triggered, this, &QWidget::close);

    dsUser.setSelectSql(QStringLiteral(
        R"(select "UserId", "Name", "Psw", "Permissions" from "User" where "Active" = 1 order by "Name")"));
    dsFuel.setSelectSql(QStringLiteral(R"(select "FuelId", "FuelNo", "FuelName" from "Fuel" order by "FuelNo")"));
    login.Caption = QStringLiteral("Регистрация");
    login.AttemptNumber = 1000;
    login.OnCheckUser = [this](const QString &userName, const QString &password, bool &allowLogin) {
        loginCheckUser(userName, password, allowLogin);
    };

    try {
        FormCreate();
    } catch (const std::exception &e) {
        ShowException(e, this);
    }
}

TfmMain::~TfmMain() {
    FormDestroy();
    if (fmMain == this)
        fmMain = nullptr;
}

void TfmMain::FormCreate() {
    Localizator().TranslateForm(this);
    QGuiApplication::setApplicationDisplayName(windowTitle());

    ConfigPath = AppDataDir() + QStringLiteral("config.ini");
    const IniFile config(ConfigPath);
    RequireReadable(config);
    Perspective = config.readString(kCustom, QStringLiteral("perspective"), QStringLiteral("default"));
    // The profile's name becomes part of file paths.
    Localizator().SetPerspective(Perspective);

    DesktopPath = AppDataDir() + QStringLiteral("desktop.ini");
    const IniFile desktop(DesktopPath);
    RequireReadable(desktop);
    const QString mainform = QStringLiteral("mainform");
    resize(desktop.readInteger(mainform, QStringLiteral("width"), width()),
           desktop.readInteger(mainform, QStringLiteral("height"), height()));
    LastUserName = desktop.readString(kCustom, QStringLiteral("lastUserName"));
    desktopRead_ = true;

    RegisterPages();

    // The password's shipped default lives in the shipped config.ini, not here.
    const QString database = QStringLiteral("database");
    db::ConnectParams params;
    params.user = config.readString(database, QStringLiteral("username"), QStringLiteral("SYSDBA"));
    params.password = config.readString(database, QStringLiteral("password"));
    params.role = config.readString(database, QStringLiteral("role"));
    params.dbname = config.readString(database, QStringLiteral("dbname"), AppDataDir() + QStringLiteral("db.fdb"));
    Database.attach(params);

    if (!LogIn())
        return;

    DebugMode = config.readInteger(kCustom, QStringLiteral("debug"), 0) != 0;
    DesignReport = config.readInteger(kCustom, QStringLiteral("designreport"), 0) != 0;
    CardNumFmt = static_cast<uint8_t>(config.readInteger(QStringLiteral("card"), QStringLiteral("numfmt"), 0) & 0xFF);
    // The grids' shared print preview is set to page width here once grid
    // printing exists.

    CreateDevices();

    // Switching on a timer that runs already would restart its period.
    if (tmAutoSync->interval() > 0 && !tmAutoSync->isActive())
        tmAutoSync->start();
}

void TfmMain::RegisterPages() {
    // The five data pages register here, in this order, each with its
    // action: "frPageCard" (acPageCards), "frPageTransactions"
    // (acPageTransactions), "frPageIncome" (acPageIncome), "frPageSale"
    // (acPageSale), "frPageTank" (acPageTank). Until a page exists its
    // action stays disabled.
    PageCount = 0;
    CurrentPage = -1;
}

bool TfmMain::LogIn() {
    dsUser.close();
    dsUser.open();
    if (dsUser.isEmpty()) {
        CurrentUser = std::make_unique<TUser>(QStringLiteral("Администратор"), -1);
        return true;
    }
    LoginUserNames.clear();
    for (int i = 0; i < dsUser.rowCount(); ++i)
        LoginUserNames << dsUser.row(i).asString(QStringLiteral("Name"));
    if (login.Execute()) {
        const db::Record &user = dsUser.record();
        CurrentUser = std::make_unique<TUser>(user.asString(QStringLiteral("Name")),
                                              user.asInteger(QStringLiteral("Permissions")));
        return true;
    }
    dsUser.close();
    Database.detach();
    TerminateApplication();
    return false;
}

void TfmMain::loginCheckUser(const QString &userName, const QString &password, bool &allowLogin) {
    allowLogin = false;
    for (int i = 0; i < dsUser.rowCount(); ++i) {
        if (dsUser.row(i).asString(QStringLiteral("Name")) != userName)
            continue;
        dsUser.setCurrentRow(i);
        const QString stored = dsUser.record().asString(QStringLiteral("Psw"));
        allowLogin = VerifyPassword(stored, password);
        if (allowLogin && !IsPasswordHash(stored))
            UpgradePassword(dsUser.record(), password);
        break;
    }
    if (!allowLogin)
        Dialogs().message(this, DialogService::Kind::Error, QStringLiteral("Неверный пользователь и/или пароль"),
                          QMessageBox::Ok, QMessageBox::Ok);
}

void TfmMain::UpgradePassword(const db::Record &user, const QString &password) {
    // The login goes on even when the hash cannot be stored (a column too
    // narrow in a database made elsewhere): the password was right.
    try {
        db::Query update(trUpdate, QStringLiteral(R"(update "User" set "Psw" = :Psw where "UserId" = :UserId)"));
        update.setParam(QStringLiteral("Psw"), HashPassword(password));
        update.setParam(QStringLiteral("UserId"), user.value(QStringLiteral("UserId")));
        update.exec();
        trUpdate.commit();
    } catch (const std::exception &e) {
        trUpdate.rollback();
        qWarning("The password of a user could not be stored as a hash: %s", e.what());
    }
}

void TfmMain::CreateDevices() {}

void TfmMain::FreeDevices() {}

void TfmMain::closeEvent(QCloseEvent *event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TfmMain::FormCloseQuery() {
    // While a synchronisation window exists the worker uses the terminals
    // and the connection that closing would take down: the synchronisation
    // window refuses the close here and comes to the front.
    return true;
}

void TfmMain::FormClose() {
    // A start-up that failed before the window state was read knows
    // neither the file nor the user's state: there is nothing to save.
    if (!desktopRead_)
        return;
    try {
        IniFile desktop(DesktopPath);
        RequireReadable(desktop);
        const QString mainform = QStringLiteral("mainform");
        desktop.writeInteger(mainform, QStringLiteral("width"), width());
        desktop.writeInteger(mainform, QStringLiteral("height"), height());
        desktop.writeString(kCustom, QStringLiteral("lastUserName"), LastUserName);
        desktop.save();
    } catch (const std::exception &e) {
        ShowException(e, this);
    }
}

void TfmMain::FormDestroy() {
    FreeDevices();
    dsFuel.close();
    dsUser.close();
    Database.detach();
}
