#pragma once

// Real tools that read back what the program writes: pdftotext, pdftoppm,
// openpyxl (the system's Python) and LibreOffice headless, each run by
// runTool.

#include "tests/support/runtool.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The text of a PDF as `pdftotext -layout` gives it (pages split by \f).
QString pdfText(const QString &pdf);

// The first pages of a PDF, up to lastPage, as PNG pictures to look at,
// `prefix`-<page>.png (pdftoppm at `dpi` dots per inch).
ToolResult pdfPagesAsPng(const QString &pdf, const QString &prefix, int dpi, int lastPage = 1);

// Glyphs of a PDF's pages that a clip cuts, as `pdftocairo -svg` shows
// them: it keeps a clip group only where the clip really cuts what it
// encloses, so a page of well-fitted texts has no glyph inside one. Every
// page is looked at; -1 when the tool fails. The SVGs stay beside the PDF.
int glyphsCutByClips(const QString &pdf);

// Runs a script of tests/unit/report/scripts with the system's Python.
ToolResult runPythonScript(const QString &script, const QStringList &args);

// Every cell of a workbook as openpyxl reads it (see scripts/dump_xlsx.py).
QList<QJsonObject> dumpWorkbook(const QString &path);
// The cell `ref` of the first sheet, or an empty object.
QJsonObject cellOf(const QList<QJsonObject> &cells, const QString &ref);

// LibreOffice headless converts `file` into `outDir` with `format`
// ("pdf", "xls", ...) under a user profile of its own, so parallel runs do
// not meet. Returns the converted file's path, empty on failure (`log`
// says why).
QString sofficeConvert(const QString &file, const QString &format, const QString &outDir, QString *log);
