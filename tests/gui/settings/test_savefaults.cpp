// Every save of the settings window with one database call failing, as a
// lost connection or as a call the operator cancelled: each record dialog's
// add and change, each table's delete, the clean-up, the tank calibration
// editor and the window's own sections. The operator answers the failure's
// box, then presses OK of the dialog again, or «Отмена» of the dialog and OK
// of the window, or «Отмена» of both. Afterwards the rows the save touched
// (and the settings files) are what they were before it or what a save
// without a failure makes of them, whole; every box speaks Russian; a box
// after the window's commit says the settings were stored; gfix finds
// nothing to mend.
//
// The walk over every save runs an even sample of its calls;
// FUELCARDS_DBFAULT_RUNS asks for more, 0 for every call. The calibration
// editor's save runs at every call.

#include "platform/db/callfaults.h"
#include "platform/db/query.h"
#include "settings/UfmTankCalibration.h"
#include "settings/UfmTblAzsEdit.h"
#include "settings/UfmTblFuelEdit.h"
#include "settings/UfmTblPortEdit.h"
#include "settings/UfmTblPumpEdit.h"
#include "settings/UfmTblTankEdit.h"
#include "settings/UfmTblTermEdit.h"
#include "settings/UfmTblUserEdit.h"
#include "settings/UfrTable.h"
#include "settings/guttereditor.h"
#include "platform/grid/dbeditors.h"
#include "tests/gui/mainwin/faultwalk.h"
#include "tests/gui/settings/settingsfixture.h"
#include "tests/support/testdatabase.h"
#include "ui_UfmConfig.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTreeWidgetItem>

