#pragma once

// A line's trace file after an exchange that read one transaction with a
// vehicle: the record is traced (its card number's bytes are there), its
// vehicle in no form (as text, as spaced or packed hexadecimal bytes), and
// the vehicle line shows the mask.

#include <QByteArray>
#include <QString>

namespace testsupport {

void ExpectVehicleHiddenInTrace(const QString &traceFile, const QByteArray &cardHex, const QByteArray &vehicleText,
                                const QByteArray &vehicleHex);

}  // namespace testsupport
