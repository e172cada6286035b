// A failure of the database at any call of a window's save: every window
// that writes (the dictionaries, prices by organization, custody
// inventories and moves, the card limit editor's add and change, the
// receipt and sale records, the three sale documents) saves once as the
// operator does to count its calls, then once with each chosen call
// failing as a lost connection, or as a call the operator cancelled, the
// operator answering the box and then «Отмена» of the dialog or OK of the
// window around it. After every run what the save touched is stored as it
// was before or as the clean save left it, no box says «сохранен» of what
// was not stored, a box after a stored record says it was saved, no failure
// got out into Qt, every box speaks Russian and gfix finds nothing.
//
// The suite fails a sample of each save's calls; FUELCARDS_DBFAULT_RUNS
// asks for that many, 0 for every call.

#include "core/globals.h"
#include "dictionaries/UfmTblAutoEdit.h"
#include "dictionaries/UfmTblFuelPriceByOrg.h"
#include "dictionaries/UfmTblFuelbyOrgEdit.h"
#include "dictionaries/UfmTblOrganizationEdit.h"
#include "dictionaries/UfmTblView.h"
#include "dictionaries/UfmTblViewStorage.h"
#include "pages/UfmTblIncomeEdit.h"
#include "pages/UfmTblSaleEdit.h"
#include "pages/UfrPageSale.h"
#include "pages/pageregistry.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/grid/dbeditors.h"
#include "platform/grid/datasetmodel.h"
#include "platform/report/report.h"
#include "shell/UfmCardInfo.h"
#include "shell/UfmLimitEdit.h"
#include "tests/gui/mainwin/faultwalk.h"
#include "tests/support/journal.h"
#include "tests/support/tankbook.h"
#include "tests/support/testdatabase.h"
#include "tests/support/typing.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

#include <iostream>

