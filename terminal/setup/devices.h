#pragma once

// The running devices made from the terminal table and devices.xml: one
// serial link per port number, at most one modem link, one terminal object
// per active terminal that has a link, a status-bar indicator per terminal,
// and the card reader with its indicator.

#include "terminal/exchangestore.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class IniFile;
class QStatusBar;
class TCardReaderController;
class TComPortChannel;
class TDeviceManager;
class TTerminal;
class XmlElement;

namespace db {
class Database;
}

// The terminal family a terminal row's "Pid" names.
enum class TTerminalFamily { None, Sulmar, Kivar105, Kivar212 };
TTerminalFamily TerminalFamily(int Pid);

// A "cardreader" element without "enabled" has a reader. The settings
// window shows the same default, so that its OK never switches off, unasked,
// a reader that runs.
constexpr bool kCardReaderEnabledDefault = true;

// The automatic synchronisation timer's interval in ms; kNeverInterval: no
// automatic synchronisation at all.
constexpr uint32_t kNeverInterval = 0xFFFFFFFFu;
// [sync] of config.ini: "period" minutes when "enabled", else never.
uint32_t AutoSyncInterval(const IniFile &Config);

class TDevices {
public:
    explicit TDevices(db::Database &Database);
    ~TDevices();  // Free()
    TDevices(const TDevices &) = delete;
    TDevices &operator=(const TDevices &) = delete;

    // Makes every device; does nothing when they exist. A device whose row or
    // entry is bad is skipped, and why goes to Warnings; the other devices
    // are made. Throws when devices.xml cannot be loaded: the indicator
    // manager then exists without any device.
    void Create(QStatusBar *StatusBar, const QString &DevicesXml, QStringList &Warnings);
    // A modem's call the program's end left up is hung up first; then the
    // terminals (each indicator forgets its terminal), the indicators with
    // the card reader, and the links. No synchronisation may be running.
    void Free();
    bool Exist() const { return DeviceManager != nullptr; }

    // Terminals are created, and listed, by station name and then terminal
    // name, without regard to case.
    int TerminalCount() const { return int(Terminals.size()); }
    TTerminal *Terminal(int Index) const { return Terminals.at(size_t(Index)).get(); }

    std::unique_ptr<TDeviceManager> DeviceManager;
    std::vector<std::unique_ptr<TComPortChannel>> Channels;
    std::vector<std::unique_ptr<TTerminal>> Terminals;
    TCardReaderController *CardReader = nullptr;  // owned by DeviceManager
    // The terminals' database work; its RefreshPages hook is the owner's.
    TTerminalDatabase Database;

private:
    void AddTerminal(const XmlElement &Items, int TerminalId, const QString &Pid, const XmlElement *Modem);
    TComPortChannel *Link(const QString &Conn, const XmlElement *Modem);
};
