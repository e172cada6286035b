#include "UfmMain.h"

#include "core/globals.h"
#include "settings/UfmConfig.h"
#include "core/localize.h"
#include "core/mainservices.h"
#include "core/schema/schema.h"
#include "core/widgets/formtranslation.h"
#include "pages/UfrPageCard.h"
#include "core/password.h"
#include "core/user.h"
#include "dictionaries/UfmImport.h"
#include "dictionaries/UfmTblFuelPriceByOrg.h"
#include "dictionaries/UfmTblViewAuto.h"
#include "dictionaries/UfmTblViewOrganization.h"
#include "dictionaries/UfmTblViewStorage.h"
#include "platform/report/uitexts.h"
#include "platform/base/exception.h"
#include "platform/base/exitatonce.h"
#include "platform/base/readfile.h"
#include "platform/db/aftercommit.h"
#include "platform/db/query.h"
#include "platform/db/serverwait.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ini/inifile.h"
#include "shell/datadir.h"
#include "reports/UfmReportDetail.h"
#include "reports/UfmReportFuelMove.h"
#include "reports/UfmReportStorage.h"
#include "reports/UfmReportSum.h"
#include "reports/pageoutputreport.h"
#include "reports/saledocumentopen.h"
#include "shell/UfmCardInfo.h"
#include "shell/autosynctimer.h"
#include "records/columnwidths.h"
#include "terminal/ui/UfmTermSync.h"
#include "terminal/ui/cardreadercontroller.h"
#include "terminal/syncrun.h"
#include "terminal/terminal.h"
#include "ui_UfmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>

#include <sys/stat.h>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <memory>
#include <utility>

TfmMain *fmMain = nullptr;

namespace {

const QString kCustom = QStringLiteral("custom");

// A failure after which the start-up cannot go on: the program ends after
// its box instead of opening a window without a language or a database.
class StartStop : public Exception {
public:
    using Exception::Exception;
};

// A settings file of the start that cannot be read ends the start: its
// keys would otherwise all take their defaults without a word.
void RequireSettings(const IniFile &file)
{
    try {
        RequireStartSettings(file);
    } catch (const Exception &e) {
        throw StartStop(e.message());
    }
}

// At most this many missing objects are named in a box; the log gets all.
constexpr qsizetype kNamedMissing = 12;

QString MissingList(const QStringList &missing)
{
    QStringList named = missing.mid(0, kNamedMissing);
    if (missing.size() > kNamedMissing) named << QStringLiteral("и ещё %1").arg(missing.size() - kNamedMissing);
    return named.join(QStringLiteral(",\n"));
}

// The engine's answer to a file that is there but no database it can open
// (another kind of file, a cut one, another engine version's).
bool NotADatabase(const db::Error &e)
{
    constexpr long kBadDbFormat = 335544323;    // isc_bad_db_format
    constexpr long kIoError = 335544344;        // isc_io_error
    constexpr long kWrongOds = 335544379;       // isc_wrong_ods
    constexpr long kBadOdsVersion = 335544380;  // isc_badodsver
    return e.hasCode(kBadDbFormat) || e.hasCode(kIoError) || e.hasCode(kWrongOds) || e.hasCode(kBadOdsVersion);
}

// Why a local database name that is there but no regular file cannot be a
// database (a device, a pipe or a socket, which the engine would try to
// read as one: a pipe would hold its open for ever), with the system's
// word for it beneath; empty for anything else.
QString SpecialFileCause(const QString &file)
{
    struct stat st {};
    if (file.isEmpty() || ::stat(QFile::encodeName(file).constData(), &st) != 0) return {};
    const auto cause = [&](const char *what, const char *technical) {
        return QStringLiteral("%1, а не файл базы данных.\n\n%2: %3 (mode %4)")
            .arg(QString::fromUtf8(what), file, QLatin1String(technical), QString::number(st.st_mode, 8));
    };
    if (S_ISCHR(st.st_mode)) return cause("это устройство (символьное)", "character device");
    if (S_ISBLK(st.st_mode)) return cause("это устройство (блочное)", "block device");
    if (S_ISFIFO(st.st_mode)) return cause("это именованный канал", "named pipe");
    if (S_ISSOCK(st.st_mode)) return cause("это сокет", "socket");
    return {};
}

// Why a database could not be reached, in the operator's words; empty when
// the engine's own text beneath is all there is to say.
QString ConnectFailureCause(const QString &file, const db::Error &e)
{
    constexpr long kNetworkError = 335544721;  // isc_network_error
    constexpr long kLogin = 335544472;         // isc_login
    const QFileInfo info(file);
    if (info.isDir()) return QStringLiteral("это папка, а не файл базы данных");
    if (e.hasCode(kNetworkError)) return QStringLiteral("сервер базы данных недоступен");
    if (e.hasCode(kLogin)) return QStringLiteral("неверное имя пользователя или пароль");
    if (file.startsWith(QLatin1Char('/')) && !info.exists()) return QStringLiteral("файл не найден");
    return {};
}

// Rights are checked against the logged-in user; a start-up that ended
// before the login leaves none, and then no right at all.
void CheckRight(uint8_t right)
{
    if (!CurrentUser) throw Exception(Translate(QStringLiteral("Нет прав")));
    CurrentUser->Check(right);
}

// What the pages, views and dialogs reach of the window.
class MainWindowServices : public TMainServices {
public:
    explicit MainWindowServices(TfmMain &window) : w(window) {}
    db::Database &Database() override { return w.Database; }
    db::Transaction &trSelect() override { return w.trSelect; }
    db::Transaction &trUpdate() override { return w.trUpdate; }
    QString PerspectiveFile(const QString &fileName) const override { return w.PerspectiveFile(fileName); }
    QString DesktopPath() const override { return w.DesktopPath; }
    void UpdateStatus() override { w.UpdateStatus(); }
    void ShowStatusMessage(const QString &text) override
    {
        if (w.StatusBar) w.StatusBar->showMessage(text);
    }
    void RefreshPages() override { w.RefreshPages(); }

private:
    TfmMain &w;
};

}  // namespace

