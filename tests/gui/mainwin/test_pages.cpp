/*
 * Tests how the main window builds, shows and drives its pages. The fixture replaces every page
 * class with a JournalPage that adds each visibility change, reload and command to a shared list,
 * so a test compares that list with the calls it expects. Page files under perspectives/RU switch
 * pages off by registered name, and a profile folder without the file falls back to "default".
 * Later tests check the right needed for synchronisation, the services the window installs for
 * other windows, and a real framework page reading through the window's transactions.
 */
#include "core/mainservices.h"
#include "core/user.h"
#include "pages/UfrPageCustom.h"
#include "platform/grid/grid.h"
#include "platform/ini/inifile.h"
#include "reports/pageoutputreport.h"
#include "reports/saledocumentopen.h"
#include "shell/UfmCardInfo.h"
#include "terminal/ui/UfmTermSync.h"
#include "tests/gui/mainwin/mainwinfixture.h"

#include <QDir>
#include <QLabel>

namespace {

// A page that notes what the main window asks of it.
class JournalPage : public TPageFrame {
public:
    // Keeps a pointer to the fixture's list, so the list must outlive the page; entries carry
    // objectName(), which for the transactions page reads frPageTransaction rather than its
    // registered name.
    JournalPage(QWidget *owner, QStringList *journal) : TPageFrame(owner), journal(journal) {}
    void SetPageVisible(bool visible) override
    {
        // The base call keeps the frame's own visibility handling; only the journal entry is added
        // on top.
        TPageFrame::SetPageVisible(visible);
        *journal << objectName() + (visible ? " shown" : " hidden");
    }
    // A trailing "!" marks a forced reload, so tests can tell acCloseOpen and RefreshPages apart
    // from the plain reload on showing.
    void Reload(bool force) override { *journal << objectName() + (force ? " reload!" : " reload"); }
    void ShowFilter() override { *journal << objectName() + " filter"; }
    void PrintReport() override { *journal << objectName() + " print"; }
    void ExportToExcel() override { *journal << objectName() + " excel"; }
    QStringList *journal;
};

// Registered names of the five page classes the fixture replaces, in the order the window
// registers them.
const char *const kNames[] = {"frPageCard", "frPageTransactions", "frPageIncome", "frPageSale", "frPageTank"};

class Pages : public MainWinTest {
protected:
    void SetUp() override
    {
        MainWinTest::SetUp();
        WriteData("devices.xml", "<devices/>");
        // Every name gets the same factory, so each page the window creates is a JournalPage
        // writing into journal.
        for (const char *name : kNames)
            PageClasses().insert(name, [this](QWidget *owner) { return new JournalPage(owner, &journal); });
    }
    void TearDown() override
    {
        MainWinTest::TearDown();
        // The registry outlives the fixture, so it is emptied to keep its lambdas, which capture
        // this fixture, from being called by a later test.
        PageClasses().clear();
    }
    // A page file in a profile folder of the language "RU".
    void PageFile(const QString &profile, const QString &name, const QString &text)
    {
        QDir().mkpath(data_ + "perspectives/RU/" + profile);
        // For profile "site" and name "frPageSale" this writes perspectives/RU/site/frPageSale.ini
        // under the data folder, the path PerspectiveFile is expected to return.
        WriteData("perspectives/RU/" + profile + "/" + name + ".ini", text);
    }
    QStringList Registered(const TfmMain &w) const
    {
        QStringList names;
        // Pages holds PageCount entries in registration order, so the list shows which pages
        // survived the page files.
        for (int i = 0; i < w.PageCount; ++i) names << w.Pages[size_t(i)].Name;
        return names;
    }
    QStringList journal;
};

TEST_F(Pages, PageFilesSwitchPagesOffByRegisteredName)
{
    // Selects the profile "site"; the later tests write only "default" files and rely on that
    // profile without any config.
    WriteData("config.ini", "[custom]\r\nperspective=site\r\n");
    // The page's registered name counts, not its component name.
    PageFile("site", "frPageTransactions", "[custom]\r\nvisible=0\r\n");
    PageFile("site", "frPageTransaction", "[custom]\r\nvisible=0\r\n");
    // A profile without the file takes the "default" one.
    PageFile("default", "frPageTank", "[Custom]\r\nVisible=0\r\n");
    // The sale page is off in "default" but on in "site"; the site file wins, so frPageSale stays
    // registered.
    PageFile("default", "frPageSale", "[custom]\r\nvisible=0\r\n");
    PageFile("site", "frPageSale", "[custom]\r\nvisible=1\r\n");

    TfmMain &w = Start();
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
    // The site folder has frPageSale.ini, so its own path is returned.
    EXPECT_EQ(w.PerspectiveFile("frPageSale.ini"), data_ + "perspectives/RU/site/frPageSale.ini");
    // Neither folder holds frPageCard.ini, yet the default path comes back: the fallback does not
    // require the file to exist.
    EXPECT_EQ(w.PerspectiveFile("frPageCard.ini"), data_ + "perspectives/RU/default/frPageCard.ini");
    // Transactions and tank are gone; card, income and sale keep their order, which makes sale
    // index 2.
    EXPECT_EQ(Registered(w), QStringList({"frPageCard", "frPageIncome", "frPageSale"}));
    // No page is current until the window is shown.
    EXPECT_EQ(w.CurrentPage, -1);
    for (QAction *a : {w.acPageTransactions, w.acPageTank}) {
        // A switched-off page's action is both hidden and disabled.
        EXPECT_FALSE(a->isVisible()) << a->text().toStdString();
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    }
    for (QAction *a : {w.acPageCards, w.acPageIncome, w.acPageSale})
        EXPECT_TRUE(a->isVisible() && a->isEnabled()) << a->text().toStdString();
    // Each page has its action's caption as its title and starts hidden.
    EXPECT_EQ(w.Pages[2].Frame->FCaption, QStringLiteral("Выдача топлива"));
    // Only the registered pages were created, and each was told once to hide.
    EXPECT_EQ(journal, QStringList({"frPageCard hidden", "frPageIncome hidden", "frPageSale hidden"}));

    // Showing the window shows the cards page.
    journal.clear();
    w.show();
    EXPECT_EQ(w.CurrentPage, 0);
    // Showing makes index 0 current and reloads it without force.
    EXPECT_EQ(journal, QStringList({"frPageCard shown", "frPageCard reload"}));
    EXPECT_EQ(w.lblHeader->text(), QStringLiteral("Топливные карты"));

    journal.clear();
    w.acPageSale->trigger();
    // ShowPage ignores a name that was never registered, so the sale page stays current.
    w.ShowPage("frPageTank");  // switched off: nothing happens
    w.acFilter->trigger();
    w.acPrint->trigger();
    w.acExcel->trigger();
    // acCloseOpen reloads the current page with force, which the journal records as "reload!".
    w.acCloseOpen->trigger();
    // Index 2 is frPageSale in the registered list, so every command reached it after the card
    // page was hidden.
    EXPECT_EQ(w.CurrentPage, 2);
    EXPECT_EQ(w.lblHeader->text(), QStringLiteral("Выдача топлива"));
    EXPECT_EQ(journal, QStringList({"frPageCard hidden", "frPageSale shown", "frPageSale reload", "frPageSale filter",
                                    "frPageSale print", "frPageSale excel", "frPageSale reload!"}));
}

// With the card page switched off in "default", nothing becomes current on show, and page commands
// reach no page until one is picked.
TEST_F(Pages, WithoutTheCardsPageNoPageIsCurrentUntilOneIsPicked)
{
    PageFile("default", "frPageCard", "[custom]\r\nvisible=0\r\n");
    TfmMain &w = Start();
    w.show();
    EXPECT_EQ(w.CurrentPage, -1);
    journal.clear();
    w.acFilter->trigger();
    w.acPrint->trigger();
    w.acExcel->trigger();
    w.acCloseOpen->trigger();
    EXPECT_TRUE(journal.isEmpty()) << journal.join(", ").toStdString();
    w.acPageTank->trigger();
    // CurrentPage is an index into Pages, so the picked page is checked through its name.
    EXPECT_EQ(w.Pages[size_t(w.CurrentPage)].Name, QStringLiteral("frPageTank"));
}

TEST_F(Pages, RefreshPagesEndsTheReadSnapshotAndSkipsTheTankPage)
{
    TfmMain &w = Start();
    // The snapshot is started when it is not running, so the check after RefreshPages sees it
    // ended rather than never begun.
    if (!w.trSelect.isActive()) w.trSelect.start();
    journal.clear();
    w.RefreshPages();
    EXPECT_FALSE(w.trSelect.isActive());
    // Every page except the tank page gets a forced reload, in registration order; the
    // transactions page appears under its component name.
    EXPECT_EQ(journal, QStringList({"frPageCard reload!", "frPageTransaction reload!", "frPageIncome reload!",
                                    "frPageSale reload!"}));
}

TEST_F(Pages, NoPageClassNoPage)
{
    // Emptied before Start, so the window creates no pages at all.
    PageClasses().clear();
    TfmMain &w = Start();
    w.show();
    EXPECT_EQ(w.PageCount, 0);
    EXPECT_EQ(w.CurrentPage, -1);
    // With no page, both the page actions and the page-command actions are disabled.
    for (QAction *a : {w.acPageCards, w.acPageTank, w.acCloseOpen, w.acFilter, w.acPrint, w.acExcel})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // The synchronisation is no page's: it stays at hand.
    EXPECT_TRUE(w.acSaveToTerminal->isEnabled());
}

TEST_F(Pages, SynchronisationNeedsRightTwo)
{
    // Permissions 59 is 0x3B, the same rights given to CurrentUser below.
    Exec(R"(insert into "User" ("UserId", "Active", "Name", "Psw", "Permissions") values (1, 1, 'Кассир', 'x', 59))");
    TfmMain &w = Start();  // the login is cancelled: no user, no right
    // The cancelled login leaves CurrentUser empty; the trigger then refuses with "Нет прав" and
    // opens no window.
    ASSERT_FALSE(CurrentUser);
    w.acSaveToTerminal->trigger();
    EXPECT_FALSE(fmTermSync);
    ASSERT_FALSE(dialogs_.messages.empty());
    EXPECT_EQ(dialogs_.messages.back().text, QStringLiteral("Нет прав"));

    dialogs_.messages.clear();
    // 0x3B is 0b111011: bits 0, 1, 3, 4 and 5 are set and bit 2 is clear, so the user is still
    // refused.
    CurrentUser = std::make_unique<TUser>("Кассир", 0x3B);  // rights 0, 1, 3, 4, 5
    w.acSaveToTerminal->trigger();
    EXPECT_FALSE(fmTermSync);
    // Exactly one box, the one from this trigger, since the list was cleared before it.
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("Нет прав"));

