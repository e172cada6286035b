// RTF and XLSX exports opened by LibreOffice headless.
#include "reportfixture.h"
#include "tools.h"

#include "platform/ooxml/ooxml.h"
#include "platform/report/export.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ReportLibreOffice, RtfAndXlsxExportsOpenAndShowTheTexts)
{
    DetailReport d(3);
    report::ValueHookBinding hook(d.report, d.hook());
    // The report is prepared once, and the same pages are exported in each format.
    auto run = d.report.prepare();
    QTemporaryDir dir;
    for (report::ExportFormat format : {report::ExportFormat::Rtf, report::ExportFormat::Xlsx}) {
        const QString suffix = report::exportSuffix(format);
        SCOPED_TRACE(suffix.toStdString());
        // The suffix is used twice, e.g. "detail_rtf.rtf", so each format's file and its converted
        // PDF get their own names.
        const QString file = dir.filePath(QStringLiteral("detail_%1.%1").arg(suffix));
        report::exportPages(run->pages(), format, file);
        QString log;
        const QString pdf = sofficeConvert(file, QStringLiteral("pdf"), dir.path(), &log);
        // An empty path means the conversion failed; the log is printed to show why.
        ASSERT_FALSE(pdf.isEmpty()) << log.toStdString();
        // Kept to be looked at: what LibreOffice made of the export.
        QDir().mkpath(QStringLiteral(REPORT_ARTEFACTS));
        const QString kept =
            QDir(QStringLiteral(REPORT_ARTEFACTS)).filePath(QStringLiteral("libreoffice_%1.pdf").arg(suffix));
        // QFile::copy does not overwrite an existing file, so the copy from an earlier run is
        // removed first.
        QFile::remove(kept);
        QFile::copy(pdf, kept);
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("Детальный отчет по отгрузке"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Итого по ООО «Альфа»"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Организация: Гамма")));
        EXPECT_TRUE(text.contains(QStringLiteral("Бета & Ко")));
    }
}

// A report exported to a workbook of more rows than a page holds prints
// from LibreOffice portrait, as the report did, one page wide, with the
// table's titles at the top of every page and the totals the rows make.
TEST(ReportLibreOffice, XlsxExportRepeatsTheTableTitlesOnEveryPrintedPage)
{
    DetailReport d(40);
    report::ValueHookBinding hook(d.report, d.hook());
    auto run = d.report.prepare();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("detail_pages.xlsx"));
    report::exportPages(run->pages(), report::ExportFormat::Xlsx, file);
    const auto parts = xlsx::ooxml::readZip(file);
    const QString workbook = QString::fromUtf8(parts.value(QStringLiteral("xl/workbook.xml")));
    // The print titles are stored as a row range such as $5:$5. The first and last rows are
    // captured to check that the range is a single row.
    const QRegularExpressionMatch titles =
        QRegularExpression(
            QStringLiteral(
                R"(<definedName name="_xlnm.Print_Titles" localSheetId="0">'Отчет'!\$(\d+):\$(\d+)</definedName>)"))
            .match(workbook);
    ASSERT_TRUE(titles.hasMatch()) << workbook.toStdString();
    EXPECT_EQ(titles.captured(1), titles.captured(2));  // the one header row
    const QString sheet = QString::fromUtf8(parts.value(QStringLiteral("xl/worksheets/sheet1.xml")));
    // fitToWidth="1" with fitToHeight="0" prints one page wide and as many pages tall as the rows
    // need.
    EXPECT_TRUE(sheet.contains(QStringLiteral(R"(orientation="portrait" fitToWidth="1" fitToHeight="0")")))
        << sheet.toStdString();
    // The title row holds the table's captions.
    const QRegularExpressionMatch row =
        QRegularExpression(QStringLiteral(R"(<row r="%1"[^>]*>(.*?)</row>)").arg(titles.captured(1))).match(sheet);
    ASSERT_TRUE(row.hasMatch());
    EXPECT_TRUE(row.captured(1).contains(QStringLiteral("Объем, л"))) << row.captured(1).toStdString();

    QString log;
    const QString pdf = sofficeConvert(file, QStringLiteral("pdf"), dir.path(), &log);
    ASSERT_FALSE(pdf.isEmpty()) << log.toStdString();
    QDir().mkpath(QStringLiteral(REPORT_ARTEFACTS));
    const QString kept = QDir(QStringLiteral(REPORT_ARTEFACTS)).filePath(QStringLiteral("libreoffice_pages.pdf"));
    QFile::remove(kept);
    QFile::copy(pdf, kept);
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf}).out;
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral(R"(Page size:\s+([0-9.]+) x ([0-9.]+))")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    // A portrait page is narrower than it is tall, so the page width must be less than the height.
    EXPECT_LT(size.captured(1).toDouble(), size.captured(2).toDouble()) << "portrait";
    const QStringList pages = pdfText(pdf).split(u'\f', Qt::SkipEmptyParts);
    // 40 of each row type must overflow one page, or the per-page title check below would prove
    // nothing.
    ASSERT_GE(pages.size(), 2);
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Объем, л"))) << pages[p].toStdString();
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Сумма"))) << pages[p].toStdString();
    }
    // Each organization's total, as the rows add up.
    // Compared as digits, whatever separators LibreOffice's locale writes.
    QString digits = pages.join(u' ');
    // Spaces, commas, dots and no-break spaces between two digits are removed, e.g. "12 345,67"
    // becomes "1234567".
    digits.replace(QRegularExpression(QStringLiteral(R"((?<=\d)[\s,.\x{00A0}](?=\d))")), QString());
    for (int o = 0; o < 3; ++o) {
        // The money total is given in cents as digits, e.g. 12345.67 gives "1234567". The
        // lookarounds stop it from matching inside a longer number.
        const QString cents = QString::number(qRound64(d.moneys[o] * 100));
        EXPECT_TRUE(digits.contains(QRegularExpression(QStringLiteral(R"((?<!\d)%1(?!\d))").arg(cents))))
            << cents.toStdString();
    }
}
