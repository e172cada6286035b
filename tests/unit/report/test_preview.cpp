// The preview and designer windows, printing and exporting from the
// preview, and streaming of long reports. Screenshots go to artefacts/.
#include "tests/support/scripteddialogs.h"
#include "platform/report/designer.h"
#include "platform/report/preview.h"
#include "platform/report/uitexts.h"
#include "reportfixture.h"
#include "salesrows.h"
#include "tools.h"
#include "tests/support/filemode.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QDir>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Makes the REPORT_ARTEFACTS folder on every call, which does nothing harmful when it already
// exists, and returns the path of name inside it, where the tests save their screenshots.
QString artifact(const QString &name)
{
    QDir().mkpath(QStringLiteral(REPORT_ARTEFACTS));
    return QDir(QStringLiteral(REPORT_ARTEFACTS)).filePath(name);
}

// Shows the widget and runs five rounds of pending events so that layout and painting happen
// before a grab or an assertion; five rounds need not finish longer background work, which is why
// callers also wait on layoutFinished.
void settle(QWidget &w)
{
    w.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

TEST(ReportPreview, TwoPageReportScreenshotsAndNavigation)
{
    DetailReport d(15);
    report::ValueHookBinding hook(d.report, d.hook());
    // The second argument is false here, and the edit action stays disabled; the permission test
    // passes true and finds it enabled.
    report::PreviewDialog preview(d.report.start(), false);
    preview.resize(1000, 900);
    settle(preview);
    while (!preview.layoutFinished()) QApplication::processEvents();
    // The page count is checked only after layout has finished, so two is the final count for this
    // report.
    ASSERT_EQ(preview.pageCount(), 2);
    EXPECT_FALSE(preview.editAction()->isEnabled());
    preview.setZoomIndex(0);  // page width
    settle(preview);
    EXPECT_TRUE(preview.grab().save(artifact(QStringLiteral("preview_page1.png"))));
    // Page indices start at zero, so index 1 is the second and last page.
    preview.showPage(1);
    settle(preview);
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_TRUE(preview.grab().save(artifact(QStringLiteral("preview_page2.png"))));
    // An index past the last page is ignored and the current page stays at 1.
    preview.showPage(7);
    EXPECT_EQ(preview.currentPage(), 1);
}

TEST(ReportPreview, LongReportShowsFirstPageBeforeTheLastIsLaidOut)
{
    report::Report r;
    r.loadFromFile(QStringLiteral(REPORT_FIXTURES "/detail.fr3"));
    // A hundred thousand rows make layout take long enough that it is still running after settle
    // returns, which the next assertions depend on.
    SalesRows rows(100000);
    r.bindDataSet(QStringLiteral("tbl"), &rows);
    report::PreviewDialog preview(r.start(), false);
    settle(preview);
    EXPECT_GE(preview.pageCount(), 1);
    EXPECT_FALSE(preview.layoutFinished());
    preview.setZoomIndex(1);  // whole page
    settle(preview);
    EXPECT_TRUE(preview.grab().save(artifact(QStringLiteral("preview_streaming.png"))));
    // Layout goes on while the window is open...
    const int first = preview.pageCount();
    // Waits up to 50 × 20 ms, one second, for at least one page more than were built at first
    // showing.
    for (int i = 0; i < 50 && preview.pageCount() == first; ++i) QTest::qWait(20);
    EXPECT_GT(preview.pageCount(), first);
    // ...until Cancel; the pages built stay.
    preview.cancelLayout();
    const int kept = preview.pageCount();
    // After the cancel, 50 ms of waiting must add no page; layoutFinished stays false because a
    // cancelled layout does not count as finished.
    QTest::qWait(50);
    EXPECT_EQ(preview.pageCount(), kept);
    EXPECT_FALSE(preview.layoutFinished());
    // The last page kept after the cancel can still be shown.
    preview.showPage(kept - 1);
    EXPECT_EQ(preview.currentPage(), kept - 1);
}

TEST(ReportPreview, PrintsThroughThePrinterDialogToAFile)
{
    DetailReport d(15);
    report::ValueHookBinding hook(d.report, d.hook());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
    // Queued handlers are taken one per dialog that opens; the empty list checked after print
    // proves the print dialog was opened and handled.
    ScriptedDialogs dialogs;
    dialogs.handlers.push_back([&](QDialog &dlg) {
        // The reference cast throws std::bad_cast if the first dialog to open is not a print
        // dialog, which fails the test.
        auto &print = dynamic_cast<QPrintDialog &>(dlg);
        print.printer()->setOutputFormat(QPrinter::PdfFormat);
        print.printer()->setOutputFileName(pdf);
        // Closing without the dialog's own accept keeps the file set here.
        print.done(QDialog::Accepted);
    });
    report::PreviewDialog preview(d.report.start(), false);
    preview.print();
    EXPECT_TRUE(dialogs.handlers.empty());
    const QString text = pdfText(pdf);
    // The footer text of the second page in the PDF shows that both pages were printed.
    EXPECT_TRUE(text.contains(QStringLiteral("Страница 2 из 2"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Организация: Гамма")));
}

TEST(ReportPreview, ExportAsksForAFileAndOpensIt)
{
    DetailReport d(2);
    report::ValueHookBinding hook(d.report, d.hook());
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    // The queued name has no extension; the export is expected to add ".pdf", as the expected path
    // shows.
    dialogs.fileNames.push_back(dir.filePath(QStringLiteral("отчет")));
    report::PreviewDialog preview(d.report.start(), false);
    preview.exportTo(report::ExportFormat::Pdf);
    const QString expected = dir.filePath(QStringLiteral("отчет.pdf"));
    EXPECT_EQ(dialogs.openedDocuments, QStringList{expected});
    EXPECT_EQ(dialogs.messageTexts(), QStringList{QStringLiteral("Файл сохранен:\n") + expected});
    // The exported file must be readable and writable by its owner only.
    EXPECT_EQ(FileMode(expected), 0600);
    EXPECT_TRUE(pdfText(expected).contains(QStringLiteral("Детальный отчет по отгрузке")));
    // Cancelling the file dialog exports nothing.
    preview.exportTo(report::ExportFormat::Rtf);
    EXPECT_EQ(dialogs.openedDocuments.size(), 1);
}

TEST(ReportPreview, EditingBuiltPagesNeedsThePermission)
{
    DetailReport d(2);
    report::ValueHookBinding hook(d.report, d.hook());
    ScriptedDialogs dialogs;
    dialogs.handlers.push_back([](QDialog &dlg) {
        // The edit dialog must hold a table named "texts" whose first cell is the first item of
        // page 0, as the check on pages().page(0).items[0] shows.
        auto *table = dlg.findChild<QTableWidget *>(QStringLiteral("texts"));
        table->item(0, 0)->setText(QStringLiteral("Исправлено вручную"));
        dlg.accept();
    });
    report::PreviewDialog preview(d.report.start(), true);
    ASSERT_TRUE(preview.editAction()->isEnabled());
    preview.editAction()->trigger();
    EXPECT_EQ(preview.pages().page(0).items[0].text, u"Исправлено вручную");
}

TEST(ReportDesigner, EditsStayInMemoryUntilSaved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("detail.fr3"));
    // Works on a copy so that saving does not alter the shared fixture file.
    ASSERT_TRUE(QFile::copy(QStringLiteral(REPORT_FIXTURES "/detail.fr3"), path));
    DetailReport d(15);
    d.report.loadFromFile(path);
    report::ValueHookBinding hook(d.report, d.hook());
    report::DesignerDialog designer(d.report);
    designer.resize(1300, 850);
    settle(designer);
    EXPECT_TRUE(designer.grab().save(artifact(QStringLiteral("designer.png"))));

    QString text = designer.editor()->toPlainText();
    ASSERT_TRUE(text.contains(QStringLiteral("Отгрузка топлива")));
    // QString::replace changes text in place, so from here on text holds the edited template that
    // is restored later for saving.
    designer.editor()->setPlainText(text.replace(QStringLiteral("Отгрузка топлива"), QStringLiteral("Выдача топлива")));
    designer.applyText();
    EXPECT_TRUE(designer.errorText().isEmpty()) << designer.errorText().toStdString();
    // The engine runs the edited template; the file still holds the old one.
    auto run = d.report.prepare();
    EXPECT_TRUE(pageTexts(*run, 0).contains(QStringLiteral("Выдача топлива")));
    report::Report onDisk;
    onDisk.loadFromFile(path);
    // The second object of the page header holds the title being edited.
    EXPECT_EQ(onDisk.layout().pageHeader.objects[1].text, u"Отгрузка топлива");
    // A broken edit is reported and leaves the engine's template alone.
    designer.editor()->setPlainText(QStringLiteral("<report><oops"));
    designer.applyText();
    EXPECT_FALSE(designer.errorText().isEmpty());
    EXPECT_EQ(d.report.layout().pageHeader.objects[1].text, u"Выдача топлива");
    // Saving fails while the editor holds text that does not parse.
    EXPECT_FALSE(designer.save());
    // Puts back the edited template, not the original, so the file saved next holds the changed
    // title.
    designer.editor()->setPlainText(text);
    ASSERT_TRUE(designer.save());
    onDisk.loadFromFile(path);
    EXPECT_EQ(onDisk.layout().pageHeader.objects[1].text, u"Выдача топлива");
}

// A preview opens at the page's width, so a landscape page shows whole
// across the window instead of cut at 100 %.
TEST(ReportPreview, OpensAtPageWidth)
{
    DetailReport d(3);
    report::ValueHookBinding hook(d.report, d.hook());
    report::PreviewDialog preview(d.report.start(), false);
    // The zoom selector is the window's only combo box; index 0 is page width.
    const auto boxes = preview.findChildren<QComboBox *>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front()->currentIndex(), 0);
    EXPECT_EQ(boxes.front()->currentText(), report::uiText(QStringLiteral("По ширине страницы")));
}

// "По ширине страницы" is the zoom at the first showing: the page fills the
// window's width then, not only after a resize.
TEST(ReportPreview, PageWidthFillsTheWindowAtFirstShowing)
{
    DetailReport d(2);
    report::ValueHookBinding hook(d.report, d.hook());
    report::PreviewDialog preview(d.report.start(), false);
    settle(preview);
    auto *scroll = preview.findChild<QScrollArea *>();
    auto *view = preview.findChild<QLabel *>(QStringLiteral("pageView"));
    ASSERT_TRUE(scroll && view);
    EXPECT_EQ(preview.findChild<QComboBox *>()->currentIndex(), 0);
    // The page image must span the viewport's width less 24 pixels of margin, to within 3 pixels;
    // requiring more than 600 pixels of room keeps a tiny window from passing by accident.
    const int room = scroll->viewport()->width() - 24;
    EXPECT_GT(room, 600);
    EXPECT_NEAR(view->pixmap().width(), room, 3);
    EXPECT_TRUE(preview.grab().save(artifact(QStringLiteral("preview_first_open.png"))));
}

namespace {

// The user's folders of one test: HOME and the XDG configuration in a
// temporary folder, put back afterwards.
class TemporaryHome {
public:
    // Keeps the previous HOME and XDG_CONFIG_HOME, and whether the latter was set at all, so the
    // destructor can tell an unset variable from an empty one.
    TemporaryHome()
        : home_(qgetenv("HOME")),
          config_(qgetenv("XDG_CONFIG_HOME")),
          hadConfig_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral(".config")).toUtf8());
    }
    // Puts the variables back in the body, before the member dir and its temporary folder are
    // destroyed.
    ~TemporaryHome()
    {
        qputenv("HOME", home_);
        if (hadConfig_)
            qputenv("XDG_CONFIG_HOME", config_);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QTemporaryDir dir;

private:
    QByteArray home_, config_;
    bool hadConfig_;
};

}  // namespace

