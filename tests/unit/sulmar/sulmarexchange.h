#pragma once

// Exchanges of the Modbus terminal family end to end: a real embedded
// database made from the schema in a temporary folder, the simulated bus on
// a pseudo-terminal (or behind the simulated modem), and the main thread's
// event loop turning while the worker runs TTerminal::Sync.

#include "platform/db/database.h"
#include "platform/xml/xmltree.h"
#include "terminal/channel.h"
#include "terminal/sulmar/sulmarterminal.h"
#include "terminal/exchangestore.h"
#include "tests/sim/pty/ptyline.h"
#include "tests/sim/sulmar/sulmarsim.h"
#include "tests/support/exchangerun.h"
#include "tests/support/qtprint.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace sulmartest {

using testsupport::EventLog;

class SulmarExchangeTest : public ::testing::Test {
protected:
    static constexpr int kTerminalId = 5;
    static constexpr int kAddress = 5;
    static constexpr int kPortNo = 7;

    void SetUp() override;
    void TearDown() override;

    void Exec(const QString &sql, const QVariantHash &params = {});
    QVariant Scalar(const QString &sql, const QVariantHash &params = {});
    // "TerminalTransNo" of a terminal's stored card transactions, in order.
    QList<qint64> StoredNumbers(int terminalId = kTerminalId);

    // A terminal from its row and a devices.xml element, with the exchange's
    // waits shortened.
    // On `desk`'s database when given, else on the fixture's.
    std::unique_ptr<TSulmarTerminal> MakeTerminal(int terminalId = kTerminalId, TComPortChannel *link = nullptr,
                                                  const QString &elementXml = QStringLiteral("<terminal/>"),
                                                  TTerminalDatabase *desk = nullptr);
    // Runs Sync in a worker while this (main) thread handles its messages;
    // `tick` is called in the main thread meanwhile.
    QString RunSync(TTerminal &terminal, bool writeLists = false, const std::function<void()> &tick = {});
    // A new line for the bus (the old one is dropped), mapped to the port.
    void NewLine();

    // Appends a stored transaction of the seeded card to the device.
    sim::SulmarTrans &AddDeviceTrans(sim::SulmarTerminalModel &t, int32_t hundredths = 1000);

    QTemporaryDir dir;
    std::unique_ptr<db::Database> database;
    std::unique_ptr<TTerminalDatabase> terminalDb;
    sim::SulmarBus bus;
    sim::SulmarTerminalModel *device = nullptr;  // the terminal at kAddress
    std::unique_ptr<sim::PtyLine> line;
    std::unique_ptr<TComPortChannel> channel;
    std::vector<std::unique_ptr<XmlDocument>> xml;
    EventLog log;
};

}  // namespace sulmartest
