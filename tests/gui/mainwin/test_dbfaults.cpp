// A failure of the database at any call of the operator's main paths: the
// walk (the start; each page opened, scrolled to its end, sorted and
// filtered; the card window; a vehicle saved and deleted; a terminal's
// synchronisation storing its transactions; a card import; a report to its
// preview) runs once to count its calls into the client
// library, then once with each chosen call failing as a lost connection, or
// as a call the operator cancelled. Every run ends without a failure getting
// out into Qt, every box speaks Russian, and the database stays sound: each
// imported card once, the tanks' book and the journal's day totals equal to
// the journals, and gfix finds nothing to mend.
//
// The suite runs an even sample of the calls; FUELCARDS_DBFAULT_RUNS asks
// for more, 0 for every call (scripts/db-faults).

#include "core/globals.h"
#include "dictionaries/UfmTblAutoEdit.h"
#include "dictionaries/UfmTblView.h"
#include "pages/pageregistry.h"
#include "platform/db/callfaults.h"
#include "platform/db/query.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/grid.h"
#include "platform/grid/dbeditors.h"
#include "shell/JvLoginForm.h"
#include "shell/UfmCardInfo.h"
#include "terminal/channel.h"
#include "terminal/syncrun.h"
#include "tests/gui/mainwin/faultwalk.h"
#include "tests/support/daytotals.h"
#include "tests/support/journal.h"
#include "tests/support/tankbook.h"
#include "tests/sim/pty/ptyline.h"
#include "tests/support/testdatabase.h"
#include "tests/support/testterminal.h"
#include "tests/support/typing.h"
#include "tests/support/waitfor.h"
#include "tests/support/workbookparts.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using db::callfaults::Kind;

constexpr int kImportedCards = 3;
constexpr int kJournalRows = 300;
// The seeded "Терминал 1" (serial 1001), whose journal the synchronisation
// reads: fills numbered 1 to kSyncedTrans.
constexpr int kSyncTerminal = 11;
constexpr int kSyncedTrans = 5;
constexpr int kSyncPort = 61;

QString ImportedCardNo(int i) { return QStringLiteral("DBF%1").arg(i, 4, 10, QLatin1Char('0')); }

class DbFaults : public FaultWalkTest {
protected:
    void SetUp() override
    {
        MainWinTest::SetUp();
        // The program's own pages, as its start registers them.
        RegisterDataPages();
        {
            db::Database database;
            database.attach(testdb::Location(data_ + "db.fdb"));
            // A journal longer than one screen, so that the pages fetch as
            // they scroll.
            db::Transaction tr(database);
            testsupport::seedJournalDictionaries(tr);
            testsupport::seedJournal(tr, kJournalRows);
            // The card the terminal's fills are paid with.
            db::Query card(tr, QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled")
                                                 values (1010, '0A0B0C0D', 'Водитель терминала', 51, 1))"));
            card.exec();
            tr.commit();
            // Past the keys the dictionaries were seeded with.
            ScalarSql(database, QStringLiteral("select gen_id(GEN_Id, 1000) from rdb$database"));
        }
        // The start brings the database up to the program's version once;
        // every run starts from what it left.
        window_ = std::make_unique<TfmMain>();
        ASSERT_FALSE(window_->StartStopped());
        EndWindow();
        template_ = data_ + "template.fdb";
        ASSERT_TRUE(QFile::copy(data_ + "db.fdb", template_));
        QList<QStringList> rows;
        for (int i = 0; i < kImportedCards; ++i) rows << QStringList{ImportedCardNo(i), QStringLiteral("Владелец")};
        workbook_ = data_ + "cards.xlsx";
        testsupport::writeOneSheetXlsx(workbook_, testsupport::textSheetXml(rows, 7, 2));
        QList<int> fills;
        for (int no = 1; no <= kSyncedTrans; ++no) fills << no;
        device_.SetJournal(fills);
        line_ = std::make_unique<sim::PtyLine>(device_);
        sim::mapComPort(kSyncPort, line_->slavePath());
        channel_ = std::make_unique<TComPortChannel>(kSyncPort);
    }