TfmMain::TfmMain(QWidget *parent)
    : QMainWindow(parent),
      trSelect(Database),
      trUpdate(Database),
      dsUser(trSelect),
      dsFuel(trSelect),
      Devices(Database),
      ui(std::make_unique<Ui::fmMain>())
{
    fmMain = this;
    services_ = std::make_unique<MainWindowServices>(*this);
    // The windows reach each other only through these links.
    TWindowLinks &links = services_->Links;
    links.ShowCard = &TfmCardInfo::ShowCard;
    // Page printing and workbook export go through the report engine.
    links.PrintPage = &PrintPageReport;
    links.ExportPage = &ExportPageWorkbook;
    links.OpenSaleDocument = &OpenSaleDocument;
    SetMainServices(services_.get());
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
    SetToolBarImages();
    tmAutoSync = new TAutoSyncTimer(this);
    tmAutoSync->setObjectName(QStringLiteral("tmAutoSync"));
    connect(tmAutoSync, &TAutoSyncTimer::Timer, this, &TfmMain::tmAutoSyncTimer);
    connect(miExit, &QAction::triggered, this, &QWidget::close);
    // The report dialogs live for one modal run each; no right is needed.
    const auto report = [this](QAction *item, auto make) {
        connect(item, &QAction::triggered, this, [this, make] {
            Guarded([this, make] {
                auto dialog = make(this);
                Dialogs().exec(*dialog);
            });
        });
    };
    report(miReportDetail, [](QWidget *w) { return std::make_unique<TfmReportDetail>(w); });
    report(miReportSum, [](QWidget *w) { return std::make_unique<TfmReportSum>(w); });
    report(miReportFuelMove, [](QWidget *w) { return std::make_unique<TfmReportFuelMove>(w); });
    report(miReportStorage, [](QWidget *w) { return std::make_unique<TfmReportStorage>(w); });
    connect(acCloseOpen, &QAction::triggered, this, [this] { Guarded([this] { CloseOpen(); }); });
    connect(acFilter, &QAction::triggered, this, [this] { OnCurrentPage(&TPageFrame::ShowFilter); });
    connect(acPrint, &QAction::triggered, this, [this] { OnCurrentPage(&TPageFrame::PrintReport); });
    connect(acExcel, &QAction::triggered, this, [this] { OnCurrentPage(&TPageFrame::ExportToExcel); });
    connect(acSaveToTerminal, &QAction::triggered, this, [this] { Guarded([this] { SaveToTerminal(); }); });
    connect(acConfig, &QAction::triggered, this, [this] { Guarded([this] { Config(); }); });
    acConfig->setEnabled(true);
    // The right is checked when the action runs.
    acSaveToTerminal->setEnabled(true);
    connect(acViewAuto, &QAction::triggered, this, [this] { ShowDictionary(ViewClassOf<TfmTblViewAuto>(), true); });
    connect(acViewOrganization, &QAction::triggered, this,
            [this] { ShowDictionary(ViewClassOf<TfmTblViewOrganization>(), true); });
    connect(acFuelPriceByOrg, &QAction::triggered, this,
            [this] { ShowDictionary(ViewClassOf<TfmTblFuelPriceByOrg>(), false); });
    connect(acFuelStorage, &QAction::triggered, this,
            [this] { ShowDictionary(ViewClassOf<TfmTblViewStorage>(), false); });
    connect(acImport, &QAction::triggered, this, [this] { Guarded([this] { ShowImport(); }); });
    for (QAction *a : {acViewAuto, acViewOrganization, acFuelPriceByOrg, acFuelStorage, acImport})
        a->setEnabled(true);  // the windows check their rights themselves
    // Nobody looks at the pages of a program that ends.
    Devices.Database.RefreshPages = [this] {
        if (!ending_) RefreshPages();
    };

    TTermSyncHost &host = links.TermSync;
    host.Owner = this;
    host.Terminals = [this] {
        QList<TTerminal *> terminals;
        for (int i = 0; i < TerminalCount(); ++i) terminals << Terminal(i);
        return terminals;
    };
    host.SetAutoSyncTimer = [this](bool on) { tmAutoSync->SetEnabled(on); };
    host.RefreshData = [this] { Guarded([this] { CloseOpen(); }); };
    // Not inside the window's destruction: the recreation may open the next
    // automatic run's window.
    host.WindowDestroyed = [this] { QMetaObject::invokeMethod(this, &TfmMain::RecreateDevices, Qt::QueuedConnection); };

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
    } catch (const StartStop &e) {
        qCritical("%s", e.what());
        startStopped_ = true;
        // The window never opens: its state is not the operator's to write.
        desktopRead_ = false;
        try {
            dsUser.close();
            Database.detach();
        } catch (const std::exception &detach) {
            qWarning("Stopping the start: %s", detach.what());
        }
        ShowException(e, this);
    } catch (const std::exception &e) {
        // In the log too: an unattended start's box may never be read.
        qCritical("%s", e.what());
        ShowException(e, this);
    }
}

