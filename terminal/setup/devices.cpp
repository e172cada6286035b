/*
 * Builds the running devices from devices.xml and the terminal table. Create reads the active
 * rows, and for each one AddTerminal finds its item, maps the row's Pid to a family, takes a link
 * from Link and makes the terminal together with its indicator. The card reader follows the
 * terminals. Link shares channels, so terminals on one port, or on the modem, use one channel
 * object. Free takes everything down in an order that keeps each part's users alive until they are
 * gone.
 */
#include "terminal/setup/devices.h"

#include "core/localize.h"
#include "platform/base/exception.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/ini/inifile.h"
#include "platform/xml/xmltree.h"
#include "terminal/ui/TerminalController.h"
#include "terminal/ui/cardreadercontroller.h"
#include "terminal/channel.h"
#include "terminal/ui/deviceicons.h"
#include "terminal/ui/devicemanager.h"
#include "terminal/kivar/kivarterminal.h"
#include "terminal/sulmar/sulmarterminal.h"
#include "terminal/terminal.h"

#include <QDebug>

#include <algorithm>

TTerminalFamily TerminalFamily(int Pid)
{
    // The ten-thousands digit picks the family. For example, 10300 gives Sulmar, 20105 gives
    // Kivar105, and 20212 or any other 2xxxx gives Kivar212. A Pid below 10000, a negative one, or
    // one of 30000 and above gives None.
    switch (Pid / 10000) {
    case 1: return TTerminalFamily::Sulmar;
    case 2: return Pid == 20105 ? TTerminalFamily::Kivar105 : TTerminalFamily::Kivar212;
    default: return TTerminalFamily::None;
    }
}

uint32_t AutoSyncInterval(const IniFile &Config)
{
    const QString sync = QStringLiteral("sync");
    if (!Config.readBool(sync, QStringLiteral("enabled"), false)) return kNeverInterval;
    // A negative period is no period: rather than wrap round to some odd
    // number of days, automatic synchronisation stays off.
    const int period = Config.readInteger(sync, QStringLiteral("period"), 30);
    if (period < 0) return kNeverInterval;
    // Period 30 gives 30·60·1000 = 1,800,000 ms. The product is taken in 64 bits so that a large
    // period cannot overflow. It is capped one below kNeverInterval, so no period reads as
    // "never"; period 0 gives an interval of 0.
    return uint32_t(std::min<uint64_t>(uint64_t(period) * 60 * 1000, kNeverInterval - 1));
}

namespace {

std::unique_ptr<TTerminal> NewTerminal(TTerminalFamily Family, int TerminalId, const XmlElement *Item,
                                       TComPortChannel *Link, TTerminalDatabase *Database)
{
    switch (Family) {
    case TTerminalFamily::Sulmar: return std::make_unique<TSulmarTerminal>(TerminalId, Item, Link, Database);
    case TTerminalFamily::Kivar105: return std::make_unique<TKivarTerminal_v105>(TerminalId, Item, Link, Database);
    case TTerminalFamily::Kivar212: return std::make_unique<TKivarTerminal_v212>(TerminalId, Item, Link, Database);
    case TTerminalFamily::None: break;
    }
    // AddTerminal returns before it gets here with None, so a null terminal is never stored.
    return nullptr;
}

// The first child of the items whose "id" is the terminal's.
const XmlElement *FindItem(const XmlElement &Items, int TerminalId)
{
    // An item without "id" reads as 0; with duplicate ids the first item wins.
    for (const XmlElement *item : Items.children())
        if (item->intAttribute(QStringLiteral("id"), 0) == TerminalId) return item;
    return nullptr;
}

}  // namespace

TDevices::TDevices(db::Database &Db) : Database(Db) {}

TDevices::~TDevices() { Free(); }

