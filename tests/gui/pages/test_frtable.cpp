#include "settings/UfrTable.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/grid/grid.h"
#include "tests/gui/pages/pagesfixture.h"
#include "tests/gui/pages/samplepage.h"

#include <QPushButton>

namespace {

// A settings-like window: its own transaction, committed by its OK only.
class TableFrame : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        tr = std::make_unique<db::Transaction>(Database());
        ds = std::make_unique<db::DataSet>(*tr);
        // The page's table, read without the page's macros.
        table = TfrPageFuel::Layout();
        table.SelectSql =
            QStringLiteral(R"(select "FuelId" as "id", "FuelNo", "FuelName", "Price" from "Fuel" order by "FuelNo")");
        columns = {grid::makeColumn("FuelNo", "Код", 40), grid::makeColumn("FuelName", "Название", 120)};
    }
    void TearDown() override
    {
        frame.reset();
        ds.reset();
        tr.reset();
        PagesTest::TearDown();
    }
    void Setup(TfmTblEditClass editClass = EditClassOf<TfmFuelEdit>())
    {
        frame = std::make_unique<TfrTable>();
        frame->Setup(*ds, table, columns, std::move(editClass), *tr);
    }
    bool Enabled(int add, int edit, int del) const
    {
        return frame->btnAdd()->isEnabled() == bool(add) && frame->btnEdit()->isEnabled() == bool(edit) &&
               frame->btnDel()->isEnabled() == bool(del);
    }
    int FuelCount() { return Value(QStringLiteral(R"(select count(*) from "Fuel")")).toInt(); }

    std::unique_ptr<db::Transaction> tr;
    std::unique_ptr<db::DataSet> ds;
    TTableStatements table;
    QVector<grid::Column> columns;
    std::unique_ptr<TfrTable> frame;
};

TEST_F(TableFrame, ButtonsFollowTheDataSet)
{
    TfrTable before;
    EXPECT_FALSE(before.btnAdd()->isEnabled() || before.btnEdit()->isEnabled() || before.btnDel()->isEnabled());

    Setup();
    EXPECT_TRUE(ds->isOpen());
    EXPECT_TRUE(Enabled(1, 0, 0));  // open and empty
    ds->close();
    EXPECT_TRUE(Enabled(0, 0, 0));
    AddFuel(1, 10, QStringLiteral("ДТ"));
    tr->rollback();
    ds->open();
    EXPECT_TRUE(Enabled(1, 1, 1));

    frame.reset();
    Setup(nullptr);  // no dialog class: delete only
    EXPECT_TRUE(Enabled(0, 0, 1));
    frame->Actions().AllowDelete = false;
    frame->UpdateButtons();
    EXPECT_TRUE(Enabled(0, 0, 0));
}

// The frame gives the data set its table's statements: a post refuses a
// required field left empty, and a new row's key comes from the generator.
TEST_F(TableFrame, TheTablesStatementsReachTheDataSet)
{
    Setup();
    EXPECT_EQ(ds->selectSql(), table.SelectSql);
    ds->append();
    ds->setValue(QStringLiteral("FuelNo"), 30);
    EXPECT_ANY_THROW(ds->post());  // no name
    ds->setValue(QStringLiteral("FuelName"), QStringLiteral("Газ"));
    ds->post();
    const int key = ds->value(QStringLiteral("id")).toInt();
    EXPECT_GT(key, 0);
    // Written into the window's transaction.
    db::Query q(*tr, QStringLiteral(R"(select "FuelName" from "Fuel" where "FuelId" = :id)"));
    q.setParam(QStringLiteral("id"), key);
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.record().value(0).toString(), QStringLiteral("Газ"));
}

// A delete statement without the table and key that name the row asked
// for is a description the frame refuses.
TEST_F(TableFrame, ADeleteNeedsItsTableAndKey)
{
    const TTableStatements described = table;
    for (const bool withoutTable : {true, false}) {
        SCOPED_TRACE(withoutTable);
        table = described;
        (withoutTable ? table.Table : table.KeyField).clear();
        frame = std::make_unique<TfrTable>();
        EXPECT_ANY_THROW(frame->Setup(*ds, table, columns, EditClassOf<TfmFuelEdit>(), *tr));
        table.DeleteSql.clear();
        frame = std::make_unique<TfrTable>();
        EXPECT_NO_THROW(frame->Setup(*ds, table, columns, EditClassOf<TfmFuelEdit>(), *tr));
    }
}

// One dialog for every add and edit; the rows go into the window's
// transaction, which the window's cancel undoes.
TEST_F(TableFrame, OneDialogAndTheWindowsTransaction)
{
    AddFuel(1, 10, QStringLiteral("ДТ"));
    Setup();
    QDialog *first = nullptr;
    dialogs_.handlers.push_back([&](QDialog &d) {
        first = &d;
        auto &edit = static_cast<TfmFuelEdit &>(d);
        Type(edit.edNo, QStringLiteral("20"));
        Type(edit.edName, QStringLiteral("Газ"));
        edit.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
    });
    frame->btnAdd()->click();
    EXPECT_EQ(ds->rowCount(), 2);
    dialogs_.handlers.push_back([&](QDialog &d) {
        EXPECT_EQ(&d, first);
        EXPECT_EQ(static_cast<TfmFuelEdit &>(d).edName->text(), QStringLiteral("Газ"));  // the current row
        d.reject();
    });
    frame->btnEdit()->click();
    EXPECT_EQ(frame->EditForm(), first);
    EXPECT_EQ(FuelCount(), 1);  // nothing committed yet

    dialogs_.answers = {QMessageBox::No, QMessageBox::Yes, QMessageBox::Yes};
    frame->btnDel()->click();
    EXPECT_EQ(ds->rowCount(), 2);
    frame->btnDel()->click();
    frame->btnDel()->click();
    EXPECT_EQ(ds->rowCount(), 0);
    // The last row gone: nothing to edit or delete.
    EXPECT_TRUE(Enabled(1, 0, 0));
    emit frame->Grid()->rowDoubleClicked(-1);  // an empty grid opens no dialog
    EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());
    EXPECT_EQ(dialogs_.messageTexts(), (QStringList{"Удалить запись?", "Удалить запись?", "Удалить запись?"}));

    tr->rollback();  // the window's cancel
    EXPECT_EQ(FuelCount(), 1);
    EXPECT_EQ(Value(QStringLiteral(R"(select "FuelName" from "Fuel")")).toString(), QStringLiteral("ДТ"));
}

// While the dialog is up the actions stand still: a click that gets
// through to the frame behind it opens no second dialog.
TEST_F(TableFrame, NothingElseRunsWhileTheDialogIsUp)
{
    AddFuel(1, 10, QStringLiteral("ДТ"));
    Setup();
    int shown = 0;
    dialogs_.handlers.push_back([&](QDialog &d) {
        ++shown;
        EXPECT_TRUE(Enabled(0, 0, 0));
        frame->btnEdit()->click();
        emit frame->Grid()->rowDoubleClicked(0);
        frame->Actions().Add();
        d.reject();
    });
    frame->btnEdit()->click();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());
    EXPECT_TRUE(Enabled(1, 1, 1));
}

TEST_F(TableFrame, Screenshot)
{
    AddFuel(1, 10, QStringLiteral("ДТ"));
    AddFuel(2, 20, QStringLiteral("АИ-95"));
    Setup();
    frame->resize(336, 243);
    frame->show();
    Settle();
    Shot(*frame, QStringLiteral("table_frame"));
    EXPECT_TRUE(Enabled(1, 1, 1));
}

}  // namespace