TfmMain::~TfmMain()
{
    // Before anything goes: an exchange still running uses the terminals,
    // their links and traces, and through its messages the pages and the
    // database.
    StopExchanges();
    // Pages save their column widths through the window's services, which
    // must still be there.
    for (int i = 0; i < PageCount; ++i) delete std::exchange(Pages[size_t(i)].Frame, nullptr);
    PageCount = 0;
    CurrentPage = -1;
    FormDestroy();
    services_->Links.TermSync = TTermSyncHost();
    if (fmMain == this) fmMain = nullptr;
    if (HasMainServices() && &MainServices() == services_.get()) SetMainServices(nullptr);
}

void TfmMain::FormCreate()
{
    // Without the language's files the program does not start.
    try {
        Localizator();
    } catch (const std::exception &e) {
        throw StartStop(QString::fromUtf8(e.what()));
    }
    TranslateForm(this);
    QGuiApplication::setApplicationDisplayName(windowTitle());

    ConfigPath = AppDataDir() + QStringLiteral("config.ini");
    const IniFile config(ConfigPath);
    RequireSettings(config);
    Perspective = config.readString(kCustom, QStringLiteral("perspective"), QStringLiteral("default"));
    // The profile's name becomes part of file paths.
    Localizator().SetPerspective(Perspective);
    // Qt's own dialogs and every figure on screen speak the interface
    // language, as the printed papers do.
    ApplyInterfaceLanguage(Localizator().Language);
    // The report engine's own texts in the program's language; Russian
    // when the language has no file of them.
    const QString reportTexts = Localizator().ReportTextsFile();
    if (QString cause; !report::loadUiTexts(reportTexts, &cause))
        throw StartStop(QStringLiteral("Не удалось прочитать файл языка «%1».\nПрограмма завершает работу.\n\n%2")
                            .arg(reportTexts, cause));

    DesktopPath = AppDataDir() + QStringLiteral("desktop.ini");
    const IniFile desktop(DesktopPath);
    RequireSettings(desktop);
    const QString mainform = QStringLiteral("mainform");
    // The first start fills most of the screen; later ones come back where
    // the operator left the window. A place off the screen, a size it cannot
    // show, or one too small to use is not taken as it stands; what the
    // window then has is what the close writes back.
    const QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(QPoint(0, 0), size());
    setGeometry(ReadWindowGeometry(desktop, mainform,
                                   QSize(qMax(width(), area.width() * 9 / 10), qMax(height(), area.height() * 9 / 10)),
                                   std::nullopt, minimumSizeHint().expandedTo(QSize(200, 150))));
    if (desktop.readInteger(mainform, QStringLiteral("maximized"), 0) != 0)
        setWindowState(windowState() | Qt::WindowMaximized);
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
    Connect(params);

    // The users are the first thing the program reads: a database that
    // fails here would fail at every step after it.
    try {
        if (!LogIn()) return;
    } catch (const db::Error &e) {
        if (e.isCancelled())
            throw StartStop(
                QStringLiteral("Запуск программы отменён.\nПрограмма завершает работу.\n\n%1").arg(e.message()));
        throw StartStop(QStringLiteral("Не удалось прочитать пользователей из базы данных «%1».\n"
                                       "Программа завершает работу.\n\n%2")
                            .arg(params.dbname, e.message()));
    }

    DebugMode = config.readInteger(kCustom, QStringLiteral("debug"), 0) != 0;
    DesignReport = config.readInteger(kCustom, QStringLiteral("designreport"), 0) != 0;
    CardNumFmt = static_cast<uint8_t>(config.readInteger(QStringLiteral("card"), QStringLiteral("numfmt"), 0) & 0xFF);
    // The grids' shared print preview is set to page width here once grid
    // printing exists.

    // Devices that cannot be made (a devices.xml that does not load) keep
    // neither the rest of the start-up nor the timer from running: the
    // settings window's OK makes them again and sets the timer's interval.
    Guarded([this] { CreateDevices(); });

    tmAutoSync->SetEnabled(true);
}

