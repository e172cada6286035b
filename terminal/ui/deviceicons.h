#pragma once

#include <QList>
#include <QPixmap>

// The images of the device indicators, painted here so that they scale to any
// bar: 0 terminal, 1 modem, 2 card reader, then the overlays for the states
// busy, warning and error, which keep the lower right corner of an icon.
QList<QPixmap> DeviceIcons(int Size = 32);
