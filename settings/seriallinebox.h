#pragma once

#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

class QComboBox;
class SerialPortMap;

// A drop-down list of serial lines that keeps devices.xml's "COM<n>" as the
// entries' data and shows each with the device it stands for ("COM3:
// /dev/ttyUSB0"): the COM numbers config.ini maps or the machine has, the
// box's current value, then the machine's serial devices that no number
// stands for yet. Picking one of those points a free COM number at it in
// the shared map (written into config.ini when the window saves) and
// selects that number. A short list, not every possible COM number.
class TSerialLineBox : public QObject {
    Q_OBJECT
public:
    // Leading: fixed entries (text, data) above the lines, e.g. the modem.
    TSerialLineBox(QComboBox *Box, std::shared_ptr<SerialPortMap> Map, QList<QPair<QString, QString>> Leading = {});

    // Fills the list and selects Conn ("COM<n>" or a leading entry's data);
    // an unknown "COM<n>" gets an entry of its own.
    void SetConn(const QString &Conn);
    QString Conn() const;

signals:
    // A device got a COM number; other boxes on the same map refill.
    void Assigned();

private:
    void Fill();
    void Activated(int Index);

    QComboBox *Box;
    std::shared_ptr<SerialPortMap> Map;
    QList<QPair<QString, QString>> Leading;
    QString Current;
};
