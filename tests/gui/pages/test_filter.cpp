/*
 * Tests the page filter over the fixture's database. Typed text and list choices become bound
 * parameters, never statement text, and a period covers its whole end minute. The filter line, the
 * report variable and the workbook parameter show the same conditions. The dialog's Clear, Apply
 * and Esc, and its list loading, follow fixed rules. ScriptFilter takes its conditions and list
 * loading from static callbacks, so a page that creates the filter from its class still runs the
 * test's code. Filter::TearDown resets those callbacks.
 */
#include "platform/db/sqltext.h"
#include "platform/base/exception.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "tests/gui/pages/pagesfixture.h"
#include "tests/gui/pages/samplepage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// A filter whose conditions the test writes.
class ScriptFilter : public TfmFilter {
public:
    explicit ScriptFilter(QWidget *owner) : TfmFilter(owner) {}
    // Static because the page creates the filter itself, so the hooks must be set before the page
    // or filter is built.
    static inline std::function<void(ScriptFilter &)> conditions;
    static inline std::function<void()> lists;

protected:
    void LoadLists() override
    {
        // With no hook set, no list is loaded.
        if (lists) lists();
    }
    void BuildConditions() override
    {
        TfmFilter::BuildConditions();
        if (conditions) conditions(*this);
    }
};

// The fuel page with the test's own filter, its protected hooks opened.
class ScriptPage : public TfrPageCustom {
public:
    explicit ScriptPage(QWidget *owner) : TfrPageCustom(owner, layout()) {}
    using TfrPageCustom::PrepareExcelReport;
    using TfrPageCustom::ReportGetValue;

private:
    static TPageLayout layout()
    {
        TPageLayout l = TfrPageFuel::Layout();
        l.FilterClass = FilterClassOf<ScriptFilter>();
        // These extra keys exist only for the tests' own conditions. "Now" compares
        // current_timestamp rather than a column.
        l.FilterFields.insert(QStringLiteral("Status"), {QStringLiteral(R"("FuelId")")});
        l.FilterFields.insert(QStringLiteral("Now"), {QStringLiteral("current_timestamp")});
        l.FilterFields.insert(QStringLiteral("Names"), {QStringLiteral(R"("FuelName")")});
        return l;
    }
};

// Sorted, so comparisons ignore the order the page read the rows in.
QStringList Names(db::DataSet &ds)
{
    QStringList names;
    for (int i = 0; i < ds.rowCount(); ++i) names << ds.row(i).asString(QStringLiteral("FuelName"));
    names.sort();
    return names;
}

class Filter : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        // The names hold a quote, placeholder-like texts, markup, mixed case and the wildcards %
        // and _, so any text spliced into the statement would change the result. Each fuel's id
        // and number equal its position, 1 to 8.
        const char *names[] = {"A'95", "?1", "<b>", "ДТ", "Аи-92", "?sort", "50%", "500"};
        int id = 1;
        for (const char *name : names) {
            AddFuel(id, id, QString::fromUtf8(name));
            ++id;
        }
    }
    void TearDown() override
    {
        // The callbacks capture locals by reference, so they must not outlive this test.
        ScriptFilter::conditions = nullptr;
        ScriptFilter::lists = nullptr;
        PagesTest::TearDown();
    }
};

