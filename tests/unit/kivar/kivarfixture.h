#pragma once

// A Kivar terminal end to end: a real embedded database made from the
// schema in a temporary folder, the simulated terminal on a pseudo-terminal,
// directly or behind the simulated modem, and the main thread's event loop
// turning while the exchange runs in a worker thread.

#include "platform/db/database.h"
#include "platform/xml/xmltree.h"
#include "terminal/channel.h"
#include "terminal/kivar/kivarterminal.h"
#include "terminal/exchangestore.h"
#include "tests/sim/kivar/kivarsim.h"
#include "tests/sim/modem/modem.h"
#include "tests/sim/pty/ptyline.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace kivartest {

struct Kind {
    int pid = 20212;     // "Terminal"."Pid": chooses the version
    bool modem = false;  // reached through the simulated modem
};
inline void PrintTo(const Kind &k, std::ostream *os) { *os << "pid " << k.pid << (k.modem ? " by modem" : " serial"); }

class KivarExchange : public ::testing::Test {
protected:
    static constexpr int kTerminalId = 5;
    static constexpr int kNetAdr = 3;
    static constexpr int kPortNo = 9;
    static inline const QString kTel = QStringLiteral("5551234");
    static inline const QString kCardNo = QStringLiteral("00000A0B0C0D");

    void SetUp() override;
    void TearDown() override;

    // Database, simulator, line and link for one kind of terminal.
    void Start(const Kind &kind);
    // A fresh line to the same simulator (after a cut).
    void Reconnect();
    std::unique_ptr<TKivarTerminal> MakeTerminal();
    // Runs Sync in a worker thread while this thread handles the messages.
    void RunSync(TKivarTerminal &terminal, bool writeLists);
    // One whole exchange with a fresh terminal object; its error texts.
    QStringList Sync(bool writeLists = true);

    void Exec(const QString &sql, const QVariantHash &params = {});
    QVariant Scalar(const QString &sql, const QVariantHash &params = {});
    QList<int> StoredNumbers();

    // A transaction of the fixture's station.
    static TTrans Trans(int no, double volume = 10);

    Kind kind;
    QTemporaryDir dir;
    std::unique_ptr<db::Database> database;
    std::unique_ptr<TTerminalDatabase> terminalDb;
    std::unique_ptr<sim::KivarSim> sim;
    sim::Modem modem;
    std::unique_ptr<sim::PtyLine> line;
    std::unique_ptr<TComPortChannel> channel;
    std::unique_ptr<XmlDocument> xml;
    TTerminalEvents events;
    QStringList errors;
    QStringList infos;
};

}  // namespace kivartest
