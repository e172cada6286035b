/*
 * Tests the record dialog that edits one row of a fuel data set: how the Save button follows the
 * required fields, what a failed post leaves behind, and how every exit other than Save discards
 * the row. The RecordDialog fixture opens a data set on the Fuel table with the SQL, generator and
 * required fields of the fuel page layout, writing through the update transaction with auto-commit
 * on. Each test queues a handler in dialogs_ that drives the editors while the dialog is shown and
 * then closes it. InsertRecord or EditRecord then returns, and the test checks the answer against
 * the database.
 */
#include "platform/grid/dbeditors.h"
#include "tests/gui/pages/pagesfixture.h"
#include "tests/gui/pages/samplepage.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The fuel dialog with its name editor inside a group box.
class BoxedFuelEdit : public TfmTblEdit {
public:
    // The name editor sits inside a group box, not directly in the client form layout, and
    // FailedPostKeepsTheDialogOpen relies on this to show that such an editor does not gate Save.
    BoxedFuelEdit(db::DataSet &dataSet, QWidget *parent) : TfmTblEdit(dataSet, parent)
    {
        edNo = new grid::DbNumberEdit(Client());
        edNo->setDecimals(0);
        edNo->bind(&dataSet, QStringLiteral("FuelNo"));
        auto *box = new QGroupBox(QStringLiteral("Название"), Client());
        edName = new grid::DbEdit(box);
        edName->bind(&dataSet, QStringLiteral("FuelName"));
        (new QVBoxLayout(box))->addWidget(edName);
        ClientLayout()->addRow(QStringLiteral("Код"), edNo);
        ClientLayout()->addRow(box);
    }
    grid::DbNumberEdit *edNo;
    grid::DbEdit *edName;
};

QPushButton *Ok(QDialog &d) { return d.findChild<QPushButton *>(QStringLiteral("btnOk")); }

class RecordDialog : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        // Code 10 is already taken by this row, so counts start at 1 and a second row with code 10
        // is refused.
        AddFuel(1, 10, QStringLiteral("ДТ"));
        ds = std::make_unique<db::DataSet>(trSelect());
        const TPageLayout l = TfrPageFuel::Layout();
        // The key is aliased as id, which the tests pass to locate.
        ds->setSelectSql(QStringLiteral(R"(select "FuelId" as "id", "FuelNo", "FuelName", "Price" from "Fuel")"));
        ds->setInsertSql(l.InsertSql);
        ds->setUpdateSql(l.UpdateSql);
        ds->setGenerator(l.Generator, l.KeyField);
        ds->setUpdateTransaction(&trUpdate());
        ds->setAutoCommit(true);
        // These required fields are what gate Save and what make the data set refuse an empty
        // name.
        for (const QString &f : l.RequiredFields) ds->setRequired(f);
        ds->open();
    }
    void TearDown() override
    {
        ds.reset();
        PagesTest::TearDown();
    }
    int FuelCount() { return Value(QStringLiteral(R"(select count(*) from "Fuel")")).toInt(); }
    std::unique_ptr<db::DataSet> ds;
};

// Save stays disabled while an editor of a required field shows nothing.
TEST_F(RecordDialog, RequiredFieldsGateSave)
{
    TfmFuelEdit dialog(*ds, nullptr);
    EXPECT_EQ(Ok(dialog)->text(), QStringLiteral("Сохранить"));
    // Typing only the code leaves Save disabled because the name is still empty, and clearing the
    // name disables it again, so the check runs again on each edit, including a call to insert().
    dialogs_.handlers.push_back([&](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Новая запись"));
        EXPECT_FALSE(Ok(d)->isEnabled());
        Type(dialog.edNo, QStringLiteral("20"));
        EXPECT_FALSE(Ok(d)->isEnabled());
        Type(dialog.edName, QStringLiteral("А"));
        EXPECT_TRUE(Ok(d)->isEnabled());
        Type(dialog.edName, QString());
        EXPECT_FALSE(Ok(d)->isEnabled());
        dialog.edName->insert(QStringLiteral("Газ"));
        EXPECT_TRUE(Ok(d)->isEnabled());
        Shot(d, QStringLiteral("record_dialog"));
        // Because Enter works like Save, InsertRecord returns true and the row with code 20 is
        // committed, which makes two rows.
        QTest::keyClick(dialog.edName, Qt::Key_Return);  // Enter saves
    });
    EXPECT_TRUE(dialog.InsertRecord());
    EXPECT_EQ(ds->state(), db::DataSet::State::Browse);
    EXPECT_EQ(FuelCount(), 2);
    EXPECT_EQ(Value(QStringLiteral(R"(select "FuelName" from "Fuel" where "FuelNo" = 20)")).toString(),
              QStringLiteral("Газ"));

    // Editing the row that is there: everything is filled, Save allowed.
    ds->locate(QStringLiteral("id"), 1);
    dialogs_.handlers.push_back([&](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Редактирование"));
        EXPECT_TRUE(Ok(d)->isEnabled());
        EXPECT_EQ(dialog.edName->text(), QStringLiteral("ДТ"));
        d.reject();
    });
    EXPECT_FALSE(dialog.EditRecord());
}

