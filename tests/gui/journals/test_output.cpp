// The four journals printed (the preview's pages written to PDF and read
// back with pdftotext) and exported (the workbook read back with openpyxl)
// through the templates the program ships.
#include "core/globals.h"
#include "core/localize.h"
#include "pages/UfmPageTank_Filter.h"
#include "pages/UfrPageIncome.h"
#include "pages/UfrPageSale.h"
#include "pages/UfrPageTank.h"
#include "pages/UfrPageTransaction.h"
#include "platform/grid/displayformat.h"
#include "platform/report/export.h"
#include "platform/report/preview.h"
#include "reports/pageoutputreport.h"
#include "tests/gui/journals/journalsfixture.h"
#include "tests/unit/report/tools.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <functional>

namespace {

// Fixture that puts the program's shipped templates in the test's data folder, points the
// application there and hooks printing and export to the report functions; Printed and Exported
// then drive a page through those hooks, answering its dialogs through dialogs_, and hand back the
// text or cells for checks.
class JournalOutput : public JournalsTest {
protected:
    void SetUp() override
    {
        JournalsTest::SetUp();
        // The program's own templates in the test's data folder.
        const QString profile = data_ + QStringLiteral("perspectives/RU/default/");
        QDir().mkpath(profile);
        const QDir shipped(QStringLiteral(SOURCE_DIR "/data/perspectives/RU/default"));
        // Four journals in two formats each, so eight templates are copied.
        for (const char *name : {"transactions", "sales", "incomes", "tanks"})
            for (const char *ext : {".fr3", ".xlsx"}) {
                const QString file = QString::fromLatin1(name) + QLatin1String(ext);
                // Removed first because QFile::copy does not overwrite an existing file.
                QFile::remove(profile + file);
                ASSERT_TRUE(QFile::copy(shipped.filePath(file), profile + file)) << file.toStdString();
            }
        for (const char *texts : {"strings.txt", "rcstrings.txt"}) {
            QFile f(data_ + QStringLiteral("perspectives/RU/") + QLatin1String(texts));
            // Opening for writing creates each text file, or truncates an old one, leaving it
            // empty.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // Kept so that TearDown can point the application back at the folder it had before.
        previousDir_ = AppDataDir();
        SetAppDataDir(data_);
        // Called after the data folder changes, and again in TearDown after it is restored, so the
        // localizer state follows the folder in use.
        ResetLocalizator();
        // These hooks are what the pages' print and export calls go through; TearDown sets both
        // back to null.
        Links.PrintPage = &PrintPageReport;
        Links.ExportPage = &ExportPageWorkbook;
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, with the base fixture torn down last.
        Links.PrintPage = nullptr;
        Links.ExportPage = nullptr;
        SetAppDataDir(previousDir_);
        ResetLocalizator();
        JournalsTest::TearDown();
    }
    // Prints the page; the preview's pages go to a PDF; its text.
    QString Printed(TfrPageCustom &page, const QString &name)
    {
        const QString pdf = QStringLiteral(ARTEFACT_DIR "/") + name + QStringLiteral(".pdf");
        QDir().mkpath(QStringLiteral(ARTEFACT_DIR));
        // Cleared so that the items describe only the print made by this call.
        printedItems_.clear();
        // Registered before PrintReport because the preview dialog opens inside that call; the
        // reference dynamic_cast throws std::bad_cast if some other dialog comes first.
        dialogs_.handlers.push_back([&](QDialog &d) {
            auto &preview = dynamic_cast<report::PreviewDialog &>(d);
            report::exportPdf(preview.pages(), pdf);
            for (int n = 0; n < preview.pages().count(); ++n)
                for (const report::PageItem &item : preview.pages().page(n).items) printedItems_ << item;
            d.accept();
        });
        page.PrintReport();
        // The PDF's pages are also rendered as PNG files under the same name; a failure here is
        // reported, but the text is still returned.
        const ToolResult png = pdfPagesAsPng(pdf, QStringLiteral(ARTEFACT_DIR "/") + name, 70);
        EXPECT_TRUE(png.ok()) << png.describe();
        return pdfText(pdf);
    }
    // The items of every page of the last print.
    QList<report::PageItem> printedItems_;
    QList<QJsonObject> Exported(TfrPageCustom &page)
    {
        // Cleared so that the size check below counts only the workbook opened by this export.
        dialogs_.openedDocuments.clear();
        // Queued as the answer to the save dialog the export asks for.
        dialogs_.fileNames.push_back(data_ + QStringLiteral("export.xlsx"));
        page.ExportToExcel();
        // Anything but exactly one opened workbook fails the test and gives an empty list, so
        // later checks on it fail instead of crashing.
        if (dialogs_.openedDocuments.size() != 1) {
            ADD_FAILURE() << "no workbook opened";
            return {};
        }
        const auto cells = dumpWorkbook(dialogs_.openedDocuments[0]);
        QFile::remove(dialogs_.openedDocuments[0]);
        return cells;
    }
    // Values of one column from row 6 on: "E7" with letter "E" is kept and "E5" is not, while
    // "EE7" gives "E7" after the letter, which toInt reads as 0, so it is skipped as well.
    static QStringList Column(const QList<QJsonObject> &cells, const QString &letter)
    {
        QStringList values;
        for (const QJsonObject &c : cells) {
            const QString ref = c.value(QStringLiteral("cell")).toString();
            if (ref.startsWith(letter) && ref.mid(letter.size()).toInt() >= 6)
                values << c.value(QStringLiteral("value")).toVariant().toString();
        }
        return values;
    }
    // The text's numbers without their group and decimal separators, so
    // that they compare whatever the locale: "1 002,75" reads "100275".
    static QString Digits(const QString &text)
    {
        QString digits;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // The bounds tests come first, so text[i - 1] and text[i + 1] are only read inside the
            // string.
            const bool between = i > 0 && i + 1 < text.size() && text[i - 1].isDigit() && text[i + 1].isDigit();
            // Any other character becomes a space, keeping numbers apart: "12,5 л" gives "125"
            // followed by two spaces.
            if (c.isDigit())
                digits += c;
            else if (!(between && (c.isSpace() || c == u',' || c == u'.')))
                digits += u' ';
        }
        return digits;
    }
    QString previousDir_;
};

// Every row of the day in print and workbook, with the sums the database gives.
TEST_F(JournalOutput, IssuesPrintedAndExported)
{
    TfrPageSale page(nullptr);
    // Reload(false) fills the page before printing, since this test has no fixture page.
    page.Reload(false);
    const QString text = Printed(page, QStringLiteral("print_sales"));
    for (const char *client : {"Иванов", "Петров", "Сидоров"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(client))) << client;
    EXPECT_FALSE(text.contains(QStringLiteral("-Azs-")));
    const double volume = TodaySql(
        QStringLiteral(R"(select sum("Volume") from "FuelSale" where "Date" >= $today and "Date" < $tomorrow)"));
    // The printed total is checked as digits; the database sum in volume is compared with the
    // workbook below.
    EXPECT_TRUE(Digits(text).contains(QStringLiteral("100275"))) << text.toStdString();
    const auto cells = Exported(page);
    // Three values taken from the start means column E holds at least three from row 6 on.
    EXPECT_EQ(Column(cells, QStringLiteral("E")).mid(0, 3).size(), 3);
    EXPECT_TRUE(Column(cells, QStringLiteral("E")).contains(QStringLiteral("Петров")));
    EXPECT_TRUE(Column(cells, QStringLiteral("B")).contains(QStringLiteral("АЗС Южная")));
    double sum = 0;
    // The first three values of column H must add up to the day's volume in the database.
    for (const QString &v : Column(cells, QStringLiteral("H")).mid(0, 3)) sum += v.toDouble();
    EXPECT_DOUBLE_EQ(sum, volume);
}

TEST_F(JournalOutput, ReceiptsPrintedAndExportedWithDecimals)
{
    TfrPageIncome page(nullptr);
    page.Reload(false);
    const QString text = Printed(page, QStringLiteral("print_incomes"));
    EXPECT_TRUE(text.contains(QStringLiteral("Нафтосбыт")));
    // The volumes with their decimals: 1900.25, and the sum 4003.25.
    EXPECT_TRUE(Digits(text).contains(QStringLiteral("190025"))) << text.toStdString();
    EXPECT_TRUE(Digits(text).contains(QStringLiteral("400325"))) << text.toStdString();
    const auto cells = Exported(page);
    EXPECT_TRUE(Column(cells, QStringLiteral("J")).contains(QStringLiteral("1900.25")))
        << Column(cells, QStringLiteral("J")).join(u' ').toStdString();
    // Exactly one cell may hold 1900.25, and its number format must end in "0.00" so that the
    // decimals show.
    int fractional = 0;
    for (const QJsonObject &c : cells) {
        if (c.value(QStringLiteral("value")).toDouble() == 1900.25) {
            ++fractional;
            EXPECT_TRUE(c.value(QStringLiteral("format")).toString().endsWith(QStringLiteral("0.00")))
                << c.value(QStringLiteral("format")).toString().toStdString();
        }
    }
    EXPECT_EQ(fractional, 1);
}

TEST_F(JournalOutput, TransactionsPrintedAndExported)
{
    TfrPageTransaction page(nullptr);
    page.Reload(false);
    const QString text = Printed(page, QStringLiteral("print_transactions"));
    // The operation's name is printed whole in its cell, wrapped there when
    // the column is narrower than the name.
    EXPECT_TRUE(std::any_of(printedItems_.begin(), printedItems_.end(), [](const report::PageItem &item) {
        // simplified() turns line breaks into single spaces, so a name wrapped inside its one item
        // still matches.
        return item.text.simplified() == QStringLiteral("техпролив терминала");
    }));
    EXPECT_TRUE(text.contains(QStringLiteral("терминала")));
    EXPECT_TRUE(text.contains(QStringLiteral("Терминал 2")) || text.contains(QStringLiteral("Терминал 1")));
    const auto cells = Exported(page);
    const double count = TodaySql(
        QStringLiteral(R"(select count(*) from "CardTransaction" where "Date" >= $today and "Date" < $tomorrow)"));
    EXPECT_EQ(Column(cells, QStringLiteral("I")).mid(0, int(count) + 5).size() >= int(count), true);
    double sum = 0;
    const QStringList volumes = Column(cells, QStringLiteral("I"));
    // The loop stops at the list's end, so a shorter column cannot be read past its size.
    for (int i = 0; i < int(count) && i < volumes.size(); ++i) sum += volumes[i].toDouble();
    EXPECT_NEAR(sum,
                TodaySql(QStringLiteral(
                    R"(select sum("Volume") from "CardTransaction" where "Date" >= $today and "Date" < $tomorrow)")),
                1e-6);
}

TEST_F(JournalOutput, TankBalancePrintedAndExported)
{
    TfrPageTank page(nullptr);
    // The filter's start date is set to today and applied before printing, in place of a Reload
    // call.
    auto *filter = static_cast<TfmPageTankFilter *>(page.Filter());
    filter->eDateFrom->setDate(QDate::currentDate());
    filter->btnApplyClick();
    const QString text = Printed(page, QStringLiteral("print_tanks"));
    for (const char *caption : {"Уровень, мм", "Объем, л", "Свободно, л", "АЗС Южная", "ДТ", "расчет"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(caption))) << caption;
    const int tanks = Value(QStringLiteral(R"(select count(*) from "Tank")")).toInt();
    EXPECT_TRUE(text.contains(QStringLiteral("Резервуаров: %1").arg(tanks))) << text.toStdString();
    // The total row is closed on every side and as wide as the table.
    double tableRight = 0;
    const report::PageItem *total = nullptr;
    for (const report::PageItem &item : printedItems_) {
        // The header band's rightmost edge is taken as the table's width; if several items start
        // with the total's text, the last one is used.
        if (item.band == report::BandKind::Header) tableRight = std::max(tableRight, item.rect.right());
        if (item.text.startsWith(QStringLiteral("Резервуаров:"))) total = &item;
    }
    ASSERT_NE(total, nullptr);
    EXPECT_TRUE(total->style.frame.left && total->style.frame.top && total->style.frame.right &&
                total->style.frame.bottom);
    // The tolerance of 0.05 allows for rounding in item positions.
    EXPECT_NEAR(total->rect.right(), tableRight, 0.05);
    const auto cells = Exported(page);
    // Among the first 21 values of column C from row 6, the volume caption appears exactly three
    // times.
    EXPECT_EQ(Column(cells, QStringLiteral("C")).mid(0, 21).count(QStringLiteral("Объем, л")), 3);
    // Column L must hold 3 as grid::formatFloat writes it with the ",0" format, so the check does
    // not depend on the locale.
    EXPECT_TRUE(Column(cells, QStringLiteral("L")).contains(grid::formatFloat(QStringLiteral(",0"), 3)));
}

}  // namespace
