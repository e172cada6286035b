#pragma once

// An exchange run end to end: a real embedded database made from the
// schema in a temporary folder, the small test family on a serial line or
// behind the simulated modem over a pseudo-terminal, and the main thread's
// event loop turning while the worker runs.

#include "platform/db/database.h"
#include "platform/xml/xmltree.h"
#include "terminal/terminal.h"
#include "terminal/exchangestore.h"
#include "tests/sim/pty/ptyline.h"
#include "tests/support/exchangerun.h"
#include "tests/support/qtprint.h"
#include "tests/support/testterminal.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace testterm {

using testsupport::EventLog;

class ExchangeTest : public ::testing::Test {
protected:
    static constexpr int kTerminalId = 5;
    static constexpr int kPortNo = 7;

    void SetUp() override;
    void TearDown() override;

    // SQL against the test database, each in its own committed transaction.
    void Exec(const QString &sql, const QVariantHash &params = {});
    QVariant Scalar(const QString &sql, const QVariantHash &params = {});
    // "TerminalTransNo" of the test terminal's stored card transactions.
    QList<int> StoredNumbers();

    // The terminal from its row and a devices.xml element.
    std::unique_ptr<TTestTerminal> MakeTerminal(const QString &elementXml = QStringLiteral("<terminal/>"));
    // Runs Sync in a worker thread while this (main) thread handles the
    // messages; returns the text of an exception that escaped Sync.
    QString RunSync(TTerminal &terminal, bool writeLists = false);

    static TTrans Trans(uint32_t no, double volume = 10) { return testterm::Trans(no, volume); }

    // What the pseudo-terminal serves and the link the terminal uses: the
    // test device on a serial line unless a fixture puts a modem between.
    virtual sim::Device &LineDevice();
    virtual std::unique_ptr<TComPortChannel> MakeChannel();

    QTemporaryDir dir;
    std::unique_ptr<db::Database> database;
    std::unique_ptr<TTerminalDatabase> terminalDb;
    TestDevice device;
    std::unique_ptr<sim::PtyLine> line;
    std::unique_ptr<TComPortChannel> channel;
    std::unique_ptr<XmlDocument> xml;
    EventLog log;
};

}  // namespace testterm