namespace {

using db::callfaults::Kind;

const QString kStation = QStringLiteral("Северная");

// How the operator goes on after a failure's box.
enum class Answer {
    Again,       // OK of the dialog again, then OK of the window (again)
    DropDialog,  // «Отмена» of the dialog (no second delete), then OK of the window (again)
    DropAll,     // «Отмена» of the dialog, then «Отмена» of the window
};

const char *AnswerName(Answer a)
{
    switch (a) {
    case Answer::Again: return "OK again";
    case Answer::DropDialog: return "dialog cancelled, window OK";
    case Answer::DropAll: return "both cancelled";
    }
    return "";
}

// One save of the window: what the operator does up to it. Exactly one of
// open (with fill), button and change is given.
struct SaveCase {
    const char *name;
    int section;
    bool atStation;
    // Opens the dialog whose OK is the save; fill is what is typed into it.
    std::function<void(TfmConfig &)> open;
    std::function<void(QDialog &)> fill;
    // A button of the window that saves once its question is answered Yes.
    std::function<QPushButton *(TfmConfig &)> button;
    // A change of the window's own settings, which only its OK stores.
    std::function<void(SettingsTest &, TfmConfig &)> change;
};

// What one run left.
struct Outcome {
    QStringList state;
    QStringList escaped, notRussian, unhandled;
    QStringList errors;     // every error box
    QStringList followUps;  // error and warning boxes after the window's end
    bool failedInSave = false;
    bool failedAtOk = false;
    qint64 saveCalls = 0;    // calls of the save itself
    qint64 windowCalls = 0;  // up to the window's end (its commit or rollback)
    qint64 calls = 0;        // up to the end of what follows the window's OK
};

class SettingsSaveFaults : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        AddStation(1, kStation);
        Exec(R"(update "Azs" set "Owner" = 'Петров' where "AzsId" = 1)");
        AddStation(2, QStringLiteral("Пустая"));
        Exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName", "Price") values (20, 1, 'ДТ', 50))");
        Exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName", "Price") values (24, 3, 'АИ-92', 0))");
        AddTerminal(10, 1, QStringLiteral("Т-1"), QStringLiteral("10000"), 1, QStringLiteral("1001"), 1);
        AddTerminal(11, 1, QStringLiteral("Т-2"), QStringLiteral("10000"), 0, QStringLiteral("1002"), 2);
        Exec(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight",
                "TotalVolume", "MinLevel") values (5, 1, 1, 10, 20, 50, 5000, 0))");
        Exec(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight",
                "TotalVolume", "MinLevel") values (6, 2, 1, null, 20, 30, 3000, 0))");
        Exec(R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId") values (7, 10, 1, 1, 5))");
        Exec(
            R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId") values (8, 10, 1, 2, null))");
        // No active user: the program starts without a login.
        Exec(R"(insert into "User" ("UserId", "Active", "Name", "Permissions") values (3, 0, 'Иван', 1))");
        Exec(R"(insert into "User" ("UserId", "Active", "Name", "Permissions") values (9, 0, 'Пётр', 1))");
        for (int level = 0; level <= 50; level += 10)
            Exec(R"(insert into "TankCalibration" ("TankId", "Level", "Volume") values (5, :l, :v))",
                 {{"l", level}, {"v", level * 90}});
        Exec(
            R"(insert into "TankState" ("TankStateId", "TankId", "Date", "Kind") values (40, 5, '2020-01-01', 'book'))");
        Exec(
            R"(insert into "TankState" ("TankStateId", "TankId", "Date", "Kind") values (41, 5, '2020-02-01', 'book'))");
        Exec(R"(select gen_id(GEN_Id, 1000) from rdb$database)");
        WriteData("devices.xml",
                  R"(<devices><terminals><items><item id="10" conn="COM3"/></items></terminals></devices>)");
        // The start brings the database up to the program's version, and a
        // plain OK writes the files as the program writes them: every run
        // starts from what they left.
        Start();
        RunSettings([](TfmConfig &w) { Button(w, "btnOk")->click(); });
        EndWindow();
        ASSERT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
        for (const QString &name : kFiles + QStringList{QStringLiteral("db.fdb")}) {
            QFile::remove(data_ + name + ".start");
            ASSERT_TRUE(QFile::copy(data_ + name, data_ + name + ".start")) << name.toStdString();
        }
        before_ = State();
    }

    void TearDown() override
    {
        db::callfaults::disarm();
        SettingsTest::TearDown();
    }

    void EndWindow()
    {
        if (!window_) return;
        WaitNoSyncWindow();
        window_.reset();
    }

    void PutBackStart()
    {
        for (const QString &name : kFiles + QStringList{QStringLiteral("db.fdb")}) {
            QFile::remove(data_ + name);
            ASSERT_TRUE(QFile::copy(data_ + name + ".start", data_ + name)) << name.toStdString();
        }
    }

    // The rows the saves touch, without the keys a new row draws from the
    // generator, and the settings files; a new terminal's entry is named
    // by "new" for its drawn key.
    QStringList State()
    {
        QStringList state;
        db::Database database;
        database.attach(testdb::Location(data_ + "db.fdb"));
        db::Transaction tr(database);
        const char *reads[] = {
            R"(select "Name", "Owner" from "Azs")",
            R"(select "FuelNo", "FuelName", "Price" from "Fuel")",
            R"(select "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags", "LastTransNo" from "Terminal")",
            R"(select "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel" from "Tank")",
            R"(select "TerminalId", "PumpNo", "NozzleNo", "TankId" from "Pump")",
            R"(select "Active", "Name", "Permissions", "Psw" is not null from "User")",
            R"(select "TankId", "Level", "Volume" from "TankCalibration")",
            R"(select "TankStateId", "TankId", "Date", "Kind" from "TankState")",
        };
        for (const char *sql : reads) {
            QStringList rows;
            for (const db::Record &r : db::selectAll(tr, QString::fromUtf8(sql))) {
                QStringList values;
                for (int i = 0; i < r.count(); ++i) values << r.value(i).toString();
                rows << values.join(u'|');
            }
            rows.sort();
            const QString table = QString::fromUtf8(sql).section(QStringLiteral(" from "), 1);
            for (const QString &row : rows) state << table + u' ' + row;
        }
        tr.commit();
        database.detach();
        static const QRegularExpression drawn(QStringLiteral(R"(id="\d{4,}")"));
        for (const QString &name : kFiles) {
            QFile f(data_ + name);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
            state << name + u' ' + QString::fromLatin1(f.readAll()).replace(drawn, QStringLiteral(R"(id="new")"));
        }
        return state;
    }

    static QStringList StationNodes(TfmConfig &w)
    {
        QStringList names;
        if (const QTreeWidgetItem *stations = w.FindNodeByState(3))
            for (int i = 0; i < stations->childCount(); ++i) names << stations->child(i)->text(0);
        return names;
    }

    static QStringList StationRows(TfmConfig &w)
    {
        QStringList names;
        for (int r = 0; r < w.dsAzs.rowCount(); ++r) names << w.dsAzs.row(r).asString(QStringLiteral("Name"));
        return names;
    }

    static int ErrorCount(const ScriptedDialogs &d)
    {
        return int(std::count_if(d.messages.begin(), d.messages.end(),
                                 [](const auto &m) { return m.kind == DialogService::Kind::Error; }));
    }

    // One run of a save from the start's files and database, the at-th call
    // failing as kind (0: none).
    Outcome Run(const SaveCase &c, Answer answer, qint64 at, Kind kind)
    {
        Outcome o;
        PutBackStart();
        dialogs_.messages.clear();
        dialogs_.answers.clear();
        dialogs_.handlers.clear();
        dialogs_.unhandledDialogs.clear();
        size_t closedAt = 0;
        const auto yes = [this] { dialogs_.answers = {QMessageBox::Yes}; };
        try {
            Start();
            RunSettings([&](TfmConfig &w) {
                Section(w, c.section, c.atStation ? kStation : QString());
                if (c.change) c.change(*this, w);
                int errors = ErrorCount(dialogs_);
                if (c.open) {
                    Next([&](QDialog &d) {
                        c.fill(d);
                        db::callfaults::arm(at, kind);
                        Button(d, "btnOk")->click();
                        o.saveCalls = db::callfaults::counted();
                        if (!d.isVisible()) return;
                        o.failedInSave = true;
                        if (answer == Answer::Again) Button(d, "btnOk")->click();
                        if (d.isVisible()) Button(d, "btnCancel")->click();
                    });
                    c.open(w);
                } else if (c.button) {
                    yes();
                    db::callfaults::arm(at, kind);
                    c.button(w)->click();
                    o.saveCalls = db::callfaults::counted();
                    if (ErrorCount(dialogs_) > errors) {
                        o.failedInSave = true;
                        if (answer == Answer::Again) {
                            yes();
                            c.button(w)->click();
                        }
                    }
                } else {
                    db::callfaults::arm(at, kind);
                }
                dialogs_.answers.clear();
                // The stations' nodes follow the rows, a save taken back too.
                if (const QStringList nodes = StationNodes(w), rows = StationRows(w); nodes != rows)
                    o.escaped << QStringLiteral("station nodes %1, rows %2").arg(nodes.join(u','), rows.join(u','));
                if (answer == Answer::DropAll && o.failedInSave) {
                    yes();
                    Button(w, "btnCancel")->click();
                } else {
                    errors = ErrorCount(dialogs_);
                    Button(w, "btnOk")->click();
                    if (w.isVisible()) {
                        o.failedAtOk = ErrorCount(dialogs_) > errors;
                        if (answer != Answer::DropAll) Button(w, "btnOk")->click();
                        if (w.isVisible()) {
                            yes();
                            Button(w, "btnCancel")->click();
                        }
                    }
                }
                dialogs_.answers.clear();
                closedAt = dialogs_.messages.size();
                o.windowCalls = db::callfaults::counted();
            });
            // What follows the window's OK in the main window runs by now.
            o.calls = db::callfaults::counted();
            db::callfaults::disarm();
            EndWindow();
        } catch (const std::exception &e) {
            o.escaped << QString::fromUtf8(e.what());
        }
        db::callfaults::disarm();
        EndWindow();
        o.unhandled = dialogs_.unhandledDialogs;
        for (size_t i = 0; i < dialogs_.messages.size(); ++i) {
            const auto &m = dialogs_.messages[i];
            if (m.kind == DialogService::Kind::Error) o.errors << m.text;
            const bool told = m.kind == DialogService::Kind::Error || m.kind == DialogService::Kind::Warning;
            if (told && i >= closedAt) o.followUps << m.text;
            if (faultwalk::NotRussian(m.text)) o.notRussian << m.text;
        }
        o.state = State();
        if (const QString findings = faultwalk::GfixFindings(data_ + "db.fdb"); !findings.isEmpty())
            o.escaped << QStringLiteral("gfix: ") + findings;
        return o;
    }

    // The checks of one run against the same save's run without a failure.
    void Check(const Outcome &o, const Outcome &clean, Answer answer)
    {
        EXPECT_TRUE(o.escaped.isEmpty()) << o.escaped.join('\n').toStdString();
        EXPECT_TRUE(o.unhandled.isEmpty()) << o.unhandled.join(',').toStdString();
        EXPECT_TRUE(o.notRussian.isEmpty()) << o.notRussian.join("\n----\n").toStdString();
        for (const QString &text : o.followUps)
            EXPECT_TRUE(text.startsWith(QStringLiteral("Настройки сохранены"))) << text.toStdString();
        const bool dropped = (answer != Answer::Again && o.failedInSave) || (answer == Answer::DropAll && o.failedAtOk);
        const QStringList &wanted = dropped ? before_ : clean.state;
        if (o.state != wanted) {
            QStringList gone, come;
            for (const QString &row : wanted)
                if (!o.state.contains(row)) gone << row;
            for (const QString &row : o.state)
                if (!wanted.contains(row)) come << row;
            ADD_FAILURE() << (dropped ? "not the state before the save" : "not the state the save makes")
                          << "\nmissing:\n"
                          << gone.join('\n').toStdString() << "\nextra:\n"
                          << come.join('\n').toStdString() << "\nboxes:\n"
                          << o.errors.join("\n----\n").toStdString();
        }
    }

    static QVector<Answer> AnswersFor(const SaveCase &c)
    {
        if (c.change) return {Answer::Again, Answer::DropAll};
        return {Answer::Again, Answer::DropDialog, Answer::DropAll};
    }

    // Every run of the saves at the calls chosen (runs 0), or an even sample
    // of `runs` of them (faultwalk::CallsToFail: FUELCARDS_DBFAULT_RUNS
    // asks for another number, 0 for every run): each call of each save up to the window's end, with
    // every answer (or the calls of the save itself only); and once, for the
    // first save, each call of what follows the window's OK in the main
    // window, which is the same whatever the save was.
    void Walk(const QVector<SaveCase> &cases, Kind kind, qint64 runs, bool saveOnly)
    {
        struct Planned {
            int caseIndex;
            Answer answer;
            qint64 at;
        };
        QVector<Planned> plan;
        QVector<Outcome> clean;
        for (int i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            clean << Run(cases[i], Answer::Again, 0, kind);
            const Outcome &o = clean.last();
            EXPECT_TRUE(o.errors.isEmpty()) << o.errors.join('\n').toStdString();
            EXPECT_TRUE(o.followUps.isEmpty()) << o.followUps.join('\n').toStdString();
            EXPECT_TRUE(o.escaped.isEmpty()) << o.escaped.join('\n').toStdString();
            EXPECT_NE(o.state, before_) << "the save changes nothing";
            ASSERT_GT(o.calls, 0);
            if (cases[i].change) {
                EXPECT_EQ(o.saveCalls, 0);
            } else {
                EXPECT_GT(o.saveCalls, 0);
            }
            std::printf(
                "[          ] %s: %lld calls of the save, %lld up to the window's end, %lld with what follows\n",
                cases[i].name, static_cast<long long>(o.saveCalls), static_cast<long long>(o.windowCalls),
                static_cast<long long>(o.calls));
            const qint64 last = saveOnly ? o.saveCalls : o.windowCalls;
            for (const Answer a : AnswersFor(cases[i]))
                for (qint64 at = 1; at <= last; ++at) plan.push_back({int(i), a, at});
            if (i == 0 && !saveOnly)
                for (qint64 at = last + 1; at <= o.calls; ++at) plan.push_back({int(i), Answer::Again, at});
        }
        const qint64 total = plan.size();
        // 1-based places in the plan.
        std::vector<qint64> chosen;
        if (runs <= 0)
            for (qint64 i = 1; i <= total; ++i) chosen.push_back(i);
        else
            chosen = faultwalk::CallsToFail(total, runs);
        std::printf("[          ] %lld runs of %lld\n", static_cast<long long>(chosen.size()),
                    static_cast<long long>(total));
        int followUpRuns = 0, followUpBoxes = 0;
        for (const qint64 place : chosen) {
            const Planned &p = plan[size_t(qBound<qint64>(1, place, total) - 1)];
            const SaveCase &c = cases[p.caseIndex];
            SCOPED_TRACE(std::string(c.name) + ", " + AnswerName(p.answer) + ", fault at call " + std::to_string(p.at) +
                         " of " + std::to_string(clean[p.caseIndex].calls));
            const Outcome o = Run(c, p.answer, p.at, kind);
            Check(o, clean[p.caseIndex], p.answer);
            if (p.at > clean[p.caseIndex].windowCalls) {
                ++followUpRuns;
                followUpBoxes += o.followUps.isEmpty() ? 0 : 1;
            }
            if (HasFailure()) break;
        }
        // A failure after the commit is told, not only survived.
        std::printf("[          ] %d runs failing after the window's commit, %d with a box\n", followUpRuns,
                    followUpBoxes);
        if (followUpRuns >= 10) {
            EXPECT_GT(followUpBoxes, 0);
        }
    }