void TfmMain::Connect(const db::ConnectParams &params)
{
    const QString &file = params.dbname;
    bool attached = false;
    const auto ending = [&attached] {
        return attached ? QStringLiteral("Программа завершает работу.")
                        : QStringLiteral("Программа завершает работу, файл не изменён.");
    };
    const auto notTheProgramsFile = [&](const QString &technical) {
        return StartStop(QStringLiteral("Файл «%1» не является базой данных программы или повреждён.\n%2\n\n%3")
                             .arg(file, ending(), technical));
    };
    const auto lacking = [&](const QStringList &missing) {
        qCritical().noquote() << QStringLiteral("%1 lacks: %2").arg(file, missing.join(QStringLiteral(", ")));
        return StartStop(QStringLiteral("Файл «%1» не является базой данных программы или создан не полностью.\n"
                                        "%2\n\nВ нём нет:\n%3")
                             .arg(file, ending(), MissingList(missing)));
    };
    // The operator (or the program's end) cancelled a call the start waited
    // on: the file is no less the program's for that.
    const auto cancelled = [&](const db::Error &e) {
        return StartStop(QStringLiteral("Запуск программы отменён.\n%1\n\n%2").arg(ending(), e.message()));
    };
    // Every failure of the start's database work ends the start: a window
    // without a connection, or with a schema nobody checked, would only
    // fail at every step the operator tries.
    const auto unreachable = [&](const db::Error &e) {
        if (e.isCancelled()) return cancelled(e);
        const QString cause = ConnectFailureCause(file, e);
        return StartStop(
            QStringLiteral("Не удалось подключиться к базе данных «%1»%2.\n%3\n\n%4")
                .arg(file, cause.isEmpty() ? QString() : QStringLiteral(": ") + cause, ending(), e.message()));
    };
    const auto unchecked = [&](const std::exception &e) {
        const auto *error = dynamic_cast<const db::Error *>(&e);
        if (error && error->isCancelled()) return cancelled(*error);
        return StartStop(QStringLiteral("Не удалось проверить базу данных «%1».\n%2\n\n%3")
                             .arg(file, ending(), QString::fromUtf8(e.what())));
    };
    // Nothing is written to a file before it proves to be the program's
    // database: another program's, or one whose making was cut short,
    // would be changed by the attachment itself, the upgrade below and the
    // program's work.
    const bool local = QFileInfo(file).isFile();
    if (!local) {
        const QString special = SpecialFileCause(file);
        if (!special.isEmpty())
            throw StartStop(QStringLiteral("Не удалось подключиться к базе данных «%1»: %2").arg(file, special));
    }
    if (local) {
        QStringList missing;
        try {
            missing = schema::CheckDatabaseFile(params);
        } catch (const db::Error &e) {
            if (NotADatabase(e)) throw notTheProgramsFile(e.message());
            throw unreachable(e);
        }
        if (!missing.isEmpty()) throw lacking(missing);
    }
    try {
        Database.attach(params);
    } catch (const db::Error &e) {
        if (local && NotADatabase(e)) throw notTheProgramsFile(e.message());
        throw unreachable(e);
    }
    attached = true;
    QStringList missing;
    try {
        missing = schema::MissingSchemaObjects(Database, false);
    } catch (const std::exception &e) {
        throw unchecked(e);
    }
    if (!missing.isEmpty()) throw lacking(missing);
    // Before any exchange stores transactions: a database of an earlier
    // build gets its day totals and its tanks' book first.
    QStringList warnings;
    try {
        warnings = schema::UpgradeDatabase(Database);
        for (const QString &warning : warnings) qWarning().noquote() << warning;
        missing = schema::MissingSchemaObjects(Database, true);
    } catch (const db::Error &e) {
        if (e.isCancelled()) throw cancelled(e);
        throw StartStop(QStringLiteral("Базу данных «%1» не удалось обновить до версии программы.\n"
                                       "Программа завершает работу.\n\n%2")
                            .arg(file, e.message()));
    }
    if (!missing.isEmpty())
        throw StartStop(QStringLiteral("Базу данных «%1» не удалось обновить до версии программы.\n"
                                       "Программа завершает работу.\n\nВ ней нет:\n%2\n\n%3")
                            .arg(file, MissingList(missing), warnings.join(u'\n')));
    // Columns the program works without: told once, and the work goes on
    // without what they keep.
    for (const QString &notice : schema::MissingOptionalColumns(Database))
        Dialogs().message(this, DialogService::Kind::Warning, notice, QMessageBox::Ok, QMessageBox::Ok);
}