// What the operator types is a value, never statement text: quotes,
// placeholder-like texts and markup match literally, without regard to case
// and without added wildcards.
TEST_F(Filter, TypedTextMatchesLiterally)
{
    TfrPageFuel page(nullptr);
    auto *filter = static_cast<TfmFuelFilter *>(page.Filter());
    // Reload(false) opens the closed page, reading all eight rows.
    page.Reload(false);
    ASSERT_EQ(page.DataSet().rowCount(), 8);
    // A typed % or _ still acts as a wildcard, but none is added. So "аи" finds nothing, while
    // "аи%" finds "Аи-92". "50_" finds both "500" and "50%", and spaces alone trim to nothing and
    // add no condition.
    const struct {
        const char *typed;
        QStringList expected;
    } cases[] = {
        {"a'95", {"A'95"}},
        {"?1", {"?1"}},
        {"?sort", {"?sort"}},
        {"<b>", {"<b>"}},
        {"  дт  ", {"ДТ"}},
        {"аи%", {"Аи-92"}},
        {"аи", {}},
        {"50_", {"500", "50%"}},
        {"50%", {"50%", "500"}},
        {"a text much longer than any fuel name can be", {}},
        {"   ", {"50%", "500", "<b>", "?1", "?sort", "A'95", "ДТ", "Аи-92"}},
    };
    for (const auto &c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        filter->edName->setText(typed);
        filter->btnApplyClick();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(Names(page.DataSet()), expected) << c.typed;
        // The statement holds a parameter where the text was typed.
        EXPECT_FALSE(page.CurrentSql().contains(typed.trimmed().toUpper()) && !typed.trimmed().isEmpty())
            << page.CurrentSql().toStdString();
        if (typed.trimmed().isEmpty()) {
            EXPECT_TRUE(filter->Conditions().isEmpty());
            EXPECT_EQ(page.lblFilter()->text(), QStringLiteral("   <b>Фильтр не установлен</b>"));
        } else {
            // The line shows the text as typed, escaped for the label.
            ASSERT_EQ(filter->Conditions().size(), 1);
            EXPECT_EQ(ShownValue(filter->Conditions()[0]), typed);
            // The label shows the text HTML-escaped, after the bold caption and followed by one
            // space.
            EXPECT_EQ(page.lblFilter()->text(), QStringLiteral("  <b>Название: </b>") + typed.toHtmlEscaped() + u' ');
        }
    }
    // No case raised an error message.
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
}

TEST_F(Filter, MarkupTypedByTheOperatorIsShownAsText)
{
    TfrPageFuel page(nullptr);
    auto *filter = static_cast<TfmFuelFilter *>(page.Filter());
    filter->edName->setText(QStringLiteral("<b>"));
    filter->btnApplyClick();
    EXPECT_EQ(page.lblFilter()->text(), QStringLiteral("  <b>Название: </b>&lt;b&gt; "));
    page.resize(400, 200);
    page.show();
    Settle();
    Shot(page, QStringLiteral("filter_line_markup"));
}

TEST_F(Filter, LineReportVariableAndWorkbookParameter)
{
    const QDateTime from(QDate(2024, 3, 1), QTime(0, 0));
    const QDateTime to(QDate(2024, 3, 1), QTime(23, 59));
    // The first entry carries key 0 and so adds no condition. "Активна" carries key 1.
    QComboBox status;
    status.addItem(QStringLiteral("-все-"), 0);
    status.addItem(QStringLiteral("Активна"), 1);
    status.setCurrentIndex(1);
    ScriptFilter::conditions = [&](ScriptFilter &f) {
        f.AddListCondition(QStringLiteral("Status"), &status, QStringLiteral("Статус карты"));
        f.AddPeriodCondition(QStringLiteral("Now"), true, true, from, to, QStringLiteral("Период"));
    };
    ScriptPage page(nullptr);
    const QString line =
        QStringLiteral("  <b>Статус карты: </b>Активна <b>Период: </b> с 01.03.24 00:00 по 01.03.24 23:59 ");
    // Conditions appear in the order they were added. The period shows two-digit years and
    // minutes.
    EXPECT_EQ(page.lblFilter()->text(), line);
    // Report variable names are case-sensitive. An unknown name, such as "Filter" or "now", comes
    // back wrapped in hyphens.
    EXPECT_EQ(page.ReportGetValue(QStringLiteral("filter")).toString(), line);
    EXPECT_EQ(page.ReportGetValue(QStringLiteral("Filter")).toString(), QStringLiteral("-Filter-"));
    EXPECT_EQ(page.ReportGetValue(QStringLiteral("now")).toString(), QStringLiteral("-now-"));
    TPageOutput out;
    page.PrepareExcelReport(out);
    // The workbook gets "now" first, then "filter". The filter text has its markup dropped and its
    // conditions joined by "; ".
    ASSERT_EQ(out.Parameters.size(), 2);
    EXPECT_EQ(out.Parameters[0].first, QStringLiteral("now"));
    EXPECT_EQ(out.Parameters[1].first, QStringLiteral("filter"));
    EXPECT_EQ(out.Parameters[1].second.toString(),
              QStringLiteral("Статус карты: Активна; Период:  с 01.03.24 00:00 по 01.03.24 23:59"));
}