    WalkResult Walk()
    {
        WalkResult result;
        dialogs_.messages.clear();
        QFile::remove(data_ + "db.fdb");
        EXPECT_TRUE(QFile::copy(template_, data_ + "db.fdb"));
        Do(result, "start", [&] {
            window_ = std::make_unique<TfmMain>();
            if (window_->StartStopped() || !ShowMainForm) return;
            window_->show();
        });
        if (window_ && !window_->StartStopped() && ShowMainForm) {
            QAction *pages[] = {window_->acPageCards, window_->acPageTransactions, window_->acPageIncome,
                                window_->acPageSale, window_->acPageTank};
            for (QAction *page : pages) {
                Do(result, "page", [&] { page->trigger(); });
                Do(result, "scroll", [&] {
                    for (int i = 0; i < 20; ++i)
                        if (grid::Grid *g = ShownGrid()) QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
                });
                Do(result, "sort", [&] {
                    if (grid::Grid *g = ShownGrid()) emit g->titleClicked(1);
                });
                Do(result, "filter", [&] {
                    dialogs_.handlers.push_back([](QDialog &d) { ClickIn(d, "btnApply"); });
                    window_->acFilter->trigger();
                });
            }
            Do(result, "card window", [&] {
                window_->acPageCards->trigger();
                if (grid::Grid *g = ShownGrid()) emit g->rowDoubleClicked(0);
                if (fmCardInfo) fmCardInfo->close();
            });
            Do(result, "vehicle", [&] {
                dialogs_.handlers.push_back([&](QDialog &d) {
                    auto *view = dynamic_cast<TfmTblView *>(&d);
                    if (!view) return d.reject();
                    view->acAdd()->trigger();
                    dialogs_.answers = {QMessageBox::Yes};
                    view->acDel()->trigger();
                    d.reject();
                });
                dialogs_.handlers.push_back([](QDialog &d) {
                    auto *edit = dynamic_cast<TfmTblAutoEdit *>(&d);
                    if (!edit) return d.reject();
                    TypeAsOperator(edit->eNumber, QStringLiteral("ВА 0001"));
                    ClickIn(d, "btnOk");
                });
                window_->acViewAuto->trigger();
            });
            Do(result, "synchronisation", [&] {
                std::unique_ptr<testterm::TTestTerminal> terminal;
                try {
                    terminal = std::make_unique<testterm::TTestTerminal>(kSyncTerminal, nullptr, channel_.get(),
                                                                         &window_->Devices.Database);
                } catch (const std::exception &e) {
                    // As the device set-up takes it: the terminal is not
                    // connected, and its warning names why.
                    result.warnings << QString::fromUtf8(e.what());
                    return;
                }
                SyncRun run;
                run.start({terminal.get()}, {true}, false);
                EXPECT_TRUE(testsupport::WaitFor([&] { return run.state() == SyncRun::Over; }, 120000));
            });
            Do(result, "import", [&] {
                dialogs_.handlers.push_back([&](QDialog &d) {
                    if (auto *name = d.findChild<QLineEdit *>(QStringLiteral("eFileName"))) name->setText(workbook_);
                    if (auto *b = d.findChild<QPushButton *>(QStringLiteral("btnImport"))) b->click();
                    d.reject();
                });
                window_->acImport->trigger();
            });
            Do(result, "report", [&] {
                dialogs_.handlers.push_back([](QDialog &d) {
                    ClickIn(d, "btnApply");
                    d.reject();
                });
                dialogs_.handlers.push_back([](QDialog &preview) { preview.accept(); });
                window_->miReportSum->trigger();
            });
        }
        Do(result, "end", [&] {
            if (window_ && window_->isVisible()) window_->close();
            EndWindow();
        });
        TakeMessages(result);
        return result;
    }

