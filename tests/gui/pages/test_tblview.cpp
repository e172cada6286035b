/*
 * Tests the dictionary window TfmTblView through a fuel subclass whose data set uses the SQL and
 * required fields of the fuel page layout and whose edit class is the fuel record dialog. The
 * TableView fixture checks how the window takes its size and column widths from the desktop ini
 * file and writes them back on closing. It also checks how the add, edit and delete actions depend
 * on user rights, on rows and on an edit class, that deleting asks first, and that ShowView runs a
 * window of a given class and then frees it.
 */
#include "core/user.h"
#include "dictionaries/UfmTblView.h"
#include "platform/db/transaction.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/grid.h"
#include "platform/ini/inifile.h"
#include "tests/gui/pages/pagesfixture.h"
#include "tests/gui/pages/samplepage.h"

#include <QAction>

namespace {

// A dictionary of the fuels: a description and InitView.
class TfmTblViewFuel : public TfmTblView {
public:
    explicit TfmTblViewFuel(QWidget *owner) : TfmTblView(owner)
    {
        // The object name is the section name in the desktop ini file.
        setObjectName(QStringLiteral("fmTblViewFuel"));
        setWindowTitle(QStringLiteral("Топливо"));
        const TPageLayout l = TfrPageFuel::Layout();
        ds.setSelectSql(
            QStringLiteral(R"(select "FuelId" as "id", "FuelNo", "FuelName", "Price" from "Fuel" order by "FuelNo")"));
        ds.setInsertSql(l.InsertSql);
        ds.setUpdateSql(l.UpdateSql);
        ds.setDeleteSql(l.DeleteSql);
        ds.setGenerator(l.Generator, l.KeyField);
        for (const QString &f : l.RequiredFields) ds.setRequired(f);
        setColumns({grid::makeColumn("FuelNo", "Код", 12), grid::makeColumn("FuelName", "Название", 150),
                    grid::makeColumn("Price", "Цена", 60).withFormat(",0.00")});
    }
    // It is static so a test can switch it before a view is built, and TearDown restores it for
    // later tests.
    static inline bool withDialog = true;
    void InitView() override
    {
        if (withDialog) FEditClass = EditClassOf<TfmFuelEdit>();
        TfmTblView::InitView();
    }
};

class TableView : public PagesTest {
protected:
    void TearDown() override
    {
        TfmTblViewFuel::withDialog = true;
        PagesTest::TearDown();
    }
    int FuelCount() { return Value(QStringLiteral(R"(select count(*) from "Fuel")")).toInt(); }
    // Compares all three action states at once, in the order add, edit, delete, against 1 or 0
    // flags.
    static bool Enabled(TfmTblView &v, int add, int edit, int del)
    {
        return v.acAdd()->isEnabled() == bool(add) && v.acEdit()->isEnabled() == bool(edit) &&
               v.acDel()->isEnabled() == bool(del);
    }
};

TEST_F(TableView, LayoutFromDesktopIni)
{
    AddFuel(1, 10, QStringLiteral("ДТ"));
    {
        // No section: the designed size and widths, narrow ones included.
        TfmTblViewFuel view(nullptr);
        view.FormCreate();
        EXPECT_EQ(view.size(), QSize(540, 474));
        EXPECT_EQ(view.Model()->column(0).width, 12);
        EXPECT_NE(&view.ds.readTransaction(), &trSelect());  // its own transactions
        EXPECT_NE(&view.ds.updateTransaction(), &trUpdate());
    }
    // col_1 is absent and col_2 is negative, so both columns get the minimum width 20, while col_3
    // is hexadecimal 0x50, which is 80, and col_9 matches no column.
    WriteDesktop(
        QStringLiteral("[fmTblViewFuel]\r\nleft=30\r\ntop=40\r\nwidth=600\r\nheight=300\r\n"
                       "col_2=-5\r\ncol_3=0x50\r\ncol_9=70\r\n"));
    {
        TfmTblViewFuel view(nullptr);
        view.FormCreate();
        EXPECT_EQ(view.geometry(), QRect(30, 40, 600, 300));
        EXPECT_EQ(view.Model()->column(0).width, 20);  // no key, but raised to the minimum
        EXPECT_EQ(view.Model()->column(1).width, 20);
        EXPECT_EQ(view.Model()->column(2).width, 80);
        // The width is changed before closing to show that closing writes the current widths back.
        view.Grid()->setColumnWidth(1, 140);
        dialogs_.handlers.push_back([](QDialog &d) {
            Shot(d, QStringLiteral("table_view"));
            d.reject();
        });
        Dialogs().exec(view);
    }
    const IniFile desktop(DesktopPath());
    const QString s = QStringLiteral("fmTblViewFuel");
    EXPECT_EQ(desktop.readInteger(s, QStringLiteral("width"), 0), 600);
    EXPECT_EQ(desktop.readInteger(s, QStringLiteral("col_1"), 0), 20);
    EXPECT_EQ(desktop.readInteger(s, QStringLiteral("col_2"), 0), 140);
    EXPECT_EQ(desktop.readInteger(s, QStringLiteral("col_3"), 0), 80);
    EXPECT_EQ(desktop.readInteger(s, QStringLiteral("col_9"), 0), 70);  // left as it was
}

TEST_F(TableView, ActionsFollowRightsRowsAndTheDialogClass)
{
    {
        TfmTblViewFuel view(nullptr);  // empty
        view.FormCreate();
        // With no rows, only add is enabled.
        EXPECT_TRUE(Enabled(view, 1, 0, 0));
        EXPECT_EQ(view.acAdd()->toolTip(), QStringLiteral("Добавить"));
        dialogs_.handlers.push_back([&](QDialog &d) {
            auto &edit = static_cast<TfmFuelEdit &>(d);
            Type(edit.edNo, QStringLiteral("10"));
            Type(edit.edName, QStringLiteral("ДТ"));
            edit.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
        });
        view.acAdd()->trigger();
        EXPECT_EQ(FuelCount(), 1);  // committed by the view at once
        EXPECT_TRUE(Enabled(view, 1, 1, 1));
    }
    CurrentUser = std::make_unique<TUser>(QStringLiteral("Оператор"), 0x3E);  // all but right 0
    {
        TfmTblViewFuel view(nullptr);
        view.FormCreate();
        EXPECT_TRUE(Enabled(view, 0, 0, 0));
    }
    CurrentUser = std::make_unique<TUser>(QStringLiteral("Администратор"), 0x3F);
    // All rights are present here, so the actions stay disabled only because no edit class is set.
    TfmTblViewFuel::withDialog = false;
    {
        TfmTblViewFuel view(nullptr);
        view.FormCreate();
        EXPECT_TRUE(Enabled(view, 0, 0, 0));
        view.Grid()->setCurrentIndex(view.Model()->index(0, 0));
        // With no edit class, a double click opens nothing.
        emit view.Grid()->rowDoubleClicked(0);  // nothing to run
        EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());
    }
}

