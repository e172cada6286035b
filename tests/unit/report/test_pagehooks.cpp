// Page printing and workbook export through the hooks the report engine
// installs for the data pages.
#include "core/globals.h"
#include "core/localize.h"
#include "pages/pageoutput.h"
#include "platform/db/dataset.h"
#include "tests/support/scripteddialogs.h"
#include "platform/report/preview.h"
#include "reportfixture.h"
#include "platform/db/query.h"
#include "reports/pageoutputreport.h"
#include "reports/reportUtils.h"
#include "tests/unit/db/dbfixture.h"
#include "tools.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The title names two page variables, so its text shows the hook's answer for each; the footer's
// COUNT() over the three stations gives "Итого: 3", the last of the expected texts.
constexpr const char *kTemplate = R"(<report>
  <band type="title" height="8"><text left="0" top="0" width="150" height="8" tags="1">Фильтр: [filter]; [other]</text></band>
  <data dataset="tbl_azs">
    <band type="data" height="6"><text left="0" top="0" width="150" height="6">[AzsId] [Name]</text></band>
    <band type="footer" height="6"><text left="0" top="0" width="150" height="6">Итого: [COUNT()]</text></band>
  </data>
</report>)";

// Each test runs inside a started transaction that holds three stations added through Azs_IU. The
// data set is built but left closed, so each test opens it in the fetch mode it needs.
class PageOutputReport : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        tr = std::make_unique<db::Transaction>(database);
        tr->start();
        for (int i = 1; i <= 3; ++i)
            db::executeProcedure(*tr, QStringLiteral("Azs_IU"), {i, QStringLiteral("АЗС %1").arg(i), QVariant()});
        ds = std::make_unique<db::DataSet>(*tr);
        ds->setSelectSql(QStringLiteral(R"(select "AzsId", "Name" from "Azs" order by "AzsId")"));
        // The page's data set name must match the template's dataset attribute "tbl_azs", or the
        // data band finds no rows.
        out.DataSetName = QStringLiteral("tbl_azs");
        out.Sql = ds->selectSql();
        out.DataSet = ds.get();
        out.TemplateFile = dir.filePath(QStringLiteral("azs.fr3"));
        QFile f(out.TemplateFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kTemplate);
        // The filter value carries markup that the expected title shows as literal text. Any other
        // name comes back wrapped in hyphens, so [other] prints as "-other-".
        out.Variable = [](const QString &name) {
            return name == u"filter" ? QVariant("<b>АЗС 1</b>") : QVariant(u'-' + name + u'-');
        };
    }
    void TearDown() override
    {
        // DesignReport and MainReport are shared globals. Resetting them here keeps designer mode
        // and leftover bindings from reaching the next test.
        DesignReport = false;
        MainReport().clear();
        DbTest::TearDown();
    }

    // Prints and returns the texts of the first page shown.
    QStringList printed()
    {
        // The only dialog expected is the preview. The reference dynamic_cast throws if another
        // dialog opens. The handler takes the item texts of page 0 and then accepts the dialog.
        ScriptedDialogs dialogs;
        QStringList texts;
        dialogs.handlers.push_back([&texts](QDialog &dlg) {
            auto &preview = dynamic_cast<report::PreviewDialog &>(dlg);
            for (const report::PageItem &i : preview.pages().page(0).items) texts << i.text;
            dlg.accept();
        });
        PrintPageReport(out);
        EXPECT_TRUE(dialogs.unhandledDialogs.isEmpty());
        return texts;
    }

    std::unique_ptr<db::Transaction> tr;
    std::unique_ptr<db::DataSet> ds;
    TPageOutput out;
    const QStringList expected{"Фильтр: <b>АЗС 1</b>; -other-", "1 АЗС 1", "2 АЗС 2", "3 АЗС 3", "Итого: 3"};
};

}  // namespace

