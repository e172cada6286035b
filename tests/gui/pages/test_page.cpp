/*
 * Tests the sample fuel page as a whole. It covers when the page reads and rereads, how reloads
 * wait for an open record dialog, and sorting by title clicks and by the layout's arrows. It also
 * covers deleting with a question and with a refusal from the database, actions under rights and
 * without a dialog class, copying and column widths kept in desktop.ini. Further cases are a
 * failed open, print and export output, and reading a large journal on demand. Page::SetUp adds
 * three fuels whose FuelNo order (10, 20, 30) differs from their ids (2, 3, 1), so each order can
 * be told by the ids.
 */
#include "core/user.h"
#include "pages/pageoutput.h"
#include "platform/base/exception.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/grid.h"
#include "platform/ini/inifile.h"
#include "tests/gui/pages/pagesfixture.h"
#include "tests/gui/pages/samplepage.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

namespace {

// The fuel page with a question for its next delete.
class QuestionPage : public TfrPageFuel {
public:
    using TfrPageFuel::TfrPageFuel;
    // The question serves the next delete only; later deletes ask the default question again.
    void AskNext(const QString &question) { FDeleteConfirm = question; }
};

// Ids in the data set's order, unsorted, so order checks see the page's order.
QList<int> Ids(db::DataSet &ds)
{
    QList<int> ids;
    for (int i = 0; i < ds.rowCount(); ++i) ids << ds.row(i).asInteger(QStringLiteral("id"));
    return ids;
}

// Returns 0 when the data set has no current row.
int CurrentId(db::DataSet &ds) { return ds.currentRow() < 0 ? 0 : ds.record().asInteger(QStringLiteral("id")); }

class Page : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        AddFuel(1, 30, QStringLiteral("ДТ"));
        AddFuel(2, 10, QStringLiteral("аи-92"));
        AddFuel(3, 20, QStringLiteral("АИ-95"));
        // Prices become 10.5, 21 and 31.5 for ids 1, 2 and 3, so the price order equals the id
        // order.
        Exec(QStringLiteral(R"(update "Fuel" set "Price" = "FuelId" * 10.5)"));
    }
    void TearDown() override
    {
        // The links are shared, so lambdas that capture a test's locals must not survive it.
        Links.PrintPage = nullptr;
        Links.ExportPage = nullptr;
        PagesTest::TearDown();
    }
    int FuelCount() { return Value(QStringLiteral(R"(select count(*) from "Fuel")")).toInt(); }
};

TEST_F(Page, ReloadRules)
{
    TfrPageFuel page(nullptr);
    EXPECT_FALSE(page.DataSet().isOpen());  // opened at the first showing, not at creation
    page.Reload(false);
    ASSERT_EQ(Ids(page.DataSet()), (QList<int>{2, 3, 1}));  // by the first column, ascending

    AddFuel(4, 5, QStringLiteral("Газ"));
    const qint64 read = page.DataSet().rowsRead();
    page.Reload(false);  // an open page is not reread
    EXPECT_EQ(page.DataSet().rowsRead(), read);
    EXPECT_EQ(page.DataSet().rowCount(), 3);

    // Moving the current row is what LastId reports and what Reload(true) returns to.
    page.DataSet().locate(QStringLiteral("id"), 3);
    EXPECT_EQ(page.LastId(), 3);
    page.Reload(true);  // reread, back on the same row
    // The new fuel's FuelNo of 5 puts it first.
    EXPECT_EQ(Ids(page.DataSet()), (QList<int>{4, 2, 3, 1}));
    EXPECT_EQ(CurrentId(page.DataSet()), 3);

    Exec(QStringLiteral(R"(delete from "Fuel" where "FuelId" = 3)"));
    page.Reload(true);  // the row is gone: the first row is current
    EXPECT_EQ(CurrentId(page.DataSet()), 4);
}