// A failed post keeps the dialog open with the error shown and the typed
// values kept; the corrected row then saves.
TEST_F(RecordDialog, FailedPostKeepsTheDialogOpen)
{
    BoxedFuelEdit dialog(*ds, nullptr);
    dialogs_.handlers.push_back([&](QDialog &d) {
        // The editor inside the box does not gate: Save is allowed empty.
        Type(dialog.edNo, QStringLiteral("10"));
        EXPECT_TRUE(Ok(d)->isEnabled());
        Ok(d)->click();  // the data set refuses the empty name
        EXPECT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(ds->state(), db::DataSet::State::Insert);
        Type(dialog.edName, QStringLiteral("ДТ-З"));
        // Code 10 belongs to the row from SetUp, so the insert fails, yet the typed values stay in
        // the editors and in the pending row.
        Ok(d)->click();  // the database refuses the code 10 twice
        EXPECT_EQ(dialogs_.messages.size(), 2u);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(dialog.edNo->text(), QStringLiteral("10"));
        EXPECT_EQ(dialog.edName->text(), QStringLiteral("ДТ-З"));
        EXPECT_EQ(ds->value(QStringLiteral("FuelName")).toString(), QStringLiteral("ДТ-З"));
    });
    dialogs_.handlers.push_back([&](QDialog &d) {
        Type(dialog.edNo, QStringLiteral("11"));
        Ok(d)->click();
    });
    EXPECT_TRUE(dialog.InsertRecord());
    // Both refusals are errors, and the count of 2 shows the failed attempts left no row behind.
    for (const auto &m : dialogs_.messages) EXPECT_EQ(m.kind, DialogService::Kind::Error);
    EXPECT_EQ(FuelCount(), 2);
    EXPECT_EQ(Value(QStringLiteral(R"(select "FuelName" from "Fuel" where "FuelNo" = 11)")).toString(),
              QStringLiteral("ДТ-З"));
}

// Cancel, Esc and the close box discard the row and answer false.
TEST_F(RecordDialog, EveryOtherWayOutCancels)
{
    TfmFuelEdit dialog(*ds, nullptr);
    const std::function<void(QDialog &)> ways[] = {
        [](QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("btnCancel"))->click(); },
        [](QDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](QDialog &d) { d.close(); },
    };
    for (const auto &way : ways) {
        // The loop variable is captured by reference, which works because EditRecord runs the
        // handler before the next iteration.
        dialogs_.handlers.push_back([&](QDialog &d) {
            Type(dialog.edName, QStringLiteral("Лишнее"));
            way(d);
        });
        EXPECT_FALSE(dialog.EditRecord());
        EXPECT_EQ(ds->state(), db::DataSet::State::Browse);
        EXPECT_EQ(ds->record().asString(QStringLiteral("FuelName")), QStringLiteral("ДТ"));
    }
    // All handlers were used up, so each exit really did show a dialog.
    EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());
    // A row a descendant started itself: no second row.
    ds->insert();
    ds->setValue(QStringLiteral("FuelNo"), 30);
    dialogs_.handlers.push_back([&](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Новая запись"));
        EXPECT_EQ(dialog.edNo->text(), QStringLiteral("30"));
        d.reject();
    });
    // The data set was already in Insert with code 30, so the dialog reuses that pending row and
    // does not add another, and rejecting it cancels the row.
    EXPECT_FALSE(dialog.InsertRecord());
    EXPECT_EQ(ds->rowCount(), 1);
    EXPECT_EQ(FuelCount(), 1);
}

}  // namespace
