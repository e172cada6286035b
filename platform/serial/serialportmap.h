#pragma once

// Which device each "COM<n>" stands for, as config.ini's [ports] section
// says (else /dev/ttyS<n-1>), and the serial devices the machine has, so
// that the windows can show "COM3: /dev/ttyUSB0" and point a free COM
// number at a device the operator picks.

#include <QMap>
#include <QString>
#include <QStringList>

class IniFile;

class SerialPortMap {
public:
    explicit SerialPortMap(QString configIni);

    // The device COM<portNo> opens, the new assignments included.
    QString device(int portNo) const;
    // The COM numbers worth offering: every [ports] key, every assignment
    // made here, and COM<n+1> of each /dev/ttyS<n> the machine has; sorted.
    QList<int> knownPorts() const;
    // The COM number that stands for a device, 0 when none does.
    int portOf(const QString &device) const;
    // Points the lowest COM number not among knownPorts() at the device;
    // returns it. A device some number
    // already stands for keeps that number.
    int assign(const QString &device);
    // The assignments made here, not yet in config.ini.
    const QMap<int, QString> &pending() const { return pending_; }
    // Writes them into [ports] of an open config.ini (the caller saves).
    void store(IniFile &config) const;

    // The serial devices present: the UARTs the kernel found (/dev/ttyS*
    // with a known port type), USB adapters and modems (/dev/ttyUSB*,
    // /dev/ttyACM*) and their stable names under /dev/serial/by-id.
    static QStringList presentDevices();
    // Where presentDevices() looks: the device folder and the kernel's tty
    // class folder (tests point them at folders of their own); empty
    // strings restore /dev and /sys/class/tty.
    static void setRoots(const QString &dev, const QString &sysTty);

private:
    QString configIni_;
    QMap<int, QString> mapped_;   // [ports] as read
    QMap<int, QString> pending_;  // chosen here
};
