/*
 * Runs the site settings dialog, which edits three stores at once: the database's settings tables
 * (stations, fuels, terminals, tanks, pumps, users) in the single transaction trConfig, the
 * devices XML held in memory, and the INI file's sync and port settings. A tree picks a content
 * page; tvChange closes the page's data sets, sets the station key as the azsid parameter for the
 * terminal, tank and pump pages, and reopens them. Observers fill new rows' defaults, rebuild the
 * station nodes when dsAzs changes and flag database writes for Cancel. OK validates, stages the
 * files, commits the transaction, then puts the files in place.
 */
#include "settings/UfmConfig.h"

#include "core/localize.h"
#include "core/widgets/formtranslation.h"
#include "settings/seriallinebox.h"
#include "settings/UfmTblAzsEdit.h"
#include "settings/UfmTblFuelEdit.h"
#include "settings/UfmTblPortEdit.h"
#include "settings/UfmTblPumpEdit.h"
#include "settings/UfmTblTankEdit.h"
#include "settings/UfmTblTermEdit.h"
#include "settings/UfmTblUserEdit.h"
#include "settings/UfrTable.h"
#include "records/tablestatements.h"
#include "platform/base/exception.h"
#include "platform/base/readfile.h"
#include "platform/db/aftercommit.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/textguard.h"
#include "platform/ini/inifile.h"
#include "platform/serial/serialportmap.h"
#include "settings/UfmTankCalibration.h"
#include "terminal/setup/devices.h"
#include "ui_UfmConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QIntValidator>
#include <QSaveFile>
#include <QTreeWidget>

namespace {

// kStateRole holds the section id that FindItem maps to a content page; kAzsRole holds the station
// key, set only on station nodes and their three subnodes.
constexpr int kStateRole = Qt::UserRole;
constexpr int kAzsRole = Qt::UserRole + 1;

// INI section with the sync enabled flag and period: LoadSync reads it, btnOkClick writes it.
const QString kSync = QStringLiteral("sync");

// A settings table's reads: its rows (those of the condition, if any) in
// order, and the refresh of one row by its key.
TTableStatements Reads(const QString &select, const QString &where, const QString &order, const QString &keyCondition)
{
    TTableStatements t;
    // For the stations this gives select ... from "Azs" order by upper("Name"); an empty condition
    // leaves the where clause out of SelectSql only, while RefreshSql always filters by the key.
    t.SelectSql = select + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where) +
                  QStringLiteral(" order by ") + order;
    t.RefreshSql = select + QStringLiteral(" where ") + keyCondition;
    return t;
}

// Most settings tables are written through their procedures: "<table>_IU"
// takes the key (the old one on update) and the fields, "<table>_DEL" the
// old key; a new row's key comes from GEN_Id at the post.
void WrittenByProcedures(TTableStatements &t, const QString &table, const QString &key, const QStringList &fields)
{
    // With fields {Name, Owner} args is ", :Name, :Owner)", so InsertSql becomes execute procedure
    // "Azs_IU"(:AzsId, :Name, :Owner) and UpdateSql the same with :OLD_AzsId as the first
    // argument.
    const QString args = QStringLiteral(", :") + fields.join(QStringLiteral(", :")) + u')';
    const QString update = QStringLiteral(R"(execute procedure "%1_IU"(:)").arg(table);
    t.InsertSql = update + key + args;
    t.UpdateSql = update + QStringLiteral("OLD_") + key + args;
    t.Table = table;
    // For the stations: execute procedure "Azs_DEL"(:OLD_AzsId).
    t.DeleteSql = QStringLiteral(R"(execute procedure "%1_DEL"(:OLD_%2))").arg(table, key);
    t.KeyField = key;
    t.Generator = QStringLiteral("GEN_Id");
}

TTableStatements AzsTable()
{
    // All stations, no condition, sorted by name regardless of case; only Name must be filled.
    TTableStatements t = Reads(QStringLiteral(R"(select "AzsId", "Name", "Owner" from "Azs")"), {},
                               QStringLiteral(R"(upper("Name"))"), QStringLiteral(R"("AzsId" = :AzsId)"));
    WrittenByProcedures(t, QStringLiteral("Azs"), QStringLiteral("AzsId"),
                        {QStringLiteral("Name"), QStringLiteral("Owner")});
    t.RequiredFields = {QStringLiteral("Name")};
    return t;
}

TTableStatements FuelTable()
{
    // Fuels are listed by FuelNo; Price is not required because a new row already gets 0 from its
    // TRowDefaults.
    TTableStatements t = Reads(QStringLiteral(R"(select "FuelId", "FuelNo", "FuelName", "Price" from "Fuel")"), {},
                               QStringLiteral(R"("FuelNo")"), QStringLiteral(R"("FuelId" = :FuelId)"));
    WrittenByProcedures(t, QStringLiteral("Fuel"), QStringLiteral("FuelId"),
                        {QStringLiteral("FuelNo"), QStringLiteral("FuelName"), QStringLiteral("Price")});
    t.RequiredFields = {QStringLiteral("FuelNo"), QStringLiteral("FuelName")};
    return t;
}

