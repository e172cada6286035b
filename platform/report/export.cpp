/*
 * Maps each export format to its file suffix, its file-dialog filter and the writer that produces
 * it.
 */
#include "platform/report/export.h"
#include "platform/report/uitexts.h"

namespace report {

QString exportSuffix(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf: return QStringLiteral("pdf");
    case ExportFormat::Html: return QStringLiteral("html");
    case ExportFormat::Xlsx: return QStringLiteral("xlsx");
    case ExportFormat::Rtf: return QStringLiteral("rtf");
    }
    // Reached only by a value outside the four enumerators, which gets an empty string.
    return {};
}

QString exportFilter(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf: return uiText(QStringLiteral("Документ PDF (*.pdf)"));
    case ExportFormat::Html: return uiText(QStringLiteral("Страница HTML (*.html)"));
    case ExportFormat::Xlsx: return uiText(QStringLiteral("Книга Excel (*.xlsx)"));
    case ExportFormat::Rtf: return uiText(QStringLiteral("Документ RTF (*.rtf)"));
    }
    return {};
}

void exportPages(const PageStore &pages, ExportFormat format, const QString &path)
{
    // A value outside the enumerators writes no file and throws nothing.
    switch (format) {
    case ExportFormat::Pdf: exportPdf(pages, path); break;
    case ExportFormat::Html: exportHtml(pages, path); break;
    case ExportFormat::Xlsx: exportXlsx(pages, path); break;
    case ExportFormat::Rtf: exportRtf(pages, path); break;
    }
}

}  // namespace report