// Reloads asked for while a record dialog is open are done once, forced,
// after it closes; without one the page is not reread after the dialog.
TEST_F(Page, ReloadWaitsForTheRecordDialog)
{
    TfrPageFuel page(nullptr);
    page.Reload(false);
    page.DataSet().locate(QStringLiteral("id"), 3);

    qint64 read = page.DataSet().rowsRead();
    dialogs_.handlers.push_back([&](QDialog &d) {
        auto &edit = static_cast<TfmFuelEdit &>(d);
        // The page stays locked while its record dialog is up.
        EXPECT_TRUE(page.Locked());
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Редактирование"));
        Type(edit.edName, QStringLiteral("АИ-95 Премиум"));
        edit.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
    });
    page.acEdit()->trigger();
    // Saving through the dialog rereads nothing when no reload was asked for.
    EXPECT_EQ(page.DataSet().rowsRead(), read);
    EXPECT_EQ(Value(QStringLiteral(R"(select "FuelName" from "Fuel" where "FuelId" = 3)")).toString(),
              QStringLiteral("АИ-95 Премиум"));

    dialogs_.handlers.push_back([&](QDialog &d) {
        auto &edit = static_cast<TfmFuelEdit &>(d);
        AddFuel(7, 70, QStringLiteral("Газ"));  // a synchronisation stored rows meanwhile
        // Two forced reloads under the dialog collapse into one pending reload.
        page.Reload(true);
        page.Reload(true);
        EXPECT_TRUE(page.ReloadPending());
        EXPECT_EQ(page.DataSet().rowCount(), 3);  // nothing reread under the dialog
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Новая запись"));
        Type(edit.edNo, QStringLiteral("40"));
        Type(edit.edName, QStringLiteral("Керосин"));
        edit.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
    });
    read = page.DataSet().rowsRead();
    page.acAdd()->trigger();
    EXPECT_FALSE(page.Locked());
    EXPECT_FALSE(page.ReloadPending());
    // Five rows: the three fuels, the one added under the dialog and the one saved through it.
    EXPECT_EQ(page.DataSet().rowsRead(), read + 5);  // one reread of the five rows
    EXPECT_EQ(page.DataSet().rowCount(), 5);
    // After the reread, the saved record is the current row.
    EXPECT_EQ(page.DataSet().record().asString(QStringLiteral("FuelName")), QStringLiteral("Керосин"));
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
}

// A failure inside the dialog releases the lock and still does the reload
// that was asked for meanwhile.
TEST_F(Page, FailureInsideTheDialogStillReloads)
{
    TfrPageFuel page(nullptr);
    page.Reload(false);
    dialogs_.handlers.push_back([&](QDialog &) {
        AddFuel(7, 70, QStringLiteral("Газ"));
        page.Reload(true);
        throw Exception(QStringLiteral("lost connection"));
    });
    // Called directly, so the exception from the dialog handler reaches the test.
    EXPECT_THROW(page.acAddExecute(), Exception);
    EXPECT_FALSE(page.Locked());
    EXPECT_FALSE(page.ReloadPending());
    // The reload asked for under the dialog still ran and picked up the fourth fuel.
    EXPECT_EQ(page.DataSet().rowCount(), 4);
    EXPECT_EQ(page.DataSet().state(), db::DataSet::State::Browse);
}