void TfmMain::SetToolBarImages()
{
    // The tool bar shows images with the actions' texts as hints; the
    // style's own images serve until the program has images of its own.
    const std::pair<QAction *, QStyle::StandardPixmap> images[] = {
        {acPageCards, QStyle::SP_FileDialogDetailedView},
        {acPageTransactions, QStyle::SP_FileDialogListView},
        {acPageSale, QStyle::SP_ArrowRight},
        {acPageIncome, QStyle::SP_ArrowLeft},
        {acPageTank, QStyle::SP_DriveHDIcon},
        {acCloseOpen, QStyle::SP_BrowserReload},
        {acFilter, QStyle::SP_FileDialogContentsView},
        {acExcel, QStyle::SP_DialogSaveButton},
        {acPrint, QStyle::SP_FileIcon},
    };
    for (const auto &[action, image] : images) action->setIcon(style()->standardIcon(image));
}

void TfmMain::RegisterPages()
{
    PageCount = 0;
    CurrentPage = -1;
    const std::pair<const char *, QAction *> pages[] = {
        {"frPageCard", acPageCards},    {"frPageTransactions", acPageTransactions},
        {"frPageIncome", acPageIncome}, {"frPageSale", acPageSale},
        {"frPageTank", acPageTank},
    };
    for (const auto &[name, action] : pages)
        RegisterPage(QString::fromLatin1(name), PageClasses().value(QString::fromLatin1(name)), action);
    // The actions that work on the current page have nothing to work on
    // while no page class exists at all.
    for (QAction *a : {acCloseOpen, acFilter, acPrint, acExcel}) a->setEnabled(PageCount > 0);
}

void TfmMain::RegisterPage(const QString &Name, const TPageClass &FrameClass, QAction *Action)
{
    const QString path = PerspectiveFile(Name + QStringLiteral(".ini"));
    if (readfile::exists(path)) {
        const IniFile file(path);
        RequireSettings(file);
        if (!file.readBool(kCustom, QStringLiteral("visible"), true)) {
            Action->setVisible(false);
            Action->setEnabled(false);
            return;
        }
    }
    if (!FrameClass || PageCount >= kMaxPages) return;
    TPageFrame *page = FrameClass(pnlClient);
    page->setObjectName(Name == QLatin1String("frPageTransactions") ? QStringLiteral("frPageTransaction") : Name);
    pnlClient->layout()->addWidget(page);
    page->SetPageVisible(false);
    page->FCaption = Action->text();
    Pages[size_t(PageCount++)] = {Name, page};
    Action->setVisible(true);
    Action->setEnabled(true);
    connect(Action, &QAction::triggered, this, [this, Name] { Guarded([this, Name] { ShowPage(Name); }); });
}