TEST_F(PageOutputReport, PrintPreviewsThePagesRowsWithItsVariablesThenUnbinds)
{
    ds->open();
    EXPECT_EQ(printed(), expected);
    // Printing leaves MainReport with no value hook and no data set under the page's name.
    EXPECT_FALSE(MainReport().hasValueHook());
    EXPECT_EQ(MainReport().dataSet(QStringLiteral("tbl_azs")), nullptr);
    // A journal read as the grid needs it is printed from its statement.
    ds->close();
    // With on-demand fetching the grid may not have read every row, yet all three rows still
    // print, matching the same expected texts.
    ds->setFetchMode(db::DataSet::FetchMode::OnDemand);
    ds->open();
    EXPECT_EQ(printed(), expected);
}

TEST_F(PageOutputReport, DesignReportOpensTheDesignerAndAMissingTemplateIsEmpty)
{
    ds->open();
    // In design mode the designer opens instead of the preview. Its handler rejects it, and the
    // empty handler list shows it was the one dialog consumed.
    DesignReport = true;
    ScriptedDialogs dialogs;
    dialogs.handlers.push_back([](QDialog &dlg) {
        EXPECT_EQ(dlg.objectName(), u"frxDesigner");
        dlg.reject();
    });
    PrintPageReport(out);
    EXPECT_TRUE(dialogs.handlers.empty());
    DesignReport = false;
    // A template file that does not exist still shows a preview, only with an empty first page.
    out.TemplateFile = dir.filePath(QStringLiteral("missing.fr3"));
    EXPECT_TRUE(printed().isEmpty());
}

TEST_F(PageOutputReport, ExportFillsTheXlsxTemplateOfThePagesBaseName)
{
    ds->open();
    const QString profile = dir.filePath(QStringLiteral("data/perspectives/RU/default"));
    ASSERT_TRUE(QDir().mkpath(profile));
    // The template's A1 holds [filter], and row 2 is the marker row for the tbl fields. Filled
    // with three rows, the markers spread over rows 2 to 4, so A4 and B4 hold station 3.
    const ToolResult made =
        runTool(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import openpyxl,sys\nb=openpyxl.Workbook();s=b.active\ns['A1']='[filter]'\n"
                                "s['A2']='[tbl.AzsId]';s['B2']='[tbl.Name]'\nb.save(sys.argv[1])"),
                 profile + QStringLiteral("/azs.xlsx")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // Each text file is only created and left empty; the localizator is then reset to read from
    // this data directory.
    for (const char *texts : {"strings.txt", "rcstrings.txt"}) {
        QFile f(dir.filePath(QStringLiteral("data/perspectives/RU/") + QLatin1String(texts)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString previousDir = AppDataDir();
    SetAppDataDir(dir.filePath(QStringLiteral("data")) + u'/');
    ResetLocalizator();
    // The page names its template with ".xls"; the .xlsx one of that name is filled.
    out.TemplateFile = profile + QStringLiteral("/azs.xls");
    // A1 gets the Parameters' filter, "АЗС: все", and not the value from the Variable hook.
    out.Parameters = {{"now", QDateTime::currentDateTime()}, {"filter", "АЗС: все"}};
    ScriptedDialogs dialogs;
    // The name is given without an extension; the export saves it with ".xlsx", as the opened
    // document's path shows.
    dialogs.fileNames.push_back(dir.filePath(QStringLiteral("azs-export")));
    ExportPageWorkbook(out);
    SetAppDataDir(previousDir);
    ResetLocalizator();
    ASSERT_EQ(dialogs.openedDocuments, QStringList{dir.filePath(QStringLiteral("azs-export.xlsx"))});
    EXPECT_EQ(dialogs.messageTexts(), QStringList{QStringLiteral("Файл сохранен:\n") + dialogs.openedDocuments[0]});
    const auto cells = dumpWorkbook(dialogs.openedDocuments[0]);
    EXPECT_EQ(cellOf(cells, "A1").value("value").toString(), u"АЗС: все");
    EXPECT_EQ(cellOf(cells, "A4").value("value").toDouble(), 3.0);
    EXPECT_EQ(cellOf(cells, "B4").value("value").toString(), u"АЗС 3");
    QFile::remove(dialogs.openedDocuments[0]);
}
