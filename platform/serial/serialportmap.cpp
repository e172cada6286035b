/*
 * Maps COM numbers to device paths. The constructor reads config.ini's [ports] com<n> keys into
 * mapped_. assign adds new numbers to pending_, device() consults pending_ first, and store()
 * writes pending_ out. knownPorts merges both maps with the COM numbers of UARTs listed in the
 * kernel's tty folder, and portOf and assign search that list. The static presentDevices and
 * setRoots share two root overrides, which are empty until setRoots fills them.
 */
#include "platform/serial/serialportmap.h"

#include "platform/ini/inifile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString &devRoot()
{
    static QString root;
    return root;
}
QString &sysTtyRoot()
{
    static QString root;
    return root;
}
QString dev() { return devRoot().isEmpty() ? QStringLiteral("/dev") : devRoot(); }
QString sysTty() { return sysTtyRoot().isEmpty() ? QStringLiteral("/sys/class/tty") : sysTtyRoot(); }

// A number n of an on-board UART's name ttyS<n> whose port the kernel
// found (port type 0 is "no such UART": the node exists all the same).
QList<int> presentUarts()
{
    QList<int> numbers;
    const QRegularExpression name(QStringLiteral("^ttyS(\\d+)$"));
    for (const QString &entry : QDir(sysTty()).entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = name.match(entry);
        if (!m.hasMatch()) continue;
        QFile type(sysTty() + QLatin1Char('/') + entry + QStringLiteral("/type"));
        // A missing or unreadable type file, a non-numeric one (toInt gives 0) or type 0 leaves
        // the UART out.
        if (type.open(QIODevice::ReadOnly) && type.readAll().trimmed().toInt() != 0) numbers << m.captured(1).toInt();
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Always under /dev, even after setRoots moved the device folder.
QString uartPath(int n) { return QStringLiteral("/dev/ttyS%1").arg(n); }

}  // namespace

SerialPortMap::SerialPortMap(QString configIni) : configIni_(std::move(configIni))
{
    const IniFile ini(configIni_);
    // Case-insensitive, so "COM3" and "com3" both map to 3; empty values are skipped and leave
    // that number at its ttyS default.
    const QRegularExpression key(QStringLiteral("^com(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    for (const QString &k : ini.keys(QStringLiteral("ports"))) {
        const QRegularExpressionMatch m = key.match(k);
        const QString path = ini.readString(QStringLiteral("ports"), k).trimmed();
        if (m.hasMatch() && !path.isEmpty()) mapped_.insert(m.captured(1).toInt(), path);
    }
}

QString SerialPortMap::device(int portNo) const
{
    // assign only takes numbers outside knownPorts(), which holds every mapped_ key, so pending_
    // and mapped_ never share a number.
    if (pending_.contains(portNo)) return pending_.value(portNo);
    if (mapped_.contains(portNo)) return mapped_.value(portNo);
    return uartPath(portNo - 1);
}

QList<int> SerialPortMap::knownPorts() const
{
    // Example: mapped {3}, pending {5}, ttyS0 and ttyS1 present gives 1, 2, 3, 5; the sort and
    // unique drop a mapped number that also has a UART.
    QList<int> ports = mapped_.keys() + pending_.keys();
    for (int n : presentUarts()) ports << n + 1;
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

int SerialPortMap::portOf(const QString &path) const
{
    // Exact string comparison: a by-id name and the ttyUSB node it leads to count as different
    // devices.
    for (int n : knownPorts())
        if (device(n) == path) return n;
    return 0;
}

int SerialPortMap::assign(const QString &path)
{
    // Example: with known ports 1, 2, 3, 5 a new device gets 4. The tty folder is read again on
    // each call.
    if (const int n = portOf(path)) return n;
    const QList<int> used = knownPorts();
    int n = 1;
    while (used.contains(n)) ++n;
    pending_.insert(n, path);
    return n;
}

void SerialPortMap::store(IniFile &config) const
{
    // Only pending_ is written; pending_ is not emptied afterwards, so a second store writes the
    // same keys again.
    for (auto it = pending_.cbegin(); it != pending_.cend(); ++it)
        config.writeString(QStringLiteral("ports"), QStringLiteral("com%1").arg(it.key()), it.value());
}

QStringList SerialPortMap::presentDevices()
{
    QStringList devices;
    for (int n : presentUarts()) devices << uartPath(n);
    const QDir folder(dev());
    // QDir::System is needed to list device nodes, which are not regular files.
    QStringList adapters =
        folder.entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")}, QDir::System | QDir::Files);
    // ttyUSB10 after ttyUSB9.
    std::sort(adapters.begin(), adapters.end(),
              [](const QString &a, const QString &b) { return a.size() != b.size() ? a.size() < b.size() : a < b; });
    // Names are prefixed with the fixed /dev/, not with dev(), so a moved root still yields /dev
    // paths.
    for (const QString &name : adapters) devices << QStringLiteral("/dev/") + name;
    const QDir byId(dev() + QStringLiteral("/serial/by-id"));
    for (const QString &name : byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        devices << QStringLiteral("/dev/serial/by-id/") + name;
    return devices;
}

void SerialPortMap::setRoots(const QString &devFolder, const QString &sysTtyFolder)
{
    devRoot() = devFolder;
    sysTtyRoot() = sysTtyFolder;
}