public:
    static SaveCase Calibration()
    {
        return {"tank calibration",
                5,
                true,
                [](TfmConfig &w) {
                    w.dsTank.locate(QStringLiteral("TankId"), 5);
                    w.btnGrad->click();
                },
                [](QDialog &d) {
                    dynamic_cast<TfmTankCalibration &>(d).Editor()->setPlainText(
                        QStringLiteral("0\n1 000\n2 000\n3 000\n4 000\n5 000"));
                },
                {},
                {}};
    }

protected:
    // The settings files the window writes.
    static const QStringList kFiles;
    QStringList before_;
};

const QStringList SettingsSaveFaults::kFiles = {QStringLiteral("devices.xml"), QStringLiteral("config.ini")};

// A row made current before its dialog or delete, by its key.
void Locate(db::DataSet &ds, const char *key, int id) { ASSERT_TRUE(ds.locate(QLatin1String(key), id)) << key; }

QVector<SaveCase> EverySave()
{
    using T = SettingsTest;
    return {
        {"station added",
         3,
         false,
         [](TfmConfig &w) { w.frAzs->btnAdd()->click(); },
         [](QDialog &d) {
             auto &e = dynamic_cast<TfmTblAzsEdit &>(d);
             T::Type(e.edName, QStringLiteral("Южная"));
             T::Type(e.edOwner, QStringLiteral("Сидоров"));
         },
         {},
         {}},
        {"station changed",
         3,
         false,
         [](TfmConfig &w) {
             Locate(w.dsAzs, "AzsId", 1);
             w.frAzs->btnEdit()->click();
         },
         [](QDialog &d) { T::Type(dynamic_cast<TfmTblAzsEdit &>(d).edOwner, QStringLiteral("Иванов")); },
         {},
         {}},
        {"station deleted",
         3,
         false,
         {},
         {},
         [](TfmConfig &w) {
             Locate(w.dsAzs, "AzsId", 2);
             return w.frAzs->btnDel();
         },
         {}},
        {"fuel added",
         2,
         false,
         [](TfmConfig &w) { w.frFuel->btnAdd()->click(); },
         [](QDialog &d) {
             auto &e = dynamic_cast<TfmTblFuelEdit &>(d);
             T::Type(e.edNo, QStringLiteral("95"));
             T::Type(e.edName, QStringLiteral("АИ-95"));
             T::Type(e.edPrice, QStringLiteral("51.20"));
         },
         {},
         {}},
        {"fuel changed",
         2,
         false,
         [](TfmConfig &w) {
             Locate(w.dsFuel, "FuelId", 20);
             w.frFuel->btnEdit()->click();
         },
         [](QDialog &d) { T::Type(dynamic_cast<TfmTblFuelEdit &>(d).edPrice, QStringLiteral("55")); },
         {},
         {}},
        {"fuel deleted",
         2,
         false,
         {},
         {},
         [](TfmConfig &w) {
             Locate(w.dsFuel, "FuelId", 24);
             return w.frFuel->btnDel();
         },
         {}},
        {"terminal added",
         4,
         true,
         [](TfmConfig &w) { w.frTerm->btnAdd()->click(); },
         [](QDialog &d) {
             auto &e = dynamic_cast<TfmTblTermEdit &>(d);
             T::Type(e.edName, QStringLiteral("Т-3"));
             T::Type(e.edSerialNo, QStringLiteral("1003"));
             T::Choose(e.cbVersion, QStringLiteral("sulmar"));
             T::Choose(e.cbConn, QStringLiteral("COM5"));
             T::Type(e.edNetAdr, QStringLiteral("3"));
             T::Tick(e.cbFlags, QStringLiteral("Записывать справочник карт"), true);
         },
         {},
         {}},
        {"terminal changed",
         4,
         true,
         [](TfmConfig &w) {
             Locate(w.dsTerminal, "TerminalId", 10);
             w.frTerm->btnEdit()->click();
         },
         [](QDialog &d) {
             auto &e = dynamic_cast<TfmTblTermEdit &>(d);
             T::Type(e.edName, QStringLiteral("Т-1А"));
             T::Choose(e.cbConn, QStringLiteral("COM5"));
         },
         {},
         {}},
        {"terminal deleted",
         4,
         true,
         {},
         {},
         [](TfmConfig &w) {
             Locate(w.dsTerminal, "TerminalId", 11);
             return w.frTerm->btnDel();
         },
         {}},
        {"tank added",
         5,
         true,
         [](TfmConfig &w) { w.frTank->btnAdd()->click(); },
         [](QDialog &d) {
             auto &e = dynamic_cast<TfmTblTankEdit &>(d);
             T::Choose(e.cbTerminal, QStringLiteral("Т-1"));
             T::Type(e.edNo, QStringLiteral("3"));
             T::Choose(e.cbFuel, QStringLiteral("ДТ"));
             T::Type(e.edHeight, QStringLiteral("40"));
             T::Type(e.edVolume, QStringLiteral("4000"));
             T::Type(e.edMinLevel, QStringLiteral("5"));
         },
         {},
         {}},
        {"tank changed",
         5,
         true,
         [](TfmConfig &w) {
             Locate(w.dsTank, "TankId", 5);
             w.frTank->btnEdit()->click();
         },
         [](QDialog &d) { T::Type(dynamic_cast<TfmTblTankEdit &>(d).edVolume, QStringLiteral("5500")); },
         {},
         {}},
        {"tank deleted",
         5,
         true,
         {},
         {},
         [](TfmConfig &w) {
             Locate(w.dsTank, "TankId", 6);
             return w.frTank->btnDel();
         },
         {}},
        {"pump added",
         6,
         true,
         [](TfmConfig &w) { w.frPump->btnAdd()->click(); },
         [](QDialog &d) {
             auto &e = dynamic_cast<TfmTblPumpEdit &>(d);
             T::Choose(e.cbTerminal, QStringLiteral("Т-1"));
             T::Type(e.edPumpNo, QStringLiteral("2"));
             T::Type(e.edNozzleNo, QStringLiteral("1"));
             T::Choose(e.cbTank, QStringLiteral("1 [ДТ]"));
         },
         {},
         {}},
        {"pump changed",
         6,
         true,
         [](TfmConfig &w) {
             Locate(w.dsPump, "PumpId", 7);
             w.frPump->btnEdit()->click();
         },
         [](QDialog &d) { T::Type(dynamic_cast<TfmTblPumpEdit &>(d).edNozzleNo, QStringLiteral("3")); },
         {},
         {}},
        {"pump deleted",
         6,
         true,
         {},
         {},
         [](TfmConfig &w) {
             Locate(w.dsPump, "PumpId", 8);
             return w.frPump->btnDel();
         },
         {}},
        {"user added",
         7,
         false,
         [](TfmConfig &w) { w.frUser->btnAdd()->click(); },
         [](QDialog &d) {
             auto &e = dynamic_cast<TfmTblUserEdit &>(d);
             T::Type(e.edName, QStringLiteral("Оператор"));
             T::Type(e.ePsw, QStringLiteral("секрет"));
             T::Type(e.ePsw2, QStringLiteral("секрет"));
             T::Tick(e.cbPermissions, e.cbPermissions->item(2)->text(), true);
         },
         {},
         {}},
        {"user changed",
         7,
         false,
         [](TfmConfig &w) {
             Locate(w.dsUser, "UserId", 3);
             w.frUser->btnEdit()->click();
         },
         [](QDialog &d) {
             auto &e = dynamic_cast<TfmTblUserEdit &>(d);
             T::Type(e.ePsw, QStringLiteral("новый"));
             T::Type(e.ePsw2, QStringLiteral("новый"));
             T::Tick(e.cbPermissions, e.cbPermissions->item(3)->text(), true);
         },
         {},
         {}},
        {"user deleted",
         7,
         false,
         {},
         {},
         [](TfmConfig &w) {
             Locate(w.dsUser, "UserId", 9);
             return w.frUser->btnDel();
         },
         {}},
        SettingsSaveFaults::Calibration(),
        {"database clean-up",
         1,
         false,
         {},
         {},
         [](TfmConfig &w) {
             w.Form()->deClear->setDate(QDate(2021, 1, 1));
             return w.Form()->SpeedButton1;
         },
         {}},
        {"card reader",
         8,
         false,
         {},
         {},
         {},
         [](SettingsTest &, TfmConfig &w) { T::Type(w.Form()->eReaderAdr, QStringLiteral("7")); }},
        {"modem",
         10,
         false,
         {},
         {},
         {},
         [](SettingsTest &t, TfmConfig &w) {
             T::Type(w.Form()->eCusd, QStringLiteral("*100#"));
             t.Next([](QDialog &d) {
                 T::Choose(dynamic_cast<TfmTblPortEdit &>(d).Box(0), QStringLiteral("19200"));
                 T::Button(d, "btnOk")->click();
             });
             w.Form()->btnModemConn->click();
         }},
        {"synchronisation",
         11,
         false,
         {},
         {},
         {},
         [](SettingsTest &, TfmConfig &w) { w.Form()->sePeriod->setValue(7); }},
    };
}

