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

#include <atomic>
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
    // On `desk`'s database when given, else on the fixture's.
    std::unique_ptr<TKivarTerminal> MakeTerminal(TTerminalDatabase *desk = nullptr);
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
    // When set, the terminal on a fresh serial line polls only once the host
    // has said that it waits for the terminal's poll, instead of from the
    // line's first moment. The host purges its input before it listens, so
    // a poll that came earlier is lost, and the terminal then listens out
    // its answer window (about 100 ms) before it polls again. A test of
    // hundreds of whole exchanges saves that at each; no wait of either
    // side changes, and a poll that still comes too early costs the window
    // as before.
    bool pollWhenHostWaits = false;
    std::atomic<bool> hostWaits{false};
};

}  // namespace kivartest