TEST_F(Page, SortingByTitleClicksFollowsTheField)
{
    // The page file puts the price first: the default order is the first
    // column's, whatever its place in the layout.
    WritePageFile(QStringLiteral("frPageFuel"), QStringLiteral("[Price]\r\nindex=0\r\n"));
    TfrPageFuel page(nullptr);
    page.Reload(false);
    EXPECT_TRUE(page.CurrentSql().endsWith(QStringLiteral(R"(order by "Price" ASC)")))
        << page.CurrentSql().toStdString();
    EXPECT_EQ(Ids(page.DataSet()), (QList<int>{1, 2, 3}));

    grid::DataSetModel &m = *page.Model();
    const int name = m.columnOf(QStringLiteral("FuelName"));
    const int price = m.columnOf(QStringLiteral("Price"));
    ASSERT_EQ(price, 0);
    ASSERT_EQ(name, 2);
    page.gridTitleBtnClick(name);  // the page's own expression for names
    EXPECT_EQ(m.column(name).sortMarker, grid::SortMarker::Up);
    // Upper-casing sorts "аи-92" and "АИ-95" together before "ДТ", giving ids 2, 3, 1.
    EXPECT_TRUE(page.CurrentSql().endsWith(QStringLiteral(R"(order by upper("FuelName") ASC, "FuelNo" ASC)")));
    EXPECT_EQ(Ids(page.DataSet()), (QList<int>{2, 3, 1}));
    page.gridTitleBtnClick(name);
    EXPECT_EQ(m.column(name).sortMarker, grid::SortMarker::Down);
    // Descending puts DESC on each expression, so the order reverses to 1, 3, 2.
    EXPECT_EQ(Ids(page.DataSet()), (QList<int>{1, 3, 2}));
    page.gridTitleBtnClick(price);  // another column: ascending; the other keeps its arrow
    EXPECT_EQ(m.column(price).sortMarker, grid::SortMarker::Up);
    EXPECT_EQ(m.column(name).sortMarker, grid::SortMarker::Down);
    EXPECT_EQ(page.SortField(), QStringLiteral("Price"));
    page.gridTitleBtnClick(price);
    // The second click on the same title turns it to descending.
    EXPECT_EQ(Ids(page.DataSet()), (QList<int>{3, 2, 1}));
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
}

// The first reload sorts by the first column, in the present order, whose
// title shows an arrow, in the arrow's direction.
TEST_F(Page, FirstOrderFromTheLayoutsArrows)
{
    const struct {
        const char *field;
        grid::SortMarker marker;
        const char *orderBy;
        QList<int> ids;
    } cases[] = {
        {"Price", grid::SortMarker::Down, R"(order by "Price" DESC)", {3, 2, 1}},
        {"FuelName", grid::SortMarker::Up, R"(order by upper("FuelName") ASC, "FuelNo" ASC)", {2, 3, 1}},
        {"FuelName", grid::SortMarker::Down, R"(order by upper("FuelName") DESC, "FuelNo" DESC)", {1, 3, 2}},
    };
    for (const auto &c : cases) {
        TPageLayout layout = TfrPageFuel::Layout();
        for (grid::Column &column : layout.Columns)
            if (column.field == QLatin1String(c.field)) column.sortMarker = c.marker;
        struct ArrowPage : TfrPageFuel {
            // Arrows set on the model after construction are read by the first reload.
            ArrowPage(const TPageLayout &l) : TfrPageFuel(nullptr) { Model()->setColumns(l.Columns); }
        } page(layout);
        page.Reload(false);
        EXPECT_TRUE(page.CurrentSql().endsWith(QLatin1String(c.orderBy))) << page.CurrentSql().toStdString();
        EXPECT_EQ(Ids(page.DataSet()), c.ids) << c.orderBy;
    }
}

TEST_F(Page, DeleteAsksAndCommits)
{
    QuestionPage page(nullptr);
    page.Reload(false);
    page.DataSet().locate(QStringLiteral("id"), 3);
    // Answering No deletes nothing.
    dialogs_.answers = {QMessageBox::No};
    page.acDel()->trigger();
    EXPECT_EQ(FuelCount(), 3);
    page.AskNext(QStringLiteral("Удалить АИ-95?"));
    // Two answers: one for this delete and one for the next.
    dialogs_.answers = {QMessageBox::Yes, QMessageBox::Yes};
    page.acDel()->trigger();
    EXPECT_EQ(FuelCount(), 2);  // committed: another transaction sees it
    page.acDel()->trigger();    // the own question served one delete only
    EXPECT_EQ(dialogs_.messageTexts(), (QStringList{"Удалить запись?", "Удалить АИ-95?", "Удалить запись?"}));
    for (const auto &m : dialogs_.messages) EXPECT_EQ(m.kind, DialogService::Kind::Confirmation);
    EXPECT_EQ(FuelCount(), 1);
    // Edit stays enabled while any row remains.
    EXPECT_TRUE(page.acEdit()->isEnabled());
    dialogs_.answers = {QMessageBox::Yes};
    page.acDel()->trigger();
    // The last row gone: nothing left to edit or delete.
    EXPECT_EQ(FuelCount(), 0);
    EXPECT_TRUE(page.acAdd()->isEnabled());
    EXPECT_FALSE(page.acEdit()->isEnabled());
    EXPECT_FALSE(page.acDel()->isEnabled());
}