// List entries: the first adds nothing; a key of 1 or more is compared as
// a number; an entry without one as its text, bound like any value.
TEST_F(Filter, ListConditions)
{
    // Entries 0 and 2 carry key 0 and entry 1 carries none. Only entry 0, the first, adds nothing.
    // The other two match by their text.
    QComboBox names;
    names.addItem(QStringLiteral("-все-"), 0);
    names.addItem(QStringLiteral("A'95"));
    names.addItem(QStringLiteral("?1"), 0);
    ScriptFilter::conditions = [&](ScriptFilter &f) {
        f.AddListCondition(QStringLiteral("Names"), &names, QStringLiteral("Топливо"));
    };
    ScriptPage page(nullptr);
    page.Reload(false);
    const struct {
        int entry;
        QStringList expected;
    } cases[] = {{0, Names(page.DataSet())}, {1, {"A'95"}}, {2, {"?1"}}, {-1, Names(page.DataSet())}};
    for (const auto &c : cases) {
        names.setCurrentIndex(c.entry);
        page.Filter()->btnApplyClick();
        EXPECT_EQ(Names(page.DataSet()), c.expected) << c.entry;
        // Index -1, with nothing chosen, adds no condition either.
        EXPECT_EQ(page.Filter()->Conditions().size(), c.entry > 0 ? 1 : 0);
        if (c.entry > 0) {
            EXPECT_EQ(page.Filter()->Conditions()[0].Caption, QStringLiteral("Топливо"));
            EXPECT_EQ(ShownValue(page.Filter()->Conditions()[0]), names.itemText(c.entry));
        }
    }

    // A key: the fuel page's own list.
    TfrPageFuel fuels(nullptr);
    auto *filter = static_cast<TfmFuelFilter *>(fuels.Filter());
    fuels.ShowFilter();
    // Nine entries: the leading one plus the eight fuels.
    ASSERT_EQ(filter->cbFuel->count(), 9);
    filter->cbFuel->setCurrentIndex(filter->cbFuel->findText(QStringLiteral("ДТ")));
    filter->btnApplyClick();
    EXPECT_EQ(Names(fuels.DataSet()), QStringList{"ДТ"});
    // The chosen key is bound as the fwh_1 parameter.
    EXPECT_TRUE(fuels.CurrentSql().contains(QStringLiteral(R"("FuelId" = :fwh_1)")))
        << fuels.CurrentSql().toStdString();
}

// A period takes in the whole last minute of its end: to 23:59 is to the
// day's last instant.
TEST_F(Filter, PeriodEndsAtTheLastInstant)
{
    Exec(QStringLiteral(R"(create table "Stamp" ("At" timestamp))"));
    const QDateTime stamps[] = {
        {QDate(2024, 2, 29), QTime(23, 59, 59, 999)}, {QDate(2024, 3, 1), QTime(0, 0)},
        {QDate(2024, 3, 1), QTime(23, 59)},           {QDate(2024, 3, 1), QTime(23, 59, 30)},
        {QDate(2024, 3, 1), QTime(23, 59, 59, 999)},  {QDate(2024, 3, 2), QTime(0, 0)},
    };
    for (const QDateTime &at : stamps) Exec(QStringLiteral(R"(insert into "Stamp" values (:at))"), {{"at", at}});

    const QDateTime from(QDate(2024, 3, 1), QTime(0, 0));
    const QDateTime to(QDate(2024, 3, 1), QTime(23, 59));
    // Both bounds find four rows: the day's midnight, 23:59, 23:59:30 and 23:59:59.999. They
    // exclude the previous day's last instant and the next midnight. Dropping either bound adds
    // one of those two rows, and dropping both gives all six.
    const struct {
        bool useFrom, useTo;
        int expected;
        QString shown;
    } cases[] = {
        {true, true, 4, QStringLiteral(" с 01.03.24 00:00 по 01.03.24 23:59")},
        {false, true, 5, QStringLiteral(" по 01.03.24 23:59")},
        {true, false, 5, QStringLiteral(" с 01.03.24 00:00")},
        {false, false, 6, QString()},
    };
    for (const auto &c : cases) {
        // A fresh filter for each case, so its conditions come only from this case's hook.
        ScriptFilter filter(nullptr);
        ScriptFilter::conditions = [&](ScriptFilter &f) {
            f.AddPeriodCondition(QStringLiteral("At"), c.useFrom, c.useTo, from, to, QStringLiteral("Период"));
        };
        // After Initialize the filter holds the hook's conditions, which the checks below read.
        filter.Initialize();
        db::DataSet ds(trSelect());
        // Turns the conditions into macro text for the "At" column plus a Bind that sets their
        // parameters.
        const TFilterMacros sql =
            BuildFilterMacros(filter.Value(), {{QStringLiteral("At"), {QStringLiteral(R"("At")")}}});
        // @wh is replaced by the conditions' text, or by nothing when the filter is empty.
        ds.setSelectSql(db::expandMacros(QStringLiteral(R"(select "At" from "Stamp" where 1=1 @wh)"), sql.Macros));
        sql.Bind(ds);
        ds.open();
        EXPECT_EQ(ds.rowCount(), c.expected) << c.shown.toStdString();
        if (c.useFrom || c.useTo) {
            ASSERT_EQ(filter.Conditions().size(), 1);
            EXPECT_EQ(filter.Conditions()[0].Caption, QStringLiteral("Период"));
            EXPECT_EQ(ShownValue(filter.Conditions()[0]), c.shown);
        } else {
            EXPECT_TRUE(filter.Conditions().isEmpty());
        }
    }
}