// A terminal's key is taken as soon as the row is started: its dialog finds
// the terminal's entry in the devices file by it. The table is written by
// plain statements.
TTableStatements TerminalTable()
{
    // Only one station's terminals: :azsid is set by tvChange from the chosen tree node.
    TTableStatements t = Reads(
        QStringLiteral(R"(select "TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags", "LastTransNo", )"
                       R"("SyncDate", "SyncOkDate", "SyncStatus" from "Terminal")"),
        QStringLiteral(R"("AzsId" = :azsid)"), QStringLiteral(R"(upper("Name"))"),
        QStringLiteral(R"("TerminalId" = :TerminalId)"));
    t.InsertSql = QStringLiteral(
        R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags", "LastTransNo"))"
        R"( values (:TerminalId, :AzsId, :SerialNo, :Name, :Pid, :NetAdr, :Flags, :LastTransNo))");
    // TerminalId is in the set list and the row is found by OLD_TerminalId, so an update can
    // change the key itself.
    t.UpdateSql = QStringLiteral(
        R"(update "Terminal" set "TerminalId" = :TerminalId, "AzsId" = :AzsId, "SerialNo" = :SerialNo, )"
        R"("Name" = :Name, "Pid" = :Pid, "NetAdr" = :NetAdr, "Flags" = :Flags, "LastTransNo" = :LastTransNo )"
        R"(where "TerminalId" = :OLD_TerminalId)");
    t.Table = QStringLiteral("Terminal");
    t.DeleteSql = QStringLiteral(R"(delete from "Terminal" where "TerminalId" = :OLD_TerminalId)");
    t.KeyField = QStringLiteral("TerminalId");
    t.Generator = QStringLiteral("GEN_Id");
    t.KeyMoment = db::DataSet::KeyMoment::OnInsert;
    for (const char *f : {"TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags"})
        t.RequiredFields << QLatin1String(f);
    return t;
}

TTableStatements TankTable()
{
    // Fuel is joined inner, so a tank whose fuel is missing is not listed; the terminal is
    // left-joined, so a tank without one shows with a null TerminalName. TankName for tank 2 of
    // fuel "A-92" is "2 [A-92]".
    TTableStatements t = Reads(
        QStringLiteral(
            R"(select t."TerminalId", t."TankId", t."TankNo", t."AzsId", t."FuelId", t."TotalHeight", t."TotalVolume", )"
            R"(t."MinLevel", f."FuelName" as "Fuel", tm."Name" as "TerminalName", )"
            R"(t."TankNo" || ' [' || f."FuelName" || ']' as "TankName" )"
            R"(from "Tank" t join "Fuel" f on f."FuelId" = t."FuelId" )"
            R"(left join "Terminal" tm on tm."TerminalId" = t."TerminalId")"),
        QStringLiteral(R"(t."AzsId" = :azsid)"), QStringLiteral(R"(tm."Name", t."TankNo")"),
        QStringLiteral(R"(t."TankId" = :TankId)"));
    WrittenByProcedures(
        t, QStringLiteral("Tank"), QStringLiteral("TankId"),
        {QStringLiteral("TankNo"), QStringLiteral("AzsId"), QStringLiteral("TerminalId"), QStringLiteral("FuelId"),
         QStringLiteral("TotalHeight"), QStringLiteral("TotalVolume"), QStringLiteral("MinLevel")});
    // TerminalId and TankNo are written but not required: a tank may have no terminal.
    for (const char *f : {"FuelId", "TotalHeight", "TotalVolume", "MinLevel"}) t.RequiredFields << QLatin1String(f);
    return t;
}

TTableStatements PumpTable()
{
    // Pumps are tied to the station through their terminal (inner join), while the tank is
    // left-joined, so a pump with no tank still lists with a null Tank.
    TTableStatements t =
        Reads(QStringLiteral(
                  R"(select p."PumpId", p."TerminalId", p."PumpNo", p."NozzleNo", p."TankId", t."Name" as "Terminal", )"
                  R"(tk."TankNo" || ' [' || f."FuelName" || ']' as "Tank" )"
                  R"(from "Pump" p join "Terminal" t on t."TerminalId" = p."TerminalId" )"
                  R"(left join "Tank" tk on tk."TankId" = p."TankId" left join "Fuel" f on f."FuelId" = tk."FuelId")"),
              QStringLiteral(R"(t."AzsId" = :azsid)"), QStringLiteral(R"(upper(t."Name"), p."PumpNo", p."NozzleNo")"),
              QStringLiteral(R"(p."PumpId" = :PumpId)"));
    WrittenByProcedures(
        t, QStringLiteral("Pump"), QStringLiteral("PumpId"),
        {QStringLiteral("TerminalId"), QStringLiteral("PumpNo"), QStringLiteral("NozzleNo"), QStringLiteral("TankId")});
    // TankId is left optional, matching the left join above.
    for (const char *f : {"TerminalId", "PumpNo", "NozzleNo"}) t.RequiredFields << QLatin1String(f);
    return t;
}

TTableStatements UserTable()
{
    // Psw and Permissions go to "User_IU" as they are in the row; Active gets 1 from the defaults
    // when a row is started.
    TTableStatements t = Reads(QStringLiteral(R"(select "UserId", "Active", "Name", "Psw", "Permissions" from "User")"),
                               {}, QStringLiteral(R"(upper("Name"))"), QStringLiteral(R"("UserId" = :UserId)"));
    WrittenByProcedures(
        t, QStringLiteral("User"), QStringLiteral("UserId"),
        {QStringLiteral("Active"), QStringLiteral("Name"), QStringLiteral("Psw"), QStringLiteral("Permissions")});
    t.RequiredFields = {QStringLiteral("Name")};
    return t;
}

}  // namespace