QString TfmMain::PerspectiveFile(const QString &FileName) const
{
    const QString base = PerspectivesDir() + Localizator().Language + QLatin1Char('/');
    const QString inProfile = base + Perspective + QLatin1Char('/') + FileName;
    if (readfile::exists(inProfile)) return inProfile;
    return base + QStringLiteral("default/") + FileName;
}

void TfmMain::ShowPage(const QString &Name)
{
    int found = -1;
    for (int i = 0; i < PageCount && found < 0; ++i)
        if (Pages[size_t(i)].Name == Name) found = i;
    if (found < 0) return;
    if (CurrentPage >= 0) Pages[size_t(CurrentPage)].Frame->SetPageVisible(false);
    CurrentPage = found;
    TPageFrame *page = Pages[size_t(found)].Frame;
    page->SetPageVisible(true);
    // The caption goes with the page shown, before its rows are read: a
    // reading that fails or is cancelled leaves the page, without rows,
    // under its own caption.
    lblHeader->setText(page->FCaption);
    if (ending_ || db::endRequested()) return;
    page->Reload(false);
    UpdateStatus();
}

void TfmMain::RefreshPages()
{
    // Once the end is asked for, nobody looks at the pages: a reload of a
    // large site would only hold the end up (an import's, a dictionary's or
    // the settings' follow-up coming back from its box).
    if (ending_ || db::endRequested()) return;
    if (trSelect.isActive()) trSelect.rollback();
    for (int i = 0; i < PageCount; ++i)
        if (Pages[size_t(i)].Name != QLatin1String("frPageTank")) Pages[size_t(i)].Frame->Reload(true);
}

void TfmMain::CloseOpen()
{
    if (CurrentPage < 0) return;
    if (ending_ || db::endRequested()) return;
    Pages[size_t(CurrentPage)].Frame->Reload(true);
    UpdateStatus();
}

void TfmMain::OnCurrentPage(void (TPageFrame::*Operation)())
{
    Guarded([this, Operation] {
        if (CurrentPage >= 0) (Pages[size_t(CurrentPage)].Frame->*Operation)();
    });
}

void TfmMain::SaveToTerminal()
{
    CheckRight(rightSyncRead);
    TfmTermSync::Execute(false);
}

void TfmMain::ShowDictionary(const TfmTblViewClass &View, bool Refresh)
{
    Guarded([&] {
        TfmTblView::ShowView(View, this);
        // Every change of the window was committed as it was made.
        if (Refresh)
            db::afterCommit(Translate(QStringLiteral("Изменения справочника сохранены")),
                            Translate(QStringLiteral("обновить страницы не удалось")), [this] { RefreshPages(); });
    });
}

void TfmMain::ShowImport()
{
    TfmImport dialog(this);
    // RefreshPages does nothing once the end is asked for.
    dialog.OnImported = [this] { RefreshPages(); };
    Dialogs().exec(dialog);
}

void TfmMain::Config()
{
    CheckRight(rightSettings);
    const TConfigPlaces places{ConfigPath, AppDataDir() + QStringLiteral("devices.xml"), Database.params().dbname};
    if (TfmConfig::Execute(this, Database, places)) SettingsAccepted();
}

void TfmMain::Guarded(const std::function<void()> &Operation)
{
    try {
        Operation();
    } catch (const std::exception &e) {
        ShowException(e, this);
    }
}

void TfmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Without a database the start-up's box has said why: a page would only
    // add a second box that says it again, less clearly.
    if (CurrentPage < 0 && acPageCards->isEnabled() && Database.isAttached()) acPageCards->trigger();
}

bool TfmMain::LogIn()
{
    dsUser.close();
    dsUser.open();
    if (dsUser.isEmpty()) {
        CurrentUser = std::make_unique<TUser>(QStringLiteral("Администратор"), -1);
        ShowLoggedUser();
        return true;
    }
    LoginUserNames.clear();
    for (int i = 0; i < dsUser.rowCount(); ++i) LoginUserNames << dsUser.row(i).asString(QStringLiteral("Name"));
    if (login.Execute()) {
        const db::Record &user = dsUser.record();
        CurrentUser = std::make_unique<TUser>(user.asString(QStringLiteral("Name")),
                                              user.asInteger(QStringLiteral("Permissions")));
        ShowLoggedUser();
        return true;
    }
    // A cancelled login ends the program normally, whatever the detach says.
    try {
        dsUser.close();
        Database.detach();
    } catch (const std::exception &e) {
        qWarning("Login cancelled: could not detach the database: %s", e.what());
    }
    TerminateApplication();
    return false;
}

