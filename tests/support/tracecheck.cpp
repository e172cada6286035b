/*
 * Reads the whole trace at once and checks it with non-fatal expectations, so every missing or
 * leaked form is reported in one run; only a file that won't open stops the check.
 */
#include "tests/support/tracecheck.h"

#include <QFile>

#include <gtest/gtest.h>

namespace testsupport {

void ExpectVehicleHiddenInTrace(const QString &traceFile, const QByteArray &cardHex, const QByteArray &vehicleText,
                                const QByteArray &vehicleHex)
{
    QFile file(traceFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << traceFile.toStdString();
    const QByteArray trace = file.readAll();
    EXPECT_TRUE(trace.contains(cardHex)) << trace.constData();
    EXPECT_FALSE(trace.contains(vehicleText)) << trace.constData();
    EXPECT_FALSE(trace.contains(vehicleHex)) << trace.constData();
    // This is the packed form, with the spaces of the spaced form removed.
    EXPECT_FALSE(trace.contains(QByteArray(vehicleHex).replace(" ", ""))) << trace.constData();
    EXPECT_TRUE(trace.contains("\xE0\xE2\xF2\xEE: ******"));  // "авто: " in the trace's code page
}

}  // namespace testsupport