// Fills a new row's defaults as soon as the row is started, as the dialogs
// then show them.
class TfmConfig::TRowDefaults : public db::DataSetObserver {
public:
    // Registers at construction and unregisters at destruction, so it must not outlive ds; the
    // window's destructor clears FDefaults before its data sets go.
    TRowDefaults(db::DataSet &ds, std::function<void(db::DataSet &)> fill) : ds_(ds), fill_(std::move(fill))
    {
        ds_.addObserver(this);
    }
    ~TRowDefaults() override { ds_.removeObserver(this); }

private:
    void dataSetChanged(db::DataSet &ds, const db::DataSetChange &change) override
    {
        // Only the change into Insert fills; busy_ stops the fill's own setValue calls from
        // starting the fill again if they report a state change.
        if (change.kind == db::DataSetChange::Kind::StateChanged && ds.state() == db::DataSet::State::Insert &&
            !busy_) {
            busy_ = true;
            fill_(ds);
            busy_ = false;
        }
    }
    db::DataSet &ds_;
    std::function<void(db::DataSet &)> fill_;
    bool busy_ = false;
};

// A station saved or deleted renames or removes its nodes.
class TfmConfig::TStationWatch : public db::DataSetObserver {
public:
    // Rebuilds the tree's station nodes through dsAzsChanged whenever dsAzs reports a saved
    // change.
    explicit TStationWatch(TfmConfig &w) : w_(w) { w_.dsAzs.addObserver(this); }
    ~TStationWatch() override { w_.dsAzs.removeObserver(this); }

private:
    void dataSetChanged(db::DataSet &, const db::DataSetChange &change) override
    {
        using Kind = db::DataSetChange::Kind;
        // A reset of the open set may be a save taken back (DataSet::restore).
        if (change.kind == Kind::RowChanged || change.kind == Kind::RowInserted || change.kind == Kind::RowRemoved ||
            (change.kind == Kind::Reset && w_.dsAzs.isOpen()))
            w_.dsAzsChanged();
    }
    TfmConfig &w_;
};

// Tells the window when one of its data sets wrote a row: Cancel then has
// something to lose.
class TfmConfig::TWriteWatch : public db::DataSetObserver {
public:
    // The list is kept in sets_ so that the destructor detaches from exactly the sets it attached
    // to.
    TWriteWatch(TfmConfig &w, std::initializer_list<db::DataSet *> sets) : w_(w), sets_(sets)
    {
        for (db::DataSet *ds : sets_) ds->addObserver(this);
    }
    ~TWriteWatch() override
    {
        for (db::DataSet *ds : sets_) ds->removeObserver(this);
    }

private:
    void dataSetChanged(db::DataSet &, const db::DataSetChange &change) override
    {
        using Kind = db::DataSetChange::Kind;
        // Only row writes count: opening, closing or state changes leave the flag alone, and
        // btnOkClick clears it only after the commit.
        if (change.kind == Kind::RowChanged || change.kind == Kind::RowInserted || change.kind == Kind::RowRemoved)
            w_.FDatabaseChanged = true;
    }
    TfmConfig &w_;
    std::vector<db::DataSet *> sets_;
};

