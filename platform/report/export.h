#pragma once

#include <QString>

class QPrinter;

namespace report {

class PageStore;

enum class ExportFormat { Pdf, Html, Xlsx, Rtf };

// File suffix ("pdf") and file dialog filter of a format.
QString exportSuffix(ExportFormat format);
QString exportFilter(ExportFormat format);

// Writes the built pages; throws Exception when the file cannot be written.
void exportPages(const PageStore &pages, ExportFormat format, const QString &path);
void exportPdf(const PageStore &pages, const QString &path);
// Pages as positioned blocks, every operator text escaped.
void exportHtml(const PageStore &pages, const QString &path);
// One worksheet: lines of the pages on rows, texts at the same left edge in
// one column, a text spanning its field as wide as on paper; numbers (as
// the paper rounds them) and dates keep their type. Header lines appear
// once, the table's as print titles; the page footer is the sheet's
// footer; turned and with margins as the paper.
void exportXlsx(const PageStore &pages, const QString &path);
// Lines of text at their tab stops, one section page per page.
void exportRtf(const PageStore &pages, const QString &path);

// Prints pages `from`..`to` (1-based, 0 = all) on a set-up printer.
void printPages(const PageStore &pages, QPrinter &printer);

}  // namespace report