void TfmMain::ShowLoggedUser()
{
    if (!UserLabel) {
        UserLabel = new QLabel(StatusBar);
        UserLabel->setObjectName(QStringLiteral("lblUser"));
        StatusBar->addPermanentWidget(UserLabel);
    }
    UserLabel->setText(Translate(QStringLiteral("Пользователь: %s")).replace(QStringLiteral("%s"), CurrentUser->Name));
}

void TfmMain::loginCheckUser(const QString &userName, const QString &password, bool &allowLogin)
{
    allowLogin = false;
    for (int i = 0; i < dsUser.rowCount(); ++i) {
        if (dsUser.row(i).asString(QStringLiteral("Name")) != userName) continue;
        dsUser.setCurrentRow(i);
        const QString stored = dsUser.record().asString(QStringLiteral("Psw"));
        allowLogin = VerifyPassword(stored, password);
        if (allowLogin && !IsPasswordHash(stored)) UpgradePassword(dsUser.record(), password);
        break;
    }
    // Over the login dialog, where the operator looks, not over the main
    // window that is not shown yet.
    QWidget *over = QApplication::activeModalWidget();
    if (!allowLogin)
        Dialogs().message(over ? over : this, DialogService::Kind::Error,
                          QStringLiteral("Неверный пользователь и/или пароль"), QMessageBox::Ok, QMessageBox::Ok);
}