// A row another row still needs stays, and the operator reads what needs
// it, the engine's text beneath; the page goes on deleting other rows.
TEST_F(Page, ADeleteARowStillNeededRefusesSaysWhy)
{
    // A tank now refers to fuel 1, so deleting that fuel breaks FK_Tank_Fuel.
    Exec(QStringLiteral(R"(insert into "Azs" ("AzsId", "Name") values (10, 'Северная'))"));
    Exec(QStringLiteral(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume",
                             "MinLevel") values (11, 2, 10, 1, 3000, 20000, 100))"));
    QuestionPage page(nullptr);
    page.Reload(false);
    ASSERT_TRUE(page.DataSet().locate(QStringLiteral("id"), 1));
    dialogs_.answers = {QMessageBox::Yes};
    page.acDel()->trigger();
    // Two messages: the question first, then the error.
    ASSERT_EQ(dialogs_.messages.size(), 2u);
    EXPECT_EQ(dialogs_.messages[1].kind, DialogService::Kind::Error);
    // The error gives the readable reason, a blank line, then the engine's text.
    const QStringList parts = dialogs_.messages[1].text.split(QStringLiteral("\n\n"));
    ASSERT_GE(parts.size(), 2) << dialogs_.messages[1].text.toStdString();
    EXPECT_EQ(parts[0],
              QStringLiteral("Вид топлива «ДТ» нельзя удалить: на него ссылается резервуар 2 АЗС «Северная»"));
    EXPECT_TRUE(parts[1].contains(QStringLiteral("FK_Tank_Fuel"))) << parts[1].toStdString();
    EXPECT_EQ(FuelCount(), 3);
    // The refused row also stays in the page's data set.
    EXPECT_EQ(page.DataSet().rowCount(), 3);

    ASSERT_TRUE(page.DataSet().locate(QStringLiteral("id"), 3));
    dialogs_.answers = {QMessageBox::Yes};
    page.acDel()->trigger();
    EXPECT_EQ(FuelCount(), 2);
}

TEST_F(Page, RecordActionsFollowRightsAndTheDialogClass)
{
    {
        TfrPageFuel page(nullptr);
        page.Reload(false);
        EXPECT_TRUE(page.acAdd()->isEnabled() && page.acEdit()->isEnabled() && page.acDel()->isEnabled());
    }
    // This user has only the one right.
    CurrentUser = std::make_unique<TUser>(QStringLiteral("Оператор"), 1 << rightFuelJournals);
    {
        TfrPageFuel page(nullptr);
        page.Reload(false);
        for (QAction *a : {page.acAdd(), page.acEdit(), page.acDel()}) {
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
            EXPECT_TRUE(a->isVisible());
        }
        EXPECT_THROW(page.acDelExecute(), Exception);  // the right is checked when it runs, too
        EXPECT_EQ(FuelCount(), 3);
    }
    {
        TPageLayout layout = TfrPageFuel::Layout();
        layout.EditFormClass = nullptr;  // a read-only page
        TfrPageCustom page(nullptr, layout);
        page.Reload(false);
        for (QAction *a : {page.acAdd(), page.acEdit(), page.acDel()})
            EXPECT_FALSE(a->isEnabled() || a->isVisible()) << a->text().toStdString();
        EXPECT_EQ(page.acCopy()->text(), QStringLiteral("Копировать"));
    }
}

TEST_F(Page, CopyPutsTheCurrentCellOnTheClipboard)
{
    TfrPageFuel page(nullptr);
    page.Reload(false);
    // Row 1 is FuelNo 20, "АИ-95", in the default order.
    page.Grid()->setCurrentIndex(page.Model()->index(1, page.Model()->columnOf(QStringLiteral("FuelName"))));
    page.acCopy()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("АИ-95"));
}

