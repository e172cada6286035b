// RTF and XLSX exports opened by LibreOffice headless.
#include "reportfixture.h"
#include "tools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ReportLibreOffice, RtfAndXlsxExportsOpenAndShowTheTexts)
{
    DetailReport d(3);
    report::ValueHookBinding hook(d.report, d.hook());
    auto run = d.report.prepare();
    QTemporaryDir dir;
    for (report::ExportFormat format : {report::ExportFormat::Rtf, report::ExportFormat::Xlsx}) {
        const QString suffix = report::exportSuffix(format);
        SCOPED_TRACE(suffix.toStdString());
        const QString file = dir.filePath(QStringLiteral("detail_%1.%1").arg(suffix));
        report::exportPages(run->pages(), format, file);
        QString log;
        const QString pdf = sofficeConvert(file, QStringLiteral("pdf"), dir.path(), &log);
        ASSERT_FALSE(pdf.isEmpty()) << log.toStdString();
        // Kept to be looked at: what LibreOffice made of the export.
        QDir().mkpath(QStringLiteral(REPORT_ARTEFACTS));
        const QString kept =
            QDir(QStringLiteral(REPORT_ARTEFACTS)).filePath(QStringLiteral("libreoffice_%1.pdf").arg(suffix));
        QFile::remove(kept);
        QFile::copy(pdf, kept);
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("Детальный отчет по отгрузке"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Итого по ООО «Альфа»"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Организация: Гамма")));
        EXPECT_TRUE(text.contains(QStringLiteral("Бета & Ко")));
    }
}