// The editor replaces the tank's table of 6 rows by another; whatever call
// of its save fails, and whatever the operator does then, the tank keeps
// its old table or the new one, whole.
TEST_F(SettingsSaveFaults, CalibrationKeepsTheOldTableOrTheNewWhole)
{
    for (const Kind kind : {Kind::LostConnection, Kind::Cancelled}) {
        SCOPED_TRACE(kind == Kind::Cancelled ? "cancelled call" : "lost connection");
        Walk({Calibration()}, kind, 0, true);
        if (HasFailure()) return;
    }
}

// What the operator sees when the editor's save fails half way: the box
// says why in Russian, the editor stays open with the text as typed, and
// its «Отмена» with the window's OK leaves the old table.
TEST_F(SettingsSaveFaults, AFailedCalibrationSaveKeepsTheEditorAndTheOldTable)
{
    PutBackStart();
    Start();
    const QString typed = QStringLiteral("0\n1 000\n2 000\n3 000\n4 000\n5 000");
    RunSettings([&](TfmConfig &w) {
        Section(w, 5, kStation);
        Next([&](QDialog &d) {
            auto &c = dynamic_cast<TfmTankCalibration &>(d);
            c.Editor()->setPlainText(typed);
            db::callfaults::arm(12, Kind::Cancelled);  // an insert half way
            Button(d, "btnOk")->click();
            db::callfaults::disarm();
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(c.Editor()->toPlainText(), typed);
            ASSERT_EQ(dialogs_.messages.size(), 1u);
            EXPECT_TRUE(dialogs_.messages[0].text.startsWith(QStringLiteral("Ожидание ответа сервера базы данных")))
                << dialogs_.messages[0].text.toStdString();
            Shot(d, "calibration_failed_save");
            {
                QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                                dialogs_.messages[0].text, QMessageBox::Ok, &d);
                box.show();
                QApplication::processEvents();
                Shot(box, "calibration_failed_save_message");
            }
            Button(d, "btnCancel")->click();
        });
        Locate(w.dsTank, "TankId", 5);
        w.btnGrad->click();
        Button(w, "btnOk")->click();
    });
    EXPECT_EQ(Value(R"(select list(cast("Volume" as integer), ';') from
                       (select "Volume" from "TankCalibration" where "TankId" = 5 order by "Level"))")
                  .toString(),
              "0;900;1800;2700;3600;4500");
}

TEST_F(SettingsSaveFaults, EverySaveWithALostConnection) { Walk(EverySave(), Kind::LostConnection, 60, false); }

TEST_F(SettingsSaveFaults, EverySaveWithACancelledCall) { Walk(EverySave(), Kind::Cancelled, 60, false); }

}  // namespace