    // A clean look at what the walk left in the database.
    void CheckDatabase(const std::string &run)
    {
        SCOPED_TRACE(run);
        db::Database database;
        database.attach(testdb::Location(data_ + "db.fdb"));
        for (int i = 0; i < kImportedCards; ++i)
            EXPECT_LE(ScalarSql(database, QStringLiteral(R"(select count(*) from "Card" where "CardNo" = :no)"),
                                {{"no", ImportedCardNo(i)}})
                          .toInt(),
                      1);
        EXPECT_LE(
            ScalarSql(database, QStringLiteral(R"(select count(*) from "Auto" where "Number" = 'ВА 0001')")).toInt(),
            1);
        // The seeded journal whole; each of the terminal's fills at most
        // once.
        EXPECT_EQ(ScalarSql(database, QStringLiteral(R"(select count(*) from "CardTransaction"
                                                        where "TerminalTransNo" is null)"))
                      .toInt(),
                  kJournalRows);
        EXPECT_EQ(ScalarSql(database, QStringLiteral(R"(select count(*) from "CardTransaction"
                                                        where "TerminalTransNo" is not null)"))
                      .toInt(),
                  ScalarSql(database, QStringLiteral(R"(select count(distinct "TerminalTransNo") from "CardTransaction"
                                                        where "TerminalId" = :id)"),
                            {{"id", kSyncTerminal}})
                      .toInt());
        EXPECT_EQ(tankbook::Differences(database), QStringList());
        EXPECT_EQ(daytotals::Differences(database), QStringList());
        database.detach();
        ExpectSoundFile();
    }

    void RunWithFaults(Kind kind)
    {
        db::callfaults::arm(0, kind);
        const WalkResult clean = Walk();
        const qint64 calls = db::callfaults::counted();
        db::callfaults::disarm();
        ASSERT_TRUE(clean.escaped.isEmpty()) << clean.escaped.join(u'\n').toStdString();
        ASSERT_TRUE(clean.errors.isEmpty()) << clean.errors.join(u'\n').toStdString();
        ASSERT_GT(calls, 100);
        {
            // The clean walk stored the terminal's fills.
            db::Database database;
            database.attach(testdb::Location(data_ + "db.fdb"));
            EXPECT_EQ(ScalarSql(database, QStringLiteral(R"(select list("TerminalTransNo", ',') from
                                                            (select "TerminalTransNo" from "CardTransaction"
                                                             where "TerminalTransNo" is not null
                                                             order by "TerminalTransNo"))"))
                          .toString(),
                      QStringLiteral("1,2,3,4,5"));
        }
        const std::vector<qint64> failing = CallsToFail(calls, 150);
        const qint64 runs = qint64(failing.size());
        int struck = 0;
        for (const qint64 at : failing) {
            const std::string trace = "fault at call " + std::to_string(at) + " of " + std::to_string(calls);
            SCOPED_TRACE(trace);
            db::callfaults::arm(at, kind);
            const WalkResult walk = Walk();
            struck += db::callfaults::struck() ? 1 : 0;
            db::callfaults::disarm();
            EXPECT_TRUE(walk.escaped.isEmpty()) << walk.escaped.join(u'\n').toStdString();
            EXPECT_TRUE(walk.notRussian.isEmpty()) << walk.notRussian.join(QStringLiteral("\n----\n")).toStdString();
            CheckDatabase(trace);
            if (HasFailure()) break;
        }
        EXPECT_EQ(struck, runs);
    }

    void TearDown() override
    {
        FaultWalkTest::TearDown();
        PageClasses().clear();
    }

    QString template_;
    QString workbook_;
    testterm::TestDevice device_{QStringLiteral("1001")};
    std::unique_ptr<sim::PtyLine> line_;
    std::unique_ptr<TComPortChannel> channel_;
};

TEST_F(DbFaults, ALostConnectionAtAnyCall) { RunWithFaults(Kind::LostConnection); }

TEST_F(DbFaults, ACancelledCallAtAnyCall) { RunWithFaults(Kind::Cancelled); }

}  // namespace