TEST_F(Page, ColumnWidthsFollowPositions)
{
    // The check below shows the price column placed first.
    WritePageFile(QStringLiteral("frPageFuel"), QStringLiteral("[Price]\r\nindex=0x0\r\n"));
    // Widths are keyed by one-based position, and only the page's own section is read and written.
    WriteDesktop(QStringLiteral("[frPageFuel]\r\ncol_1=111\r\ncol_3=133\r\n[other]\r\ncol_1=5\r\n"));
    {
        TfrPageFuel page(nullptr);  // never shown: the stored widths stay as they are
    }
    // A page that was never shown writes no widths.
    EXPECT_EQ(IniFile(DesktopPath()).readInteger(QStringLiteral("frPageFuel"), QStringLiteral("col_2"), -1), -1);
    {
        TfrPageFuel page(nullptr);
        page.Reload(false);
        const grid::DataSetModel &m = *page.Model();
        EXPECT_EQ(m.column(0).field, QStringLiteral("Price"));
        EXPECT_EQ(m.column(0).width, 111);
        EXPECT_EQ(m.column(1).width, 90);  // no key: the layout's
        EXPECT_EQ(m.column(2).width, 133);
        // Grid position 1 is saved under col_2 when the page is destroyed.
        page.Grid()->setColumnWidth(1, 77);
    }
    const IniFile desktop(DesktopPath());
    EXPECT_EQ(desktop.readInteger(QStringLiteral("frPageFuel"), QStringLiteral("col_1"), -1), 111);
    EXPECT_EQ(desktop.readInteger(QStringLiteral("frPageFuel"), QStringLiteral("col_2"), -1), 77);
    EXPECT_EQ(desktop.readInteger(QStringLiteral("frPageFuel"), QStringLiteral("col_3"), -1), 133);
    // Other sections of desktop.ini are kept as they were.
    EXPECT_EQ(desktop.readInteger(QStringLiteral("other"), QStringLiteral("col_1"), -1), 5);
}

// A statement the database refuses leaves the page closed and empty; the
// next reload that succeeds opens it and reads the widths then.
TEST_F(Page, AFailedOpenLeavesThePageClosedUntilTheNextReload)
{
    WriteDesktop(QStringLiteral("[frPageLater]\r\ncol_1=99\r\n"));
    TPageLayout layout = TfrPageFuel::Layout();
    layout.Name = QStringLiteral("frPageLater");
    // Points the select at a table that does not exist yet.
    layout.SelectSql.replace(QStringLiteral(R"(from "Fuel")"), QStringLiteral(R"(from "Later")"));
    TfrPageCustom page(nullptr, layout);
    EXPECT_THROW(page.Reload(false), std::exception);
    EXPECT_FALSE(page.DataSet().isOpen());
    EXPECT_EQ(page.Model()->rowCount(), 0);
    Exec(QStringLiteral(R"(create table "Later" ("FuelId" integer, "FuelNo" integer, "FuelName" varchar(20),
                           "Price" double precision))"));
    Exec(QStringLiteral(R"(insert into "Later" values (1, 1, 'ДТ', 1))"));
    page.Reload(false);
    EXPECT_EQ(page.DataSet().rowCount(), 1);
    // The stored width is read at the first successful open.
    EXPECT_EQ(page.Model()->column(0).width, 99);
}

