/*
 * Keeps a combo box of serial lines in step with a shared SerialPortMap. Fill rebuilds the list
 * from the leading entries, the mapped port numbers plus the current one, and then the present
 * devices that have no number yet. Current holds the chosen "COM<n>" between fills. Activating a
 * device entry asks the map for a number, refills the list and emits Assigned.
 */
#include "settings/seriallinebox.h"

#include "platform/serial/serialportmap.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QRegularExpression>

namespace {

constexpr int DeviceRole = Qt::UserRole + 1;  // a device to give a COM number

int PortNo(const QString &Conn)
{
    // Only whole strings such as "COM12" match; anything else, including a leading entry's data,
    // gives 0.
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"));
    const QRegularExpressionMatch m = com.match(Conn);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

}  // namespace

TSerialLineBox::TSerialLineBox(QComboBox *ABox, std::shared_ptr<SerialPortMap> AMap,
                               QList<QPair<QString, QString>> ALeading)
    : QObject(ABox), Box(ABox), Map(std::move(AMap)), Leading(std::move(ALeading))
{
    connect(Box, &QComboBox::activated, this, &TSerialLineBox::Activated);
    // A stable device name is long: the box keeps its width, its list shows
    // the names in full.
    Box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Box->setMinimumContentsLength(24);
    connect(Box, &QComboBox::currentIndexChanged, Box, [this] { Box->setToolTip(Box->currentText()); });
}

void TSerialLineBox::SetConn(const QString &Conn)
{
    Current = Conn;
    Fill();
}

// With no entry selected, the value last set or picked comes back unchanged, so a connection the
// list cannot show is not lost.
QString TSerialLineBox::Conn() const { return Box->currentIndex() >= 0 ? Box->currentData().toString() : Current; }

void TSerialLineBox::Fill()
{
    // Blocked so that clearing and refilling emit no index change; the tooltip is set at the end
    // instead.
    QSignalBlocker block(Box);
    Box->clear();
    for (const auto &[text, data] : Leading) Box->addItem(text, data);
    QList<int> ports = Map->knownPorts();
    // A current "COM9" that the map does not know is added and sorted in, so that findData below
    // can select it.
    if (const int current = PortNo(Current); current > 0 && !ports.contains(current)) {
        ports << current;
        std::sort(ports.begin(), ports.end());
    }
    for (int n : ports)
        Box->addItem(QStringLiteral("COM%1: %2").arg(n).arg(Map->device(n)), QStringLiteral("COM%1").arg(n));
    bool separated = false;
    for (const QString &device : SerialPortMap::presentDevices()) {
        if (Map->portOf(device)) continue;
        if (!separated) {
            Box->insertSeparator(Box->count());
            separated = true;
        }
        // Device entries carry no user data, so findData never selects one; Activated tells them
        // apart by DeviceRole.
        Box->addItem(QStringLiteral("%1 (назначить COM-порт)").arg(device));
        Box->setItemData(Box->count() - 1, device, DeviceRole);
    }
    Box->setCurrentIndex(Box->findData(Current));
    Box->setToolTip(Box->currentText());
    Box->view()->setMinimumWidth(Box->view()->sizeHintForColumn(0) + 2 * Box->view()->frameWidth() + 8);
}

void TSerialLineBox::Activated(int Index)
{
    const QString device = Box->itemData(Index, DeviceRole).toString();
    if (device.isEmpty()) {
        Current = Box->itemData(Index).toString();
        return;
    }
    // Current takes the new number before Fill, so the refilled list selects it.
    Current = QStringLiteral("COM%1").arg(Map->assign(device));
    Fill();
    emit Assigned();
}