// Clear resets the controls only; Apply rebuilds and rereads; Esc hides;
// the lists are loaded at the first showing only.
TEST_F(Filter, ClearApplyEscAndListsLoadedOnce)
{
    TfrPageFuel page(nullptr);
    auto *filter = static_cast<TfmFuelFilter *>(page.Filter());
    page.Reload(false);
    // Reading the page does not load the filter's lists.
    EXPECT_EQ(filter->listLoads, 0);
    page.ShowFilter();
    EXPECT_EQ(filter->listLoads, 1);
    filter->cbFuel->setCurrentIndex(2);
    filter->edName->setText(QStringLiteral("дт"));
    Shot(*filter, QStringLiteral("filter_dialog"));
    QTest::mouseClick(filter->findChild<QPushButton *>(QStringLiteral("btnApply")), Qt::LeftButton);
    // Both conditions must hold: index 2 is the second fuel, "?1", so nothing also matches "дт".
    EXPECT_EQ(Names(page.DataSet()), QStringList());  // ДТ is not the second fuel
    filter->cbFuel->setCurrentIndex(0);
    QTest::keyClick(filter->edName, Qt::Key_Return);  // Enter presses Apply
    EXPECT_EQ(Names(page.DataSet()), QStringList{"ДТ"});

    // Clear empties the controls only. The applied conditions and the rows stay as they were.
    QTest::mouseClick(filter->findChild<QToolButton *>(QStringLiteral("btnClear")), Qt::LeftButton);
    EXPECT_TRUE(filter->edName->text().isEmpty());
    EXPECT_EQ(filter->cbFuel->currentIndex(), 0);
    EXPECT_EQ(Names(page.DataSet()), QStringList{"ДТ"});
    EXPECT_EQ(filter->Conditions().size(), 1);

    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_FALSE(filter->isVisible());
    page.ShowFilter();
    EXPECT_TRUE(filter->isVisible());
    EXPECT_EQ(filter->listLoads, 1);
    EXPECT_TRUE(filter->edName->text().isEmpty());
    // The dialog shows the cleared controls while the page still holds the one filtered row.
    EXPECT_EQ(page.DataSet().rowCount(), 1);

    const qint64 before = page.DataSet().rowsRead();
    filter->btnApplyClick();  // unchanged controls still reread
    // Applying the cleared controls removes every condition, so all eight rows come back.
    EXPECT_EQ(page.DataSet().rowCount(), 8);
    EXPECT_GT(page.DataSet().rowsRead(), before);
    // Hiding the page hides its filter too.
    page.SetPageVisible(false);
    EXPECT_FALSE(filter->isVisible());
}

// A list that fails to load is shown and loaded again at the next showing.
TEST_F(Filter, ListsLoadAgainAfterAFailure)
{
    int attempts = 0;
    ScriptFilter::lists = [&] {
        // Only the first attempt throws.
        if (++attempts == 1) throw Exception(QStringLiteral("list failed"));
    };
    ScriptPage page(nullptr);
    page.ShowFilter();
    // The failure is shown once, through the dialog service.
    EXPECT_EQ(dialogs_.messageTexts(), QStringList{"list failed"});
    page.Filter()->hide();
    page.ShowFilter();
    page.Filter()->hide();
    page.ShowFilter();
    // The failed attempt plus one successful one. The third showing loads nothing, because the
    // lists were loaded by then.
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(dialogs_.messages.size(), 1u);
}

}  // namespace