void TDevices::Create(QStatusBar *StatusBar, const QString &DevicesXml, QStringList &Warnings)
{
    // A second call does nothing. The manager is made before devices.xml is loaded, so when the
    // load throws it exists without any device.
    if (DeviceManager) return;
    DeviceManager = std::make_unique<TDeviceManager>(StatusBar, DeviceIcons());

    XmlDocument doc;
    try {
        doc.load(DevicesXml);
    } catch (const Exception &e) {
        // An unattended desk's box may never be read: the log keeps it.
        qWarning().noquote() << e.message();
        // After logging, the error is rethrown for the caller to show.
        throw;
    }
    const XmlElement *root = doc.root();
    const XmlElement *terminals = root->child(QStringLiteral("terminals"));
    const XmlElement *items = terminals ? terminals->child(QStringLiteral("items")) : nullptr;
    const XmlElement *modem = root->child(QStringLiteral("modem"));

    // Without an item no row has a link.
    if (items && !items->children().empty()) {
        db::Transaction read(Database.Database);
        const QVector<db::Record> rows = db::selectAll(
            read, QStringLiteral(
                      R"(select t."TerminalId", t."AzsId", t."SerialNo", t."Name", t."Pid", t."NetAdr", t."Flags",
                      t."LastTransNo", a."Name" as "AzsName"
               from "Terminal" t left join "Azs" a on a."AzsId" = t."AzsId"
               order by upper(a."Name"), upper(t."Name"))"));
        // The rows are read and the transaction committed before any terminal is made.
        read.commit();
        for (const db::Record &row : rows) {
            // Inactive terminals are skipped without a warning.
            if ((row.asInteger(QStringLiteral("Flags")) & TTerminal::FlagActive) == 0) continue;
            const int id = row.asInteger(QStringLiteral("TerminalId"));
            try {
                AddTerminal(*items, id, row.asString(QStringLiteral("Pid")), modem);
            } catch (const std::exception &e) {
                const auto *ex = dynamic_cast<const Exception *>(&e);
                Warnings << Translate(QStringLiteral("Терминал \"%1\" (№%2) не подключен: %3"))
                                .arg(row.asString(QStringLiteral("Name")))
                                .arg(id)
                                .arg(ex ? ex->message() : QString::fromUtf8(e.what()));
            }
        }
    }

    const XmlElement *reader = root->child(QStringLiteral("cardreader"));
    if (reader && reader->boolAttribute(QStringLiteral("enabled"), kCardReaderEnabledDefault)) {
        try {
            auto controller = std::make_unique<TCardReaderController>(reader);
            // The pointer is taken before release; from Add on, the manager owns the controller.
            CardReader = controller.get();
            if (!controller->TextsWarning.isEmpty()) Warnings << controller->TextsWarning;
            DeviceManager->Add(controller.release());
        } catch (const Exception &e) {
            Warnings << Translate(QStringLiteral("Считыватель карт (\"%1\") не подключен: %2"))
                            .arg(reader->attribute(QStringLiteral("conn")), e.message());
        }
    }
}

void TDevices::AddTerminal(const XmlElement &Items, int TerminalId, const QString &Pid, const XmlElement *Modem)
{
    const XmlElement *item = FindItem(Items, TerminalId);
    // A terminal without an item, of family None, or without a link is skipped silently; only a
    // Pid that is not an integer throws and so becomes a warning.
    if (!item) return;
    bool ok = false;
    // Trimming lets a Pid such as " 20105 " parse.
    const int pid = Pid.trimmed().toInt(&ok);
    if (!ok) throw Exception(Translate(QStringLiteral("код модели \"%1\" не является целым числом")).arg(Pid));
    const TTerminalFamily family = TerminalFamily(pid);
    if (family == TTerminalFamily::None) return;
    TComPortChannel *link = Link(item->attribute(QStringLiteral("conn")), Modem);
    if (!link) return;
    Terminals.push_back(NewTerminal(family, TerminalId, item, link, &Database));
    DeviceManager->Add(new TTerminalController(Terminals.back().get()));
}

TComPortChannel *TDevices::Link(const QString &Conn, const XmlElement *Modem)
{
    if (Conn.startsWith(QLatin1String("COM"))) {
        // Whatever its kind, the link already on that port is the one line.
        const int portNo = ComPortNumber(Conn);
        for (const auto &channel : Channels)
            if (channel->PortNo == portNo) return channel.get();
        Channels.push_back(std::make_unique<TComPortChannel>(portNo));
        return Channels.back().get();
    }
    // Every terminal on "modem" shares the first modem channel. A new one is made only when
    // devices.xml has a "modem" element; without one the result is null and the terminal is
    // skipped.
    if (Conn == QLatin1String("modem")) {
        for (const auto &channel : Channels)
            if (auto *m = dynamic_cast<TModemChannel *>(channel.get())) return m;
        if (!Modem) return nullptr;
        Channels.push_back(std::make_unique<TModemChannel>(Modem));
        return Channels.back().get();
    }
    // Any other "conn" value gives no link.
    return nullptr;
}

void TDevices::Free()
{
    // Free does nothing before Create or a second time, because DeviceManager is reset further
    // down.
    if (!DeviceManager) return;
    // The program's end left a modem's call up when it stopped the
    // exchange: it is hung up now, before the line closes.
    for (auto &channel : Channels)
        if (auto *modem = dynamic_cast<TModemChannel *>(channel.get())) modem->EndCall();
    // Each terminal's destruction tells its indicator, which forgets it.
    for (auto &terminal : Terminals) terminal.reset();
    Terminals.clear();
    CardReader = nullptr;
    DeviceManager.reset();
    // Channels go last because the terminals held raw pointers to them.
    for (auto &channel : Channels) channel.reset();
    Channels.clear();
}
