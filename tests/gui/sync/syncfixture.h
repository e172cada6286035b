#pragma once

// The synchronisation window against terminals that really exchange: an
// embedded database made from the program's schema in a temporary folder,
// four terminals of the tests' small family, each on its own pseudo-terminal,
// and the main window's part of the window's links recorded.

#include "core/mainservices.h"
#include "core/user.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "terminal/ui/UfmTermSync.h"
#include "terminal/channel.h"
#include "terminal/exchangestore.h"
#include "tests/sim/pty/ptyline.h"
#include "tests/support/qtprint.h"
#include "tests/support/testterminal.h"
#include "tests/support/waitfor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;
class QTreeWidget;

namespace synctest {

using testterm::TestDevice;
using testterm::TTestTerminal;

// The main window's services as far as the synchronisation window reaches
// them: its links, over the test's database.
class SyncServices : public TMainServices {
public:
    SyncServices(db::Database &database, const QString &folder)
        : database_(database), select_(database), update_(database), folder_(folder)
    {}
    db::Database &Database() override { return database_; }
    db::Transaction &trSelect() override { return select_; }
    db::Transaction &trUpdate() override { return update_; }
    QString PerspectiveFile(const QString &fileName) const override { return folder_ + u'/' + fileName; }
    QString DesktopPath() const override { return folder_ + QStringLiteral("/desktop.ini"); }

private:
    db::Database &database_;
    db::Transaction select_;
    db::Transaction update_;
    QString folder_;
};

class SyncTest : public ::testing::Test {
public:
    static QTreeWidget *TermList();

protected:
    // The device set-up's order: "ТРК 1" (station "АЗС Южная"), "ТРК 2"
    // ("азс Северная"), "ТРК 3" ("АЗС Южная"), and "ТРК 4" ("азс
    // Северная"), which is not active.
    void SetUp() override;
    void TearDown() override;

    // The logged-in user with these rights (bit n = right n).
    static void LogIn(int rights);

    static bool WaitFor(const std::function<bool()> &cond, int ms = 120000) { return testsupport::WaitFor(cond, ms); }
    // Until the window's run is over (or the window is gone).
    static bool WaitRunOver();

    static QCheckBox *Check(const char *name);
    static QPushButton *Button(const char *name);
    // The terminal rows of the selection page by caption.
    static bool Ticked(const QString &name);
    static void Tick(const QString &name, bool on);
    // Manual window: tick these, press "Выполнить".
    static void StartManual(const QStringList &names);

    // Saves a picture of the window into the build's artefacts folder.
    static void SaveArtefact(const QString &name);

    static QStringList LogTexts();
    // The log's terminal headings in order.
    static QStringList Headings();

    QVariant Scalar(const QString &sql, const QVariantHash &params = {});
    void Exec(const QString &sql);
    // "TerminalId" of the terminal "ТРК <n>".
    static int TerminalId(int n) { return 10 + n; }
    // "TerminalTransNo" stored for "ТРК <n>", in order.
    QList<int> Stored(int n);
    // The device of "ТРК <n>".
    TestDevice &Device(int n) { return *devices[n - 1]; }
    // A column of the row of "ТРК <n>".
    QVariant TerminalColumn(int n, const QString &column);

    QTemporaryDir dir;
    std::unique_ptr<db::Database> database;
    std::unique_ptr<TTerminalDatabase> terminalDb;
    std::vector<std::unique_ptr<TestDevice>> devices;
    std::vector<std::unique_ptr<sim::PtyLine>> lines;
    std::vector<std::unique_ptr<TComPortChannel>> channels;
    std::vector<std::unique_ptr<TTestTerminal>> terminals;
    std::unique_ptr<SyncServices> services;

    // What the window did to the main window.
    // The timer switched "off" / "on", and "gone" when the window went.
    QStringList hostCalls;
    // What one window's life does to the main window's timer.
    const QStringList kWholeLife{QStringLiteral("off"), QStringLiteral("on"), QStringLiteral("gone")};
    int refreshed = 0;
};

}  // namespace synctest