void TfmMain::UpgradePassword(const db::Record &user, const QString &password)
{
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

void TfmMain::CreateDevices(const QString &WarningsHead)
{
    if (Devices.Exist()) return;
    QStringList warnings;
    Devices.Create(StatusBar, AppDataDir() + QStringLiteral("devices.xml"), warnings);
    if (Devices.CardReader) connect(Devices.CardReader, &TCardReaderController::CardRead, this, &TfmMain::WMCardRead);
    const IniFile config(ConfigPath);
    config.requireReadable();
    tmAutoSync->SetInterval(AutoSyncInterval(config));
    tmAutoSyncTimer();
    // A device that could not be made does not keep the others from working.
    // The box comes after the first run has started: on an unattended desk
    // it would otherwise hold that run up.
    if (!warnings.isEmpty())
        ShowMessage(DialogService::Kind::Warning,
                    (WarningsHead.isEmpty() ? QString() : WarningsHead + QStringLiteral("\n\n")) +
                        warnings.join(QLatin1Char('\n')),
                    this);
}

void TfmMain::FreeDevices() { Devices.Free(); }

TTerminal *TfmMain::Terminal(int Index) const { return Devices.Terminal(Index); }

int TfmMain::TerminalCount() const { return Devices.TerminalCount(); }

namespace {

// A step that brings the window up to settings already stored: its failure
// is shown, saying first that the settings are stored.
void FollowStoredSettings(QWidget *parent, const char *failed, const std::function<void()> &step)
{
    try {
        db::afterCommit(Translate(QStringLiteral("Настройки сохранены")), Translate(QString::fromUtf8(failed)), step);
    } catch (const std::exception &e) {
        ShowException(e, parent);
    }
}

}  // namespace

void TfmMain::SettingsAccepted()
{
    // Each step runs whatever the one before it came to.
    // The fuels may have changed: the cards page's per-fuel columns follow.
    if (CardsPage)
        FollowStoredSettings(this, "перестроить столбцы топлива на странице карт не удалось",
                             [] { CardsPage->RebuildFuelColumns(); });
    FollowStoredSettings(this, "перечитать страницы не удалось", [this] { RefreshPages(); });
    recreatePending_ = true;
    RecreateDevices();
}

void TfmMain::RecreateDevices()
{
    if (!recreatePending_ || ending_) return;
    // A synchronisation window and its worker hold terminals until the
    // window is gone; its going brings the recreation back here.
    if (fmTermSync) return;
    // The window may go while its last worker is still on its way out.
    if (TSyncThread::Running() > 0) {
        QTimer::singleShot(20, this, &TfmMain::RecreateDevices);
        return;
    }
    recreatePending_ = false;
    // Only stored settings ask for it.
    FollowStoredSettings(this, "создать устройства заново не удалось", [this] {
        FreeDevices();
        CreateDevices(Translate(QStringLiteral("Настройки сохранены, но не все устройства удалось создать заново:")));
    });
}

void TfmMain::tmAutoSyncTimer()
{
    if (ending_) return;
    if (tmAutoSync->Interval() != kNeverInterval) TfmTermSync::Execute(true);
}

void TfmMain::WMCardRead(const QString &CardNo)
{
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    DispatchCardRead(CardNo);
}

void TfmMain::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TfmMain::FormCloseQuery()
{
    // While a synchronisation window exists the worker uses the terminals
    // and the connection that closing would take down.
    if (!fmTermSync) return true;
    Dialogs().message(this, DialogService::Kind::Warning,
                      QStringLiteral("Выполняется синхронизация с терминалами.\n\r"
                                     "Дождитесь завершения или прервите текущую операцию."),
                      QMessageBox::Ok, QMessageBox::Ok);
    TfmTermSync::Execute(false);
    return false;
}

void TfmMain::FormClose()
{
    try {
        SaveDesktop();
    } catch (const std::exception &e) {
        ShowException(e, this);
    }
}

void TfmMain::SaveDesktop()
{
    // A start-up that failed before the window state was read knows
    // neither the file nor the user's state: there is nothing to save.
    if (!desktopRead_) return;
    IniFile desktop(DesktopPath);
    desktop.requireReadable();
    const QString mainform = QStringLiteral("mainform");
    // A maximised window comes back maximised, over its normal place.
    const bool maximized = isMaximized();
    const QRect g = maximized ? normalGeometry() : geometry();
    desktop.writeInteger(mainform, QStringLiteral("left"), g.left());
    desktop.writeInteger(mainform, QStringLiteral("top"), g.top());
    desktop.writeInteger(mainform, QStringLiteral("width"), g.width());
    desktop.writeInteger(mainform, QStringLiteral("height"), g.height());
    desktop.writeInteger(mainform, QStringLiteral("maximized"), maximized ? 1 : 0);
    desktop.writeString(kCustom, QStringLiteral("lastUserName"), LastUserName);
    desktop.save();
}

void TfmMain::EndProgram()
{
    // The exchange stops at once, its line woken; it finishes while the
    // event loops come down.
    AbortExchanges();
    // Nobody may be at the desk to answer a box: a failure goes to the log.
    try {
        SaveDesktop();
    } catch (const std::exception &e) {
        qWarning("Ending: the window state was not saved: %s", e.what());
    }
    // Every event loop ends, a modal box's or the login's included; the
    // window's destruction then waits for the exchange's end, frees the
    // devices and detaches.
    QCoreApplication::exit(0);
}

void TfmMain::AbortExchanges()
{
    ending_ = true;
    if (tmAutoSync) tmAutoSync->SetEnabled(false);
    // No next attempt, no next terminal, and when the run's window goes no
    // refresh, no timer and no recreation of the devices.
    services_->Links.TermSync = TTermSyncHost();
    if (fmTermSync) fmTermSync->Abort();
    for (int i = 0; i < TerminalCount(); ++i) Terminal(i)->Abort();
}

void TfmMain::StopExchanges()
{
    AbortExchanges();
    if (TSyncThread::Running() == 0) return;
    // Every wait of a stopped exchange ends at once; what is left is its
    // finishing step's database work, done here as the worker asks for it.
    constexpr int kStopLimitMs = 3000;
    if (TSyncThread::WaitForAll(kStopLimitMs)) return;
    // A worker that does not stop must not find its objects gone: the
    // program ends here, with the database (which only this thread uses)
    // detached, rather than free what the worker holds.
    qCritical("Ending: a synchronisation did not stop within %d ms; the program ends without freeing its devices",
              kStopLimitMs);
    try {
        Database.detach();
    } catch (const std::exception &e) {
        qWarning("Closing: could not detach the database: %s", e.what());
    }
    exitAtOnce(0);
}

void TfmMain::FormDestroy()
{
    // The close refusal keeps a synchronisation window from outliving the
    // main window; a window destroyed without closing (the program made to
    // quit) has stopped its exchange first (StopExchanges).
    if (fmTermSync) {
        services_->Links.TermSync = TTermSyncHost();
        delete fmTermSync;
    }
    // The destruction runs to its end whatever fails on the way: a
    // connection the server or the engine already shut down cannot be
    // detached cleanly, and no exception may leave a destructor.
    const std::pair<const char *, std::function<void()>> steps[] = {
        {"free the devices", [this] { FreeDevices(); }},
        {"close the data sets",
         [this] {
             dsFuel.close();
             dsUser.close();
         }},
        {"detach the database", [this] { Database.detach(); }},
    };
    for (const auto &[what, step] : steps) {
        try {
            step();
        } catch (const std::exception &e) {
            qWarning("Closing: could not %s: %s", what, e.what());
        }
    }
}