// The save dialog opens in the documents folder, made when missing (the
// home folder when it cannot be), on the report's name and period.
TEST(ReportPreview, ExportOffersTheReportsNameInTheDocumentsFolder)
{
    // Cases: an empty document name falls back to the template's name; ":", "/" and '"' each
    // become "_"; a blocked folder sends the dialog to the home folder.
    struct Case {
        const char *documentName;  // as the dialog or page sets it
        const char *offered;       // the file name the save dialog shows
        bool documentsBlocked;     // a file stands where the folder would be
    } cases[] = {
        {"", "Детальный отчет.pdf", false},  // the template's own name
        {"Итоговый отчет по реализации 01.05.26-31.05.26", "Итоговый отчет по реализации 01.05.26-31.05.26.pdf", false},
        {"Карты: 1/2 \"A\"", "Карты_ 1_2 _A_.pdf", false},
        {"Топливные карты 13.12.26", "Топливные карты 13.12.26.pdf", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offered);
        TemporaryHome home;
        const QString documents = home.dir.filePath(QStringLiteral("Documents"));
        if (c.documentsBlocked) {
            // A plain file at the Documents path keeps the folder from being made, which forces
            // the fallback to the home folder.
            QFile blocker(documents);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        DetailReport d(2);
        d.report.setDocumentName(QString::fromUtf8(c.documentName));
        report::ValueHookBinding hook(d.report, d.hook());
        ScriptedDialogs dialogs;  // cancels the save dialog
        report::PreviewDialog preview(d.report.start(), false);
        preview.exportTo(report::ExportFormat::Pdf);
        ASSERT_EQ(dialogs.offeredSaveNames.size(), 1);
        // The folder the dialog must offer: the home folder when Documents is blocked, otherwise
        // Documents.
        const QString folder = c.documentsBlocked ? home.dir.path() : documents;
        EXPECT_EQ(dialogs.offeredSaveNames[0].toStdString(),
                  QDir(folder).filePath(QString::fromUtf8(c.offered)).toStdString());
        // Documents exists as a folder afterwards only when it was not blocked, which shows the
        // export made the missing folder.
        EXPECT_EQ(QFileInfo(documents).isDir(), !c.documentsBlocked);
        EXPECT_TRUE(dialogs.openedDocuments.isEmpty());
    }
}

TEST(ReportPreview, ExportPeriodText)
{
    // Dates are written as dd.MM.yy; the same first and last day give one date; a single bound
    // takes "с" or "по" before it; no bounds give an empty string.
    const QDate may1(2026, 5, 1), may31(2026, 5, 31);
    EXPECT_EQ(ExportPeriodText(may1, may31), QStringLiteral("01.05.26-31.05.26"));
    EXPECT_EQ(ExportPeriodText(may1, may1), QStringLiteral("01.05.26"));
    EXPECT_EQ(ExportPeriodText(may1, {}), QStringLiteral("с 01.05.26"));
    EXPECT_EQ(ExportPeriodText({}, may31), QStringLiteral("по 31.05.26"));
    EXPECT_EQ(ExportPeriodText({}, {}), QString());
}