TfmConfig::TfmConfig(db::Database &ADatabase, TConfigPlaces APlaces, QWidget *parent)
    : QDialog(parent),
      Places(std::move(APlaces)),
      trConfig(ADatabase),
      dsAzs(trConfig),
      dsFuel(trConfig),
      dsTerminal(trConfig),
      dsTank(trConfig),
      dsPump(trConfig),
      dsUser(trConfig),
      ui(std::make_unique<Ui::fmConfig>())
{
    ui->setupUi(this);
    TranslateForm(this);
    // Runs before any device control is filled: it makes sure the modem and cardreader elements
    // exist, so the lookups below never meet a missing child.
    LoadDevices();

    ui->eDatabase->setText(Places.DatabaseName);
    // One port map, read from the config file, is shared by both line boxes and every terminal
    // dialog; btnOkClick stores it back into the INI.
    Ports = std::make_shared<SerialPortMap>(Places.ConfigPath);
    ModemLine = new TSerialLineBox(ui->cbModemConn, Ports);
    // The extra empty entry lets the reader have no line; StoreDevices then leaves the reader's
    // conn attribute out.
    ReaderLine = new TSerialLineBox(ui->cbReaderConn, Ports, {{QString(), QString()}});
    // A number given in one box is offered by the other.
    connect(ModemLine, &TSerialLineBox::Assigned, this, [this] { ReaderLine->SetConn(ReaderLine->Conn()); });
    connect(ReaderLine, &TSerialLineBox::Assigned, this, [this] { ModemLine->SetConn(ModemLine->Conn()); });
    ui->cbReaderType->addItems({QStringLiteral("Mifare"), QStringLiteral("IButton"), QStringLiteral("Marin")});
    // The type box stays hidden, yet its index is still read here and written back by
    // StoreDevices.
    ui->cbReaderType->hide();
    // Addresses 0 to 255; an empty field is also let through by btnOkClick and then not stored.
    ui->eReaderAdr->setValidator(new QIntValidator(0, 255, ui->eReaderAdr));
    // The request goes to the modem in the terminals' code page, and GSM
    // carries none longer than 182 characters.
    grid::TextGuard::guard(ui->eCusd, 182);

    const XmlElement &modem = *DevicesXml.root()->child(QStringLiteral("modem"));
    ui->cbModemEnabled->setChecked(modem.boolAttribute(QStringLiteral("enabled"), false));
    // Defaults when the file has none: modem off, on COM1.
    ModemLine->SetConn(modem.attribute(QStringLiteral("conn"), QStringLiteral("COM1")));
    ui->eCusd->setText(modem.attribute(QStringLiteral("cusd")));
    const XmlElement &reader = *DevicesXml.root()->child(QStringLiteral("cardreader"));
    // Shown as the device set-up reads it, so that OK never switches off a
    // reader that works.
    ui->cbReaderEnabled->setChecked(reader.boolAttribute(QStringLiteral("enabled"), kCardReaderEnabledDefault));
    ReaderLine->SetConn(reader.attribute(QStringLiteral("conn"), QStringLiteral("COM2")));
    // An address missing from the file shows as 255.
    ui->eReaderAdr->setText(QString::number(reader.intAttribute(QStringLiteral("adr"), 255)));
    ui->cbReaderType->setCurrentIndex(reader.intAttribute(QStringLiteral("type"), 0));
    LoadSync();

    // Every frame writes through this transaction; nothing reaches the database before btnOkClick
    // commits it.
    trConfig.start();
    SetupDataSets();
    SetupFrames();
    // The clear-data date starts at January 1 of the current year.
    ui->deClear->setDate(QDate(QDate::currentDate().year(), 1, 1));

    // The tree: text, section id.
    const auto node = [](QTreeWidgetItem *item, const QString &text, int state) {
        item->setText(0, text);
        item->setData(0, kStateRole, state);
        return item;
    };
    // Section ids: 1 database, 2 fuels, 3 stations, 7 users, 8 devices, 10 modem, 11 sync; station
    // subnodes get 4 to 6 in dsAzsChanged. The devices node and its card reader child both carry
    // 8, so FindNodeByState(8) returns the devices node, met first.
    node(new QTreeWidgetItem(ui->tv), QStringLiteral("База данных"), 1);
    node(new QTreeWidgetItem(ui->tv), QStringLiteral("Виды топлива"), 2);
    node(new QTreeWidgetItem(ui->tv), QStringLiteral("АЗС"), 3);
    node(new QTreeWidgetItem(ui->tv), QStringLiteral("Пользователи"), 7);
    QTreeWidgetItem *devices = node(new QTreeWidgetItem(ui->tv), QStringLiteral("Устройства"), 8);
    node(new QTreeWidgetItem(devices), QStringLiteral("Считыватель карт"), 8);
    node(new QTreeWidgetItem(devices), QStringLiteral("Модем"), 10);
    node(new QTreeWidgetItem(ui->tv), QStringLiteral("Синхронизация"), 11);
    // The captions are translated in one pass over the whole tree once all nodes exist.
    for (QTreeWidgetItemIterator it(ui->tv); *it; ++it) (*it)->setText(0, Translate((*it)->text(0)));
    devices->setExpanded(true);
    // Builds the station nodes from what dsAzs holds now; TStationWatch, made next, repeats it on
    // each later change.
    dsAzsChanged();
    FStationWatch = std::make_unique<TStationWatch>(*this);

    connect(ui->tv, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) { tvChange(current); });
    // Wraps a member handler so that anything it throws, such as btnOkClick's validation errors,
    // goes through ShowingErrors with this window as owner instead of out of the slot.
    const auto guarded = [this](void (TfmConfig::*handler)()) {
        return [this, handler] { ShowingErrors(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(ui->btnOk, &QPushButton::clicked, this, guarded(&TfmConfig::btnOkClick));
    // Goes to the overridden reject, which asks before losing changes.
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->SpeedButton1, &QPushButton::clicked, this, guarded(&TfmConfig::SpeedButton1Click));
    connect(btnGrad, &QPushButton::clicked, this, guarded(&TfmConfig::btnGradClick));
    connect(ui->btnModemConn, &QPushButton::clicked, this, guarded(&TfmConfig::btnModemConnClick));
    connect(ui->cbSyncEnabled, &QCheckBox::toggled, this, &TfmConfig::cbSyncEnabledClick);
    // A null node selects section 1, the database page.
    tvChange(nullptr);
    cbSyncEnabledClick();
    FWriteWatch = std::make_unique<TWriteWatch>(
        *this, std::initializer_list<db::DataSet *>{&dsAzs, &dsFuel, &dsTerminal, &dsTank, &dsPump, &dsUser});
    // Taken last, after every control is filled, so HasChanges compares only what the operator
    // changed afterwards.
    FSettingsAtStart = SettingsImage();
}

QByteArray TfmConfig::SettingsImage()
{
    StoreDevices();
    // StoreDevices first rewrites DevicesXml from the controls, so the image follows the controls.
    // It is the XML bytes, then the sync flag, period and reader address, e.g. "...\n1\n30\n255".
    return DevicesXml.toBytes() + '\n' + QByteArray::number(ui->cbSyncEnabled->isChecked()) + '\n' +
           ui->sePeriod->cleanText().toUtf8() + '\n' + ui->eReaderAdr->text().toUtf8();
}

// True after any row write, clearing or calibration, or any difference in the device, sync or
// address controls.
bool TfmConfig::HasChanges() { return FDatabaseChanged || SettingsImage() != FSettingsAtStart; }

void TfmConfig::reject()
{
    // A whole site set-up may be in the window: it goes only when the
    // operator says so.
    if (HasChanges() && !AskYesNo(Translate(QStringLiteral("Изменения не сохранены. Закрыть окно без сохранения?")),
                                  this, QMessageBox::No))
        return;
    QDialog::reject();
}

void TfmConfig::keyPressEvent(QKeyEvent *event)
{
    // Esc closes nothing here: the window holds too much to lose by one key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

TfmConfig::~TfmConfig()
{
    // The observers detach first, while the data sets they watch still exist; the transaction is
    // rolled back last if still active.
    FStationWatch.reset();
    FWriteWatch.reset();
    FDefaults.clear();
    // The frames and their dialogs follow the data sets: they go first.
    for (TfrTable *frame : {frAzs, frFuel, frTerm, frTank, frPump, frUser}) delete frame;
    if (trConfig.isActive()) trConfig.rollback();
}

void TfmConfig::LoadDevices()
{
    // A missing file becomes the empty skeleton in memory only: it reaches
    // the disk with OK, like every other change.
    if (readfile::exists(Places.DevicesPath)) DevicesXml.load(Places.DevicesPath);
    // A file with no root, or no file at all, gets a "devices" root.
    if (!DevicesXml.root()) DevicesXml.setRoot(QStringLiteral("devices"));
    XmlElement &root = *DevicesXml.root();
    // Makes sure of devices/terminals/items, and below of modem and cardreader each with a com
    // child, which btnModemConnClick edits.
    root.childOrAdd(QStringLiteral("terminals")).childOrAdd(QStringLiteral("items"));
    for (const QString &name : {QStringLiteral("modem"), QStringLiteral("cardreader")})
        if (!root.child(name)) root.addChild(name).addChild(QStringLiteral("com"));
}

void TfmConfig::LoadSync()
{
    const IniFile config(Places.ConfigPath);
    ui->cbSyncEnabled->setChecked(config.readBool(kSync, QStringLiteral("enabled"), false));
    // The box shows any stored period; only a typed one is kept to 0 ... 10.
    const int period = config.readInteger(kSync, QStringLiteral("period"), 30);
    // The range is widened to include the stored value: 45 gives 0 to 45, 5 gives 0 to 10, -3
    // gives -3 to 10.
    ui->sePeriod->setRange(qMin(0, period), qMax(10, period));
    ui->sePeriod->setValue(period);
}

void TfmConfig::SetupDataSets()
{
    // A new terminal or tank belongs to the station chosen in the tree.
    FDefaults.push_back(std::make_unique<TRowDefaults>(dsTerminal, [this](db::DataSet &ds) {
        ds.setValue(QStringLiteral("AzsId"), FAzsId);
        ds.setValue(QStringLiteral("LastTransNo"), 0);
    }));
    FDefaults.push_back(std::make_unique<TRowDefaults>(
        dsTank, [this](db::DataSet &ds) { ds.setValue(QStringLiteral("AzsId"), FAzsId); }));
    FDefaults.push_back(
        std::make_unique<TRowDefaults>(dsFuel, [](db::DataSet &ds) { ds.setValue(QStringLiteral("Price"), 0); }));
    FDefaults.push_back(
        std::make_unique<TRowDefaults>(dsUser, [](db::DataSet &ds) { ds.setValue(QStringLiteral("Active"), 1); }));
}

void TfmConfig::SetupFrames()
{
    const auto frame = [this](const QString &name) {
        // Each frame is a page of the pnlContent stack, shown by tvChange through its content
        // item.
        auto *f = new TfrTable(ui->pnlContent);
        f->setObjectName(name);
        ui->pnlContent->addWidget(f);
        return f;
    };
    using grid::makeColumn;
    frAzs = frame(QStringLiteral("frAzs"));
    frUser = frame(QStringLiteral("frUser"));
    frFuel = frame(QStringLiteral("frFuel"));
    frTank = frame(QStringLiteral("frTank"));
    frPump = frame(QStringLiteral("frPump"));
    frTerm = frame(QStringLiteral("frTerm"));
    frAzs->Setup(dsAzs, AzsTable(),
                 {makeColumn("Name", "Наименование", 150), makeColumn("Owner", "Ответственное лицо", 150)},
                 EditClassOf<TfmTblAzsEdit>(), trConfig);
    frUser->Setup(dsUser, UserTable(),
                  {makeColumn("Active", "", 15).withFormat(QStringLiteral("\"✓\";\"✓\";#")),
                   makeColumn("Name", "Имя пользователя", 200)},
                  EditClassOf<TfmTblUserEdit>(), trConfig);
    frFuel->Setup(dsFuel, FuelTable(),
                  {makeColumn("FuelNo", "Код", 50), makeColumn("FuelName", "Наименование", 150),
                   makeColumn("Price", "Цена", 80).withFormat(QStringLiteral("#,##0.00"))},
                  EditClassOf<TfmTblFuelEdit>(), trConfig);
    frTank->Setup(
        dsTank, TankTable(),
        {makeColumn("TerminalName", "Терминал", 100), makeColumn("TankNo", "№", 30), makeColumn("Fuel", "Топливо", 80),
         makeColumn("TotalHeight", "Высота, мм", 70).withFormat(",0"),
         makeColumn("TotalVolume", "Объем, л", 70).withFormat(",0")},
        [this](db::DataSet &ds, QWidget *parent) -> TfmTblEdit * {
            // The tank dialog gets the terminals and fuels as its lookups; section 5 opens
            // dsTerminal before dsTank for this.
            return new TfmTblTankEdit(ds, dsTerminal, dsFuel, parent);
        },
        trConfig);
    frPump->Setup(
        dsPump, PumpTable(),
        {makeColumn("Terminal", "Терминал", 100), makeColumn("PumpNo", "ТРК", 40), makeColumn("NozzleNo", "Пист.", 40),
         makeColumn("Tank", "Резервуар", 100)},
        [this](db::DataSet &ds, QWidget *parent) -> TfmTblEdit * {
            return new TfmTblPumpEdit(ds, dsTerminal, dsTank, parent);
        },
        trConfig);
    frTerm->Setup(
        dsTerminal, TerminalTable(), {makeColumn("Name", "Наименование", 150), makeColumn("SerialNo", "S/N", 100)},
        [this](db::DataSet &ds, QWidget *parent) -> TfmTblEdit * {
            // The terminal dialog edits the in-memory DevicesXml and shares the port map; when its
            // line box assigns a line, both main boxes reset their current line.
            auto *edit = new TfmTblTermEdit(ds, DevicesXml, Places.ConfigPath, parent, Ports);
            connect(edit->ConnLine(), &TSerialLineBox::Assigned, this, [this] {
                ModemLine->SetConn(ModemLine->Conn());
                ReaderLine->SetConn(ReaderLine->Conn());
            });
            return edit;
        },
        trConfig);
    // A terminal switched off is drawn in grey.
    frTerm->Model()->setCellStyleHook([this](const grid::CellContext &cell, grid::CellStyle &style) {
        // Bit 0 of Flags is the on switch: Flags 2 shows grey, Flags 3 in the normal colour; rows
        // without a record keep the normal colour.
        if (cell.record && !(cell.record->value(QStringLiteral("Flags")).toInt() & 1))
            style.foreground = QColor(0x80, 0x80, 0x80);
        else
            style.foreground = palette().color(QPalette::WindowText);
    });
    // The calibration button under the tank frame's delete button.
    QWidget *buttons = frTank->btnDel()->parentWidget();
    // The separator sits 9 pixels under the delete button and the new button right under it, with
    // the delete button's width and height.
    const QRect del = frTank->btnDel()->geometry();
    auto *line = new QFrame(buttons);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(del.left(), del.bottom() + 9, del.width(), 8);
    btnGrad = new QPushButton(Translate(QStringLiteral("Град. табл.")), buttons);
    btnGrad->setObjectName(QStringLiteral("btnGrad"));
    btnGrad->setGeometry(del.left(), line->geometry().bottom() + 1, del.width(), del.height());

    const auto item = [this](int id, const QString &caption, QWidget *control, QVector<db::DataSet *> sets) {
        // The id ties the page to the tree's kStateRole; the sets are closed and opened in the
        // order given, lookups before the page's own set.
        ContentItems.push_back(std::make_unique<TContentItem>(id, Translate(caption), control, std::move(sets)));
    };
    item(1, QStringLiteral("База данных"), ui->pgDatabase, {});
    item(2, QStringLiteral("Топливо"), frFuel, {&dsFuel});
    item(3, QStringLiteral("АЗС"), frAzs, {&dsAzs});
    item(4, QStringLiteral("Терминалы"), frTerm, {&dsTerminal});
    item(5, QStringLiteral("Резервуары"), frTank, {&dsTerminal, &dsTank});
    item(6, QStringLiteral("ТРК"), frPump, {&dsTerminal, &dsTank, &dsPump});
    item(7, QStringLiteral("Пользователи"), frUser, {&dsUser});
    item(8, QStringLiteral("Карты"), ui->pgCardReader, {});
    item(10, QStringLiteral("Модем"), ui->pgModem, {});
    item(11, QStringLiteral("Синхронизация"), ui->pgSync, {});
}

bool TfmConfig::Execute(QWidget *AOwner, db::Database &ADatabase, const TConfigPlaces &APlaces)
{
    std::unique_ptr<TfmConfig> window;
    try {
        // A window that cannot be built, e.g. a devices file that fails to load, is reported and
        // counts as not accepted.
        window = std::make_unique<TfmConfig>(ADatabase, APlaces, AOwner);
    } catch (const std::exception &e) {
        ShowException(e, AOwner);
        return false;
    }
    const bool ok = Dialogs().exec(*window) == QDialog::Accepted;
    // After Accepted the transaction was already committed by btnOkClick; any other end rolls it
    // back.
    if (!ok && window->trConfig.isActive()) window->trConfig.rollback();
    return ok;
}

TContentItem *TfmConfig::FindItem(int Id) const
{
    for (const auto &item : ContentItems)
        if (item->Id == Id) return item.get();
    // An unknown id falls back to the first item, the database page; null only when there are no
    // items.
    return ContentItems.empty() ? nullptr : ContentItems.front().get();
}

QTreeWidgetItem *TfmConfig::FindNodeByState(int State) const
{
    for (QTreeWidgetItemIterator it(ui->tv); *it; ++it)
        if ((*it)->data(0, kStateRole).toInt() == State) return *it;
    return nullptr;
}

void TfmConfig::tvChange(QTreeWidgetItem *Node)
{
    const int id = Node ? Node->data(0, kStateRole).toInt() : 1;
    TContentItem *item = FindItem(id);
    if (!item) return;
    ui->lContentHeader->setText(item->Caption);
    // The page's sets are closed before the station parameter changes and reopened at the end, so
    // they read the chosen station's rows.
    for (db::DataSet *ds : item->Datasets) ds->close();
    // Only station nodes and their subnodes carry kAzsRole; the header becomes "<station
    // name>.<caption>".
    if (id >= 4 && id <= 6 && Node) {
        FAzsId = Node->data(0, kAzsRole);
        // Moves dsAzs to the chosen station so that its Name can feed the header.
        dsAzs.locate(QStringLiteral("AzsId"), FAzsId);
        for (db::DataSet *ds : {&dsTerminal, &dsTank, &dsPump}) ds->setParam(QStringLiteral("azsid"), FAzsId);
        ui->lContentHeader->setText(dsAzs.value(QStringLiteral("Name")).toString() + QStringLiteral(".") +
                                    item->Caption);
    }
    ui->pnlContent->setCurrentWidget(item->Control);
    for (db::DataSet *ds : item->Datasets) ds->open();
}

void TfmConfig::dsAzsChanged()
{
    QTreeWidgetItem *stations = FindNodeByState(3);
    if (!stations) return;
    // The nodes are made again; the one selected stays selected.
    QTreeWidgetItem *current = ui->tv->currentItem();
    const int currentState = current ? current->data(0, kStateRole).toInt() : 0;
    const QVariant currentAzs = current ? current->data(0, kAzsRole) : QVariant();
    // With signals blocked, moving the current item and deleting nodes never runs tvChange, which
    // would close and reopen data sets.
    const QSignalBlocker block(ui->tv);
    // A current station node or subnode is moved to the stations node before the children are
    // deleted, so the tree never holds a deleted current item.
    if (current && current->parent() && (current->parent() == stations || current->parent()->parent() == stations))
        ui->tv->setCurrentItem(stations);
    qDeleteAll(stations->takeChildren());
    QTreeWidgetItem *reselect = nullptr;
    for (int r = 0; r < dsAzs.rowCount(); ++r) {
        const QVariant azs = dsAzs.row(r).value(QStringLiteral("AzsId"));
        auto *station = new QTreeWidgetItem(stations, {dsAzs.row(r).asString(QStringLiteral("Name"))});
        station->setData(0, kStateRole, 4);
        station->setData(0, kAzsRole, azs);
        // A station node and its Terminals subnode both have state 4; the station node is the one
        // with children, so only that case reselects a station node.
        if (currentState == 4 && current && current->childCount() && azs == currentAzs) reselect = station;
        int state = 4;
        for (const char *caption : {"Терминалы", "Резервуары", "ТРК"}) {
            auto *sub = new QTreeWidgetItem(station, {Translate(QString::fromUtf8(caption))});
            sub->setData(0, kStateRole, state);
            sub->setData(0, kAzsRole, azs);
            // A subnode is reselected by its state and station key when no station node was.
            if (!reselect && state == currentState && azs == currentAzs) reselect = sub;
            ++state;
        }
    }
    stations->setExpanded(true);
    // Still under the blocker, so the page shown is not reloaded.
    if (reselect) ui->tv->setCurrentItem(reselect);
}

void TfmConfig::cbSyncEnabledClick() { ui->sePeriod->setEnabled(ui->cbSyncEnabled->isChecked()); }

void TfmConfig::SpeedButton1Click()
{
    const QDate date = ui->deClear->date();
    // "%s" is replaced by the date as dd.MM.yyyy, e.g. 01.01.2024.
    if (!AskYesNo(Translate(QStringLiteral("Удалить данные до %s ?"))
                      .replace(QStringLiteral("%s"), date.toString(QStringLiteral("dd.MM.yyyy"))),
                  this))
        return;
    // Permanent only with OK, like every other change of the window.
    db::runAsPart(trConfig, [&] {
        db::Query q(trConfig, QStringLiteral(R"(execute procedure "db_clear"(:toDate))"));
        q.setParam(QStringLiteral("toDate"), date);
        q.exec();
    });
    // Cancel must now ask, because the clearing waits in the transaction.
    FDatabaseChanged = true;
}

void TfmConfig::btnGradClick()
{
    // dsTank is open only on the tank page, and a current row is needed for the calibration.
    if (!dsTank.isOpen() || dsTank.isEmpty()) {
        ShowError(Translate(QStringLiteral("Резервуар не выбран.")), this);
        return;
    }
    TfmTankCalibration calibration(trConfig, dsTank.record(), this);
    // An accepted calibration counts as a database change for Cancel.
    if (Dialogs().exec(calibration) == QDialog::Accepted) FDatabaseChanged = true;
}

void TfmConfig::btnModemConnClick()
{
    // With no line chosen the first entry is used, here and in StoreDevices.
    if (ui->cbModemConn->currentIndex() < 0) ui->cbModemConn->setCurrentIndex(0);
    XmlElement &modem = DevicesXml.root()->childOrAdd(QStringLiteral("modem"));
    // The port settings are edited in the modem's com child in memory; they reach the disk only
    // with OK.
    TfmTblPortEdit::Execute(this, ui->cbModemConn->currentData().toString(), modem.childOrAdd(QStringLiteral("com")));
}

void TfmConfig::StoreDevices()
{
    XmlElement &modem = DevicesXml.root()->childOrAdd(QStringLiteral("modem"));
    // Attributes are cleared then rewritten, so any attribute not set here is dropped; the
    // reader's conn and address are written only when filled.
    modem.clearAttributes();
    modem.setBoolAttribute(QStringLiteral("enabled"), ui->cbModemEnabled->isChecked());
    if (ui->cbModemConn->currentIndex() < 0) ui->cbModemConn->setCurrentIndex(0);
    modem.setAttribute(QStringLiteral("conn"), ui->cbModemConn->currentData().toString());
    modem.setAttribute(QStringLiteral("cusd"), ui->eCusd->text());
    XmlElement &reader = DevicesXml.root()->childOrAdd(QStringLiteral("cardreader"));
    reader.clearAttributes();
    reader.setBoolAttribute(QStringLiteral("enabled"), ui->cbReaderEnabled->isChecked());
    if (!ui->cbReaderConn->currentData().toString().isEmpty())
        reader.setAttribute(QStringLiteral("conn"), ui->cbReaderConn->currentData().toString());
    if (!ui->eReaderAdr->text().trimmed().isEmpty())
        reader.setIntAttribute(QStringLiteral("Adr"), ui->eReaderAdr->text().trimmed().toInt());
    reader.setIntAttribute(QStringLiteral("type"), ui->cbReaderType->currentIndex());
}

void TfmConfig::btnOkClick()
{
    // 1. What was entered, before anything is stored.
    bool periodOk = false;
    // cleanText drops the box's prefix and suffix; hasAcceptableInput also checks the range set by
    // LoadSync.
    const int period = ui->sePeriod->cleanText().trimmed().toInt(&periodOk);
    if (!periodOk || !ui->sePeriod->hasAcceptableInput()) {
        // The tree jumps to the page holding the bad field so the focus lands on a visible
        // control.
        ui->tv->setCurrentItem(FindNodeByState(11));
        ui->sePeriod->setFocus();
        throw Exception(Translate(QStringLiteral("Неверный период синхронизации.")));
    }
    const QString address = ui->eReaderAdr->text().trimmed();
    if (!address.isEmpty() && !ui->eReaderAdr->hasAcceptableInput()) {
        ui->tv->setCurrentItem(FindNodeByState(8));
        ui->eReaderAdr->setFocus();
        throw Exception(Translate(QStringLiteral("Неверный адрес считывателя.")));
    }

    // 2. The files, written beside the old ones and not yet in place.
    StoreDevices();
    // QSaveFile writes to a temporary file; the old devices file stays until commit, and is left
    // as it was if an exception ends OK before then.
    QSaveFile devices(Places.DevicesPath);
    if (!devices.open(QIODevice::WriteOnly) || devices.write(DevicesXml.toBytes()) < 0)
        throw Exception(QStringLiteral("%1: %2").arg(Places.DevicesPath, devices.errorString()));
    IniFile config(Places.ConfigPath);
    // Both checks come before the database commit, so an unreadable file or a read-only folder
    // stops OK with nothing stored.
    config.requireReadable();
    const QFileInfo configDir(QFileInfo(Places.ConfigPath).absolutePath());
    if (!configDir.isWritable())
        throw Exception(
            QStringLiteral("%1: %2").arg(Places.ConfigPath, Translate(QStringLiteral("нет доступа на запись"))));
    config.writeBool(kSync, QStringLiteral("enabled"), ui->cbSyncEnabled->isChecked());
    config.writeInteger(kSync, QStringLiteral("period"), period);
    Ports->store(config);

    // 3. The database; a failure leaves the files as they were.
    if (trConfig.isActive()) trConfig.commit();
    // Cleared at once, so a later Cancel asks only for unsaved file settings.
    FDatabaseChanged = false;

    // 4. The files in place. The database's part is stored by now: a
    // failure says so, and OK again writes the files only.
    db::afterCommit(Translate(QStringLiteral("Изменения в базе данных сохранены")),
                    Translate(QStringLiteral("записать файлы настроек не удалось")), [&] {
                        // If the devices file cannot be put in place, the INI file is not saved
                        // either.
                        if (!devices.commit())
                            throw Exception(QStringLiteral("%1: %2").arg(Places.DevicesPath, devices.errorString()));
                        config.save();
                    });
    accept();
}