    // 0x04 is bit 2 alone, and that is enough to open the window.
    CurrentUser = std::make_unique<TUser>("Кассир", 0x04);
    w.acSaveToTerminal->trigger();
    ASSERT_TRUE(fmTermSync);
    EXPECT_TRUE(fmTermSync->isVisible());
    // Closed here so the window does not outlive the test.
    fmTermSync->close();
}

// Every link between windows is the window's own, on the services it
// installs: the card window, the sale documents, print and export through
// the report engine, and the synchronisation window's host.
TEST_F(Pages, TheWindowLinksTheOtherWindowsThroughItsServices)
{
    using TShowCard = void (*)(const QString &, QWidget *);
    using TOutput = void (*)(const TPageOutput &);
    using TSaleOpen = void (*)(TSaleDocument, db::DataSet &, QWidget *);
    TfmMain &w = Start();
    // Start installs the main services; the last test shows they go away with the window.
    ASSERT_TRUE(HasMainServices());
    const TWindowLinks &links = MainServices().Links;
    // target<T>() is non-null only if the std::function holds a plain function pointer of exactly
    // type T, so the comparison below checks the very function and not just some callable.
    ASSERT_TRUE(links.ShowCard.target<TShowCard>());
    EXPECT_EQ(*links.ShowCard.target<TShowCard>(), &TfmCardInfo::ShowCard);
    ASSERT_TRUE(links.PrintPage.target<TOutput>());
    EXPECT_EQ(*links.PrintPage.target<TOutput>(), &PrintPageReport);
    ASSERT_TRUE(links.ExportPage.target<TOutput>());
    EXPECT_EQ(*links.ExportPage.target<TOutput>(), &ExportPageWorkbook);
    ASSERT_TRUE(links.OpenSaleDocument.target<TSaleOpen>());
    EXPECT_EQ(*links.OpenSaleDocument.target<TSaleOpen>(), &OpenSaleDocument);

    // The synchronisation host is the window itself, and its terminal list matches the window's
    // count.
    EXPECT_EQ(links.TermSync.Owner, &w);
    ASSERT_TRUE(links.TermSync.Terminals);
    EXPECT_EQ(links.TermSync.Terminals().size(), w.TerminalCount());
    // The remaining callbacks only need to be set.
    EXPECT_TRUE(links.TermSync.SetAutoSyncTimer && links.TermSync.RefreshData && links.TermSync.WindowDestroyed);
}