namespace {

using db::callfaults::Kind;

// The rows the seeds below give keys to, past what the generators hand out.
constexpr int kVehicle = 61;
constexpr int kLimit = 71;
constexpr int kReceipt = 81;
constexpr int kSale = 82;
const QString kCardNo = QStringLiteral("7000000000001");  // card 1001 of the seeded journal

// One save of one window, as the operator makes it from the main window.
struct SaveCase {
    const char *name;
    std::function<void()> act;
    // What the save touches, as stored: the same text for the same rows.
    std::function<QString()> stored;
    // What commits it: its own OK, whose box after a stored record says
    // that it was saved; the card window's «Сохранить» after the limit
    // editor; or nothing, a document being a file.
    enum class Commit { OwnOk, CardWindow, Document } commit = Commit::OwnOk;
};

using Commit = SaveCase::Commit;

class WindowSaveFaults : public FaultWalkTest {
protected:
    void SetUp() override
    {
        FaultWalkTest::SetUp();
        // The program's own pages, as its start registers them.
        RegisterDataPages();
        {
            db::Database database;
            database.attach(testdb::Location(data_ + "db.fdb"));
            db::Transaction tr(database);
            testsupport::seedJournalDictionaries(tr);
            const QString seeds[] = {
                QStringLiteral(R"(execute procedure "Auto_IU"(%1, '1111', 'АА 0061', 'Газель'))").arg(kVehicle),
                QStringLiteral(R"(insert into "FuelPriceByOrg" ("OrgId", "FuelId", "Price") values (51, 21, 40))"),
                QStringLiteral(R"(execute procedure "FuelStorage_Inv"(51, 21, 100, 'начало'))"),
                QStringLiteral(R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate",
                                  "FuelId", "OrderVolume")
                                  values (%1, 1001, 1, current_date, current_date + 30, 21, 50))")
                    .arg(kLimit),
                QStringLiteral(R"(execute procedure "FuelIncome_IU"(%1, 51, 31, current_timestamp, 'ТТН-1',
                                  current_date, 'Нафтосбыт', 500))")
                    .arg(kReceipt),
                QStringLiteral(R"(execute procedure "FuelSale_IU"(%1, 1, 31, 51, current_timestamp, 'Н-1',
                                  current_date, 'Петров', null, 21, 45.5, 20))")
                    .arg(kSale),
            };
            for (const QString &sql : seeds) db::Query(tr, sql).exec();
            tr.commit();
            for (const char *generator : {"GEN_Id", "GEN_Limit_Id", "GEN_FuelOper_Id"})
                ScalarSql(database, QStringLiteral("select gen_id(%1, 1000) from rdb$database").arg(generator));
        }
        // The start brings the database up to the program's version once;
        // every run starts from what it left.
        window_ = std::make_unique<TfmMain>();
        ASSERT_FALSE(window_->StartStopped());
        EndWindow();
        template_ = data_ + "template.fdb";
        ASSERT_TRUE(QFile::copy(data_ + "db.fdb", template_));
    }

    void TearDown() override
    {
        FaultWalkTest::TearDown();
        PageClasses().clear();
    }

    // The database as the start left it, no stored documents.
    void Restore()
    {
        QDir(data_ + "docs").removeRecursively();
        QFile::remove(data_ + "db.fdb");
        ASSERT_TRUE(QFile::copy(template_, data_ + "db.fdb"));
    }

    // The rows of a select, a line each, for comparing states.
    QString Rows(const QString &sql)
    {
        db::Database database;
        database.attach(testdb::Location(data_ + "db.fdb"));
        db::Transaction tr(database);
        db::Query q(tr, sql);
        q.open();
        QStringList rows;
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i) values << q.value(i).toString();
            rows << values.join(u'|');
        }
        return rows.join(u'\n');
    }

    // The variable the documents' test types into, as every stored
    // document holds it (documents that do not hold it count as not stored).
    QString StoredDocuments(const QString &variable)
    {
        QStringList held;
        QDirIterator files(data_ + "docs", {QStringLiteral("*.fr3")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            report::Report stored;
            try {
                stored.loadFromFile(path, report::Report::Source::StoredDocument);
            } catch (const std::exception &e) {
                held << QStringLiteral("%1: %2").arg(path, QString::fromUtf8(e.what()));
                continue;
            }
            if (!stored.variable(variable).isEmpty()) held << stored.variable(variable);
        }
        return held.join(u'\n');
    }

    static QString Artefact(const QString &name)
    {
        QDir().mkpath(QStringLiteral(ARTEFACT_DIR));
        return QStringLiteral(ARTEFACT_DIR "/%1.png").arg(name);
    }

    TfrPageCustom *ShownPage() const
    {
        return window_->CurrentPage < 0
                   ? nullptr
                   : dynamic_cast<TfrPageCustom *>(window_->Pages[size_t(window_->CurrentPage)].Frame);
    }

    // A record dialog as the operator answers it: fills it, saves, and
    // when it is still open after the box, cancels it.
    template <class Dialog>
    ScriptedDialogs::Handler Record(std::function<void(Dialog &)> fill)
    {
        return [this, fill](QDialog &d) {
            auto *edit = dynamic_cast<Dialog *>(&d);
            if (!edit) return d.reject();
            fill(*edit);
            ClickIn(d, "btnOk");
            leftOpen_ = d.isVisible();
            if (d.isVisible()) ClickIn(d, "btnCancel");
        };
    }

    // What a later save in the same transaction would commit with it: a
    // failed save must have left nothing there.
    static void CommitWhatWasLeft(db::Transaction &tr)
    {
        try {
            if (tr.isActive()) tr.commit();
        } catch (const std::exception &) {
            // The armed call was this one: the save itself did not fail.
        }
    }

    // A dictionary window: Act runs in it, then it is closed.
    template <class View>
    void InView(QAction *action, std::function<void(View &)> act)
    {
        dialogs_.handlers.push_front([act](QDialog &d) {
            if (auto *view = dynamic_cast<View *>(&d)) {
                act(*view);
                CommitWhatWasLeft(*view->trUpdate);
            }
            d.reject();
        });
        action->trigger();
    }

    // The operator's going to a row: a row the window cannot show is not
    // gone to.
    static bool Locate(db::DataSet &rows, const QString &field, const QVariant &value)
    {
        try {
            return rows.isOpen() && rows.locate(field, value);
        } catch (const std::exception &) {
            return false;
        }
    }

    static void Choose(QComboBox *box, const QString &text)
    {
        box->setCurrentIndex(box->findText(text));
        emit box->activated(box->currentIndex());
    }

    // The fuel dialogs' station, tank and organization, as the operator
    // chooses them.
    static void ChooseTankAndOrg(TfmFuelOperEdit &e)
    {
        Choose(e.edAzs, QStringLiteral("АЗС Северная"));
        if (e.edTank->count() > 0) {
            e.edTank->setCurrentIndex(0);
            emit e.edTank->activated(0);
        }
        Choose(e.cbOrg, QStringLiteral("ООО Ромашка"));
    }

    // Runs in the card window of the seeded card, on its limits page, then
    // saves the card as the operator does and closes the window.
    void InCardLimits(const std::function<void(TfmCardInfo &)> &act)
    {
        window_->acPageCards->trigger();
        TfrPageCustom *cards = ShownPage();
        if (!cards || !Locate(cards->DataSet(), QStringLiteral("CardNo"), kCardNo)) return;
        cards->acEdit()->trigger();
        if (!fmCardInfo || !fmCardInfo->isVisible()) return;
        if (auto *pages = fmCardInfo->findChild<QTabWidget *>(QStringLiteral("pc"))) pages->setCurrentIndex(1);
        act(*fmCardInfo);
        if (auto *save = fmCardInfo->findChild<QPushButton *>(QStringLiteral("btnApply")); save && save->isEnabled())
            save->click();
        if (fmCardInfo) fmCardInfo->close();
    }

    static ScriptedDialogs::Handler Limit(const std::function<void(TfmLimitEdit &)> &fill)
    {
        return [fill](QDialog &d) {
            auto *e = dynamic_cast<TfmLimitEdit *>(&d);
            if (!e) return d.reject();
            fill(*e);
            if (e->btnSave->isEnabled()) e->btnSave->click();
            if (d.isVisible()) d.reject();
        };
    }

    // On the fuel issue page, at the seeded sale: the document of Action
    // gets Number in Field, is stored and shown.
    void SaleDocument(QAction *TfrPageSale::*action, const char *field)
    {
        window_->acPageSale->trigger();
        auto *page = dynamic_cast<TfrPageSale *>(ShownPage());
        if (!page || !Locate(page->DataSet(), QStringLiteral("Id"), kSale)) return;
        dialogs_.handlers.push_back([field](QDialog &d) {
            if (auto *number = d.findChild<QLineEdit *>(QLatin1String(field)))
                TypeAsOperator(number, QStringLiteral("Д-17"));
            ClickIn(d, "btnOk");
            if (d.isVisible()) d.reject();
        });
        dialogs_.handlers.push_back([](QDialog &preview) { preview.accept(); });
        (page->*action)->trigger();
    }

    // A dictionary's record dialog: a new row (Key 0) or the row with that
    // key, filled and saved.
    template <class Edit>
    std::function<void()> InDictionary(QAction *TfmMain::*view, const char *keyField, int key,
                                       std::function<void(Edit &)> fill)
    {
        return [=, this] {
            InView<TfmTblView>(window_.get()->*view, [=, this](TfmTblView &v) {
                if (key != 0 && !Locate(v.ds, QLatin1String(keyField), key)) return;
                dialogs_.handlers.push_front(Record<Edit>(fill));
                (key == 0 ? v.acAdd() : v.acEdit())->trigger();
            });
        };
    }

    // A page's record dialog, the same way.
    template <class Edit>
    std::function<void()> OnPage(QAction *TfmMain::*shows, int key, std::function<void(Edit &)> fill)
    {
        return [=, this] {
            (window_.get()->*shows)->trigger();
            TfrPageCustom *page = ShownPage();
            if (!page || !page->DataSet().isOpen()) return;
            if (key != 0 && !Locate(page->DataSet(), QStringLiteral("Id"), key)) return;
            dialogs_.handlers.push_back(Record<Edit>(fill));
            (key == 0 ? page->acAdd() : page->acEdit())->trigger();
        };
    }

    // The custody window's inventory or move of the first organization's
    // fuel, filled and saved.
    std::function<void()> InCustody(void (TfmTblViewStorage::*run)(), const QString &fuel, const QString &to,
                                    const QString &volume)
    {
        return [=, this] {
            InView<TfmTblViewStorage>(window_->acFuelStorage, [=, this](TfmTblViewStorage &v) {
                if (!Locate(v.mm, QStringLiteral("OrgId"), 51)) return;
                dialogs_.handlers.push_front([=, this](QDialog &d) {
                    Choose(d.findChild<QComboBox *>(QStringLiteral("cbFuel")), fuel);
                    if (!to.isEmpty()) Choose(d.findChild<QComboBox *>(QStringLiteral("cbOrgTo")), to);
                    TypeAsOperator(d.findChild<QLineEdit *>(QStringLiteral("eValue")), volume);
                    ClickIn(d, "btnOk");
                    leftOpen_ = d.isVisible();
                    if (d.isVisible()) d.reject();
                });
                (v.*run)();
            });
        };
    }

    // The limit editor of the seeded card: a new limit (Key 0) or the
    // limit with that key.
    std::function<void()> InLimits(int key, const std::function<void(TfmLimitEdit &)> &fill)
    {
        return [=, this] {
            InCardLimits([=, this](TfmCardInfo &w) {
                if (key != 0 && !Locate(w.dsLimit, QStringLiteral("LimitId"), key)) return;
                dialogs_.handlers.push_front(Limit(fill));
                (key == 0 ? w.acAddLimit : w.acEditLimit)->trigger();
            });
        };
    }

    std::vector<SaveCase> Cases()
    {
        const QString vehicles =
            QStringLiteral(R"(select "Pin", "Number", "Description" from "Auto" order by 2, 1, 3)");
        const QString organizations =
            QStringLiteral(R"(select "Name", "Inn", "Address" from "Organization" order by 1, 2, 3)");
        const QString limits = QStringLiteral(R"(select "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId",
                                                "OrderVolume" from "CardLimits" order by 1, 2, 3, 4, 5, 6)");
        const QString stock = QStringLiteral(R"(select "OrgId", "FuelId", "Volume" from "FuelStorage" order by 1, 2)");
        const QString receipts = QStringLiteral(R"(select "OrgId", "TankId", "Doc", "Supplier", "Volume"
                                                  from "FuelIncome" order by 1, 2, 3, 4, 5)");
        const QString sales = QStringLiteral(R"(select "AzsId", "TankId", "OrgId", "Doc", "Client", "FuelId", "Price",
                                               "Volume" from "FuelSale" order by 1, 2, 3, 4, 5, 6, 7, 8)");
        const auto rows = [this](QStringList sql) {
            return [this, sql] {
                QStringList parts;
                for (const QString &s : sql) parts << Rows(s);
                return parts.join(QStringLiteral("\n--\n"));
            };
        };
        const auto document = [this](const QString &variable) {
            return [this, variable] { return StoredDocuments(variable); };
        };
        const auto vehicle = [](const char *field, const QString &text) {
            return [field, text](TfmTblAutoEdit &e) {
                TypeAsOperator(QLatin1String(field) == QLatin1String("Number") ? e.eNumber : e.eDescription, text);
            };
        };
        const auto organization = [](const QString &name) {
            return [name](TfmTblOrganizationEdit &e) { TypeAsOperator(e.eName, name); };
        };
        const auto volume = [](const QString &text) {
            return [text](TfmFuelOperEdit &e) { TypeAsOperator(e.eVolume, text); };
        };
        return {
            {"vehicle add",
             InDictionary<TfmTblAutoEdit>(&TfmMain::acViewAuto, "AutoId", 0,
                                          vehicle("Number", QStringLiteral("ВА 0002"))),
             rows({vehicles})},
            {"vehicle change",
             InDictionary<TfmTblAutoEdit>(&TfmMain::acViewAuto, "AutoId", kVehicle,
                                          vehicle("Description", QStringLiteral("Фургон"))),
             rows({vehicles})},
            {"organization add",
             InDictionary<TfmTblOrganizationEdit>(&TfmMain::acViewOrganization, "OrgId", 0,
                                                  organization(QStringLiteral("ООО Новая"))),
             rows({organizations})},
            {"organization change",
             InDictionary<TfmTblOrganizationEdit>(&TfmMain::acViewOrganization, "OrgId", 52,
                                                  organization(QStringLiteral("ЧП Василек и сыновья"))),
             rows({organizations})},
            {"price by organization",
             [this] {
                 InView<TfmTblFuelPriceByOrg>(window_->acFuelPriceByOrg, [this](TfmTblFuelPriceByOrg &v) {
                     const int column = v.PivotModel()->columnOf(TfmTblFuelPivot::FuelField(22));
                     if (column < 0 || !Locate(v.mm, QStringLiteral("OrgId"), 52)) return;
                     dialogs_.handlers.push_front(Record<TfmTblFuelbyOrgEdit>(
                         [](TfmTblFuelbyOrgEdit &e) { TypeAsOperator(e.ePrice, QStringLiteral("55,5")); }));
                     v.gridCellClick(column);
                     v.gridDblClick();
                 });
             },
             rows({QStringLiteral(R"(select "OrgId", "FuelId", "Price" from "FuelPriceByOrg" order by 1, 2)")})},
            {"custody inventory",
             InCustody(&TfmTblViewStorage::acInvExecute, QStringLiteral("А-95"), QString(), QStringLiteral("75,25")),
             rows({stock, QStringLiteral(R"(select "OrgId", "FuelId", "Volume", "Description"
                                            from "FuelStorageInv" order by 1, 2, 3, 4)")})},
            {"custody move",
             InCustody(&TfmTblViewStorage::acMoveExecute, QStringLiteral("А-92"), QStringLiteral("ЧП Василек"),
                       QStringLiteral("30")),
             rows({stock, QStringLiteral(R"(select "OrgFromId", "OrgToId", "FuelId", "Volume", "Description"
                                            from "FuelStorageMove" order by 1, 2, 3, 4)")})},
            {"limit add",
             InLimits(0,
                      [](TfmLimitEdit &e) {
                          e.cbLimit->setCurrentIndex(e.cbLimit->findData(1));
                          e.cbFuel->setCurrentIndex(0);
                          e.cbVolume->setText(QStringLiteral("40"));
                          e.dtTo->setValue(QDate::currentDate().addMonths(2));
                          e.Change(e.dtTo);
                      }),
             rows({limits}), Commit::CardWindow},
            {"limit change",
             InLimits(kLimit,
                      [](TfmLimitEdit &e) {
                          e.cbVolume->setText(QStringLiteral("60"));
                          e.Change(e.cbVolume);
                      }),
             rows({limits}), Commit::CardWindow},
            {"receipt add",
             OnPage<TfmTblIncomeEdit>(&TfmMain::acPageIncome, 0,
                                      [](TfmTblIncomeEdit &e) {
                                          ChooseTankAndOrg(e);
                                          TypeAsOperator(e.eVolume, QStringLiteral("250,75"));
                                          TypeAsOperator(e.eDoc, QStringLiteral("ТТН-77"));
                                          TypeAsOperator(e.cbSupplier->lineEdit(), QStringLiteral("Нафтосбыт"));
                                      }),
             rows({receipts})},
            {"receipt change",
             OnPage<TfmTblIncomeEdit>(&TfmMain::acPageIncome, kReceipt, volume(QStringLiteral("450"))),
             rows({receipts})},
            {"sale add",
             OnPage<TfmTblSaleEdit>(&TfmMain::acPageSale, 0,
                                    [](TfmTblSaleEdit &e) {
                                        ChooseTankAndOrg(e);
                                        TypeAsOperator(e.cbClient->lineEdit(), QStringLiteral("Сидоров"));
                                        TypeAsOperator(e.ePrice, QStringLiteral("50"));
                                        TypeAsOperator(e.eVolume, QStringLiteral("10"));
                                    }),
             rows({sales})},
            {"sale change", OnPage<TfmTblSaleEdit>(&TfmMain::acPageSale, kSale, volume(QStringLiteral("25"))),
             rows({sales})},
            {"invoice", [this] { SaleDocument(&TfrPageSale::acPayment, "eNo"); }, document(QStringLiteral("No")),
             Commit::Document},
            {"delivery note", [this] { SaleDocument(&TfrPageSale::acNakl, "eNo"); }, document(QStringLiteral("No")),
             Commit::Document},
            {"consignment note", [this] { SaleDocument(&TfrPageSale::acTTN, "eNo1"); }, document(QStringLiteral("No1")),
             Commit::Document},
        };
    }

    // The main window started on a fresh copy of the database and shown;
    // Act runs with the call `at` failing as `kind` (0: none, the calls
    // counted); the window is then closed.
    WalkResult Run(const std::function<void()> &act, qint64 at, Kind kind, qint64 *calls = nullptr)
    {
        WalkResult result;
        dialogs_.messages.clear();
        leftOpen_ = false;
        Restore();
        Do(result, "start", [&] {
            window_ = std::make_unique<TfmMain>();
            if (!window_->StartStopped()) window_->show();
        });
        if (!window_ || window_->StartStopped()) {
            ADD_FAILURE() << "the start stopped";
            return result;
        }
        db::callfaults::arm(at, kind);
        Do(result, "save", [&] {
            act();
            CommitWhatWasLeft(window_->trUpdate);
        });
        if (calls) *calls = db::callfaults::counted();
        struck_ = db::callfaults::struck();
        db::callfaults::disarm();
        Do(result, "end", [&] {
            if (window_ && window_->isVisible()) window_->close();
            EndWindow();
        });
        TakeMessages(result);
        return result;
    }

    static bool SaysSaved(const WalkResult &walk)
    {
        return std::any_of(walk.errors.cbegin(), walk.errors.cend(),
                           [](const QString &text) { return text.contains(QStringLiteral("сохранен")); });
    }

    // Every save with its calls failing as `kind`; the sample per save is
    // `runs` unless FUELCARDS_DBFAULT_RUNS says otherwise.
    void WalkSaves(Kind kind, qint64 runs, const std::function<bool(const SaveCase &)> &chosen)
    {
        for (const SaveCase &save : Cases()) {
            if (!chosen(save)) continue;
            SCOPED_TRACE(save.name);
            Restore();
            const QString before = save.stored();
            qint64 calls = 0;
            const WalkResult clean = Run(save.act, 0, kind, &calls);
            ASSERT_TRUE(clean.escaped.isEmpty()) << clean.escaped.join(u'\n').toStdString();
            ASSERT_TRUE(clean.errors.isEmpty()) << clean.errors.join(u'\n').toStdString();
            const QString after = save.stored();
            ASSERT_NE(after, before) << "the save stored nothing";
            ASSERT_GT(calls, 0);
            std::cout << save.name << ": " << calls << " calls\n";
            for (const qint64 at : CallsToFail(calls, runs)) {
                const std::string trace = "fault at call " + std::to_string(at) + " of " + std::to_string(calls);
                SCOPED_TRACE(trace);
                const WalkResult walk = Run(save.act, at, kind);
                EXPECT_TRUE(struck_);
                EXPECT_TRUE(walk.escaped.isEmpty()) << walk.escaped.join(u'\n').toStdString();
                EXPECT_TRUE(walk.notRussian.isEmpty())
                    << walk.notRussian.join(QStringLiteral("\n----\n")).toStdString();
                const QString now = save.stored();
                EXPECT_TRUE(now == before || now == after) << "before:\n"
                                                           << before.toStdString() << "\nafter:\n"
                                                           << after.toStdString() << "\nstored:\n"
                                                           << now.toStdString();
                if (now == before) {
                    EXPECT_FALSE(SaysSaved(walk)) << walk.errors.join(u'\n').toStdString();
                }
                if (now == after && save.commit == Commit::OwnOk) {
                    EXPECT_FALSE(leftOpen_) << "the stored record's dialog stayed open";
                    if (!walk.errors.isEmpty()) {
                        EXPECT_TRUE(SaysSaved(walk)) << walk.errors.join(u'\n').toStdString();
                    }
                }
                {
                    db::Database database;
                    database.attach(testdb::Location(data_ + "db.fdb"));
                    EXPECT_EQ(tankbook::Differences(database), QStringList());
                }
                ExpectSoundFile();
                if (HasFailure()) return;
            }
        }
    }

    QString template_;
    bool leftOpen_ = false;  // a record dialog was still open after its OK
    bool struck_ = false;
};

constexpr qint64 kSampledRuns = 4;

bool IsDocument(const SaveCase &save) { return save.commit == Commit::Document; }

TEST_F(WindowSaveFaults, ALostConnectionAtAnyCallOfAWindowsSave)
{
    WalkSaves(Kind::LostConnection, kSampledRuns, [](const SaveCase &save) { return !IsDocument(save); });
}

TEST_F(WindowSaveFaults, ACancelledCallAtAnyCallOfAWindowsSave)
{
    WalkSaves(Kind::Cancelled, kSampledRuns, [](const SaveCase &save) { return !IsDocument(save); });
}

TEST_F(WindowSaveFaults, AFailureAtAnyCallOfASaleDocument)
{
    for (const Kind kind : {Kind::LostConnection, Kind::Cancelled}) WalkSaves(kind, kSampledRuns, IsDocument);
}

// A record whose reading back fails after its commit is stored once; the
// box says it was saved, and the dialog has closed rather than offer it
// again as new. Every call of the add is failed, so the reading back is
// among them.
TEST_F(WindowSaveFaults, ASaveWhoseReadingBackFailsIsStoredOnceAndSaidSaved)
{
    for (const SaveCase &save : Cases()) {
        if (QByteArray(save.name) != "vehicle add" && QByteArray(save.name) != "receipt add") continue;
        SCOPED_TRACE(save.name);
        Restore();
        const QString before = save.stored();
        qint64 calls = 0;
        Run(save.act, 0, Kind::LostConnection, &calls);
        const QString after = save.stored();
        int storedWithABox = 0;
        for (qint64 at = 1; at <= calls; ++at) {
            SCOPED_TRACE("fault at call " + std::to_string(at));
            const WalkResult walk = Run(save.act, at, Kind::LostConnection);
            const QString now = save.stored();
            ASSERT_TRUE(now == before || now == after) << now.toStdString();
            if (now != after || walk.errors.isEmpty()) continue;
            ++storedWithABox;
            EXPECT_TRUE(walk.errors.front().startsWith(QStringLiteral("Запись сохранена")) ||
                        walk.errors.front().contains(QStringLiteral("сохранены")))
                << walk.errors.join(u'\n').toStdString();
            EXPECT_FALSE(walk.errors.front().startsWith(QStringLiteral("Нет связи")));
            EXPECT_FALSE(leftOpen_);
            if (storedWithABox == 1) {
                // The box as the operator sees it.
                QMessageBox box(QMessageBox::Critical, QStringLiteral("Топливные карты"), walk.errors.front());
                box.show();
                QApplication::processEvents();
                box.grab().save(Artefact(QStringLiteral("saved_then_failed_%1").arg(QString::fromUtf8(save.name))));
            }
        }
        EXPECT_GT(storedWithABox, 0);
    }
}

// A page whose opening is cancelled at any of its calls leaves the window
// with one page shown, under that page's own caption.
TEST_F(WindowSaveFaults, ACancelledPageOpeningLeavesOnePageUnderItsCaption)
{
    int read = 0;
    for (QAction *TfmMain::*opening :
         {&TfmMain::acPageTransactions, &TfmMain::acPageIncome, &TfmMain::acPageSale, &TfmMain::acPageTank}) {
        const auto open = [&] { (window_.get()->*opening)->trigger(); };
        qint64 calls = 0;
        const WalkResult clean = Run(open, 0, Kind::Cancelled, &calls);
        ASSERT_TRUE(clean.escaped.isEmpty() && clean.errors.isEmpty())
            << (clean.escaped + clean.errors).join(u'\n').toStdString();
        // The pages the start has read open without a call.
        read += calls > 0 ? 1 : 0;
        for (qint64 at = 1; at <= calls; ++at) {
            SCOPED_TRACE("cancel at call " + std::to_string(at) + " of " + std::to_string(calls));
            QStringList shown;
            QString caption;
            Run(
                [&] {
                    open();
                    caption = window_->lblHeader->text();
                    if (opening == &TfmMain::acPageTank && at == 1) {
                        QApplication::processEvents();
                        window_->grab().save(Artefact(QStringLiteral("tank_page_cancelled")));
                    }
                    for (int i = 0; i < window_->PageCount; ++i) {
                        const TPageFrame *frame = window_->Pages[size_t(i)].Frame;
                        if (frame && frame->isVisibleTo(window_.get())) shown << frame->FCaption;
                    }
                },
                at, Kind::Cancelled);
            EXPECT_TRUE(struck_);
            ASSERT_EQ(shown.size(), 1) << shown.join(u',').toStdString();
            EXPECT_EQ(caption, shown.front());
        }
    }
    EXPECT_GT(read, 0);
}

}  // namespace