TEST_F(TableView, DeleteAsksThenCommitsAndTheLastRowDisablesEditAndDelete)
{
    AddFuel(1, 10, QStringLiteral("ДТ"));
    AddFuel(2, 20, QStringLiteral("Газ"));
    TfmTblViewFuel view(nullptr);
    view.FormCreate();
    // No declines the first deletion, and the two Yes answers confirm the next two.
    dialogs_.answers = {QMessageBox::No};
    view.acDel()->trigger();
    EXPECT_EQ(FuelCount(), 2);
    dialogs_.answers = {QMessageBox::Yes, QMessageBox::Yes};
    view.acDel()->trigger();
    EXPECT_EQ(FuelCount(), 1);
    EXPECT_TRUE(Enabled(view, 1, 1, 1));
    view.acDel()->trigger();
    EXPECT_EQ(FuelCount(), 0);
    EXPECT_TRUE(Enabled(view, 1, 0, 0));
    // The declined deletion asked the same question too.
    EXPECT_EQ(dialogs_.messageTexts(), (QStringList{"Удалить запись?", "Удалить запись?", "Удалить запись?"}));
}

TEST_F(TableView, ShowViewRunsAndFreesTheWindow)
{
    AddFuel(1, 10, QStringLiteral("ДТ"));
    QPointer<QDialog> shown;
    dialogs_.handlers.push_back([&](QDialog &d) {
        shown = &d;
        EXPECT_EQ(static_cast<TfmTblView &>(d).ds.rowCount(), 1);
        d.accept();
    });
    TfmTblView::ShowView(ViewClassOf<TfmTblViewFuel>(), nullptr);
    // The QPointer is null, so ShowView deleted the window, and the desktop section shows the
    // window saved its layout first.
    EXPECT_TRUE(shown.isNull());
    EXPECT_TRUE(IniFile(DesktopPath()).sectionExists(QStringLiteral("fmTblViewFuel")));
}

}  // namespace