TEST_F(Page, PrintAndExportTakeTheCurrentStatementAndVisibleColumns)
{
    // Hides the FuelNo column.
    WritePageFile(QStringLiteral("frPageFuel"), QStringLiteral("[FuelNo]\r\nvisible=0\r\n"));
    TfrPageFuel page(nullptr);
    EXPECT_THROW(page.PrintReport(), Exception);  // no report engine installed
    auto *filter = static_cast<TfmFuelFilter *>(page.Filter());
    filter->edName->setText(QStringLiteral("аи%"));
    filter->btnApplyClick();

    TPageOutput printed, exported;
    Links.PrintPage = [&](const TPageOutput &out) {
        printed = out;
        EXPECT_EQ(out.Variable(QStringLiteral("filter")).toString(), page.lblFilter()->text());
        EXPECT_EQ(out.Variable(QStringLiteral("x")).toString(), QStringLiteral("-x-"));
    };
    Links.ExportPage = [&](const TPageOutput &out) { exported = out; };
    page.PrintReport();
    page.ExportToExcel();
    for (const TPageOutput *out : {&printed, &exported}) {
        EXPECT_EQ(out->DataSetName, QStringLiteral("tbl_fuel"));
        EXPECT_EQ(out->Sql, page.CurrentSql());
        // The typed text is bound upper-cased, not written into the statement.
        EXPECT_EQ(out->Params, (QVariantHash{{"fwh_1", "АИ%"}}));
        EXPECT_EQ(out->DataSet, &page.DataSet());
        QStringList fields;
        for (const grid::Column &c : out->Columns) fields << c.field;
        // Only visible columns, in order, so the hidden FuelNo is left out.
        EXPECT_EQ(fields, (QStringList{"FuelName", "Price"}));
    }
    // The print template is named from ReportName. The export template is taken from the
    // perspective folder.
    EXPECT_EQ(QFileInfo(printed.TemplateFile).fileName(), QStringLiteral("fuels.fr3"));
    EXPECT_EQ(exported.TemplateFile, PerspectiveFile(QStringLiteral("fuels.xls")));
    ASSERT_EQ(exported.Parameters.size(), 2);
    // The workbook parameter shows the text as typed, without upper-casing.
    EXPECT_EQ(exported.Parameters[1].second.toString(), QStringLiteral("Название: аи%"));
}

// A large journal reads what the grid shows; its footers come from the
// database and a reload still comes back to a row far down.
TEST_F(Page, LargeJournalReadsOnDemand)
{
    // Adds ids 4 to 1000, giving 1000 fuels in all.
    Exec(QStringLiteral(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName", "Price")
        with recursive n (i) as (select 4 from rdb$database union all select i + 1 from n where i < 1000)
        select i, i + 100, 'F' || i, 1 from n)"));
    TPageLayout layout = TfrPageFuel::Layout();
    layout.Fetch = db::DataSet::FetchMode::OnDemand;
    TfrPageCustom page(nullptr, layout);
    page.resize(400, 300);
    page.show();
    page.Reload(false);
    Settle();
    // Only the rows the grid needs to show are read.
    EXPECT_LT(page.DataSet().rowsRead(), 300);
    // The count comes from the database, not from the rows read.
    EXPECT_EQ(page.Model()->footerText(0), QStringLiteral("Записей:  1000"));
    ASSERT_TRUE(page.DataSet().locate(QStringLiteral("id"), 250));
    EXPECT_EQ(page.LastId(), 250);
    page.Reload(true);
    EXPECT_EQ(CurrentId(page.DataSet()), 250);
    // Returning to row 250 does not read the whole journal.
    EXPECT_LT(page.DataSet().rowsRead(), 1000);
}

TEST_F(Page, SamplePageScreenshot)
{
    WritePageFile(QStringLiteral("frPageFuel"), QStringLiteral("[FuelName]\r\ntitle=Топливо|Наименование\r\n"));
    // Nine more fuels, making twelve.
    for (int i = 4; i <= 12; ++i) AddFuel(i, 100 + i, QStringLiteral("Топливо %1").arg(i));
    TfrPageFuel page(nullptr);
    page.resize(520, 320);
    page.show();
    page.Reload(false);
    auto *filter = static_cast<TfmFuelFilter *>(page.Filter());
    // With case ignored, "%т%" keeps "ДТ" and the nine "Топливо" rows, which gives the footer
    // count of 10 below.
    filter->edName->setText(QStringLiteral("%т%"));
    filter->btnApplyClick();
    page.gridTitleBtnClick(page.Model()->columnOf(QStringLiteral("FuelName")));
    page.DataSet().locate(QStringLiteral("id"), 1);
    Settle();
    // The title comes from the page file.
    EXPECT_EQ(page.Model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Топливо|Наименование"));
    EXPECT_EQ(page.Model()->footerText(0), QStringLiteral("Записей:  10"));
    Shot(page, QStringLiteral("sample_page"));
}

}  // namespace