// A page of the framework reads through the window's shared read
// transaction and saves its widths through the window's desktop file when
// the window goes.
TEST_F(Pages, FrameworkPagesUseTheWindowsServices)
{
    PageClasses().clear();
    // A single real framework page replaces the journal pages, under the card page's name, so it
    // is Pages[0].
    PageClasses().insert("frPageCard", [](QWidget *owner) -> TPageFrame * {
        TPageLayout l;
        l.Name = "frPageCard";
        l.SelectSql = R"(select "FuelId" as "id", "FuelNo", "FuelName" from "Fuel" /*order by @sort*/)";
        // Widths 50 and 120 are the starting widths; the first one is what the desktop file keeps
        // below.
        l.Columns = {grid::makeColumn("FuelNo", "Код", 50), grid::makeColumn("FuelName", "Название", 120)};
        l.FilterClass = FilterClassOf<TfmFilter>();
        return new TfrPageCustom(owner, l);
    });
    Exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (1, 1, 'ДТ'))");
    Exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (2, 2, 'АИ-95'))");
    TfmMain &w = Start();
    w.show();
    auto *page = dynamic_cast<TfrPageCustom *>(w.Pages[0].Frame);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->objectName(), QStringLiteral("frPageCard"));
    // Two rows come from the two inserts; on failure any message texts are printed.
    EXPECT_EQ(page->DataSet().rowCount(), 2) << dialogs_.messageTexts().join(" / ").toStdString();
    // The page's data set reads and writes through the window's own transactions.
    EXPECT_EQ(&page->DataSet().readTransaction(), &w.trSelect);
    EXPECT_EQ(&page->DataSet().updateTransaction(), &w.trUpdate);
    // Column index 1 is widened to 150; the desktop file stores it under col_2, because its keys
    // count from 1.
    page->Grid()->setColumnWidth(1, 150);
    // Destroying the window removes the services and writes the page widths.
    window_.reset();
    EXPECT_FALSE(HasMainServices());
    const IniFile desktop(data_ + "desktop.ini");
    // col_1 keeps its layout width of 50, and col_2 holds the changed 150.
    EXPECT_EQ(desktop.readInteger("frPageCard", "col_1", 0), 50);
    EXPECT_EQ(desktop.readInteger("frPageCard", "col_2", 0), 150);
}

}  // namespace
