/*
 * Runs external tools through runTool so that report tests can read back the PDFs, workbooks and
 * converted files the program writes. The PDF helpers pass a path to pdfinfo, pdftocairo, pdftoppm
 * or pdftotext and use the captured output. The workbook helpers run a Python script that prints
 * one JSON object per line, then pick cells out of that list. sofficeConvert runs LibreOffice with
 * a throwaway profile and reports the path of the file it expects. The functions share no state.
 */
#include "tools.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

// Takes the page count from pdfinfo, converts each page to its own SVG, and counts the clip groups
// whose body refers to a glyph.
int glyphsCutByClips(const QString &pdf)
{
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf}).out;
    static const QRegularExpression pagesLine(QStringLiteral("Pages:\\s+(\\d+)"));
    // If pdfinfo prints no Pages line, the capture is empty and toInt gives 0, so the case is
    // reported as -1 like a tool failure.
    const int pages = pagesLine.match(info).captured(1).toInt();
    if (pages <= 0) return -1;
    // A group under a clip path, up to the end of the group, holding a glyph.
    static const QRegularExpression clipped(
        QStringLiteral("<g clip-path=\"url\\(#[^)]*\\)\"[^>]*>((?:(?!</g>).)*)</g>"),
        QRegularExpression::DotMatchesEverythingOption);
    int count = 0;
    for (int page = 1; page <= pages; ++page) {
        // chopped(4) drops a four-character extension, so page 2 of out/report.pdf goes to
        // out/report_2.svg.
        const QString svg = pdf.chopped(4) + QStringLiteral("_%1.svg").arg(page);
        const ToolResult r =
            runTool(QStringLiteral("pdftocairo"), {QStringLiteral("-svg"), QStringLiteral("-f"), QString::number(page),
                                                   QStringLiteral("-l"), QString::number(page), pdf, svg});
        QFile f(svg);
        // One failed page aborts the whole count with -1, and glyphs already counted on earlier
        // pages are discarded.
        if (!r.started || r.exitCode != 0 || !f.open(QIODevice::ReadOnly)) return -1;
        const QString text = QString::fromUtf8(f.readAll());
        // The body stops at the first </g>. A group counts once, however many glyph references it
        // holds.
        for (auto it = clipped.globalMatch(text); it.hasNext();)
            if (it.next().captured(1).contains(QStringLiteral("href=\"#glyph"))) ++count;
    }
    return count;
}

ToolResult pdfPagesAsPng(const QString &pdf, const QString &prefix, int dpi, int lastPage)
{
    // No -f is passed, so pdftoppm starts at page 1 and -l alone limits the output to pages 1
    // through lastPage.
    return runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                                QStringLiteral("-l"), QString::number(lastPage), pdf, prefix});
}

QString pdfText(const QString &pdf)
{
    // The trailing "-" makes pdftotext write to standard output. Only out is returned, so a failed
    // run shows up only as unexpected text.
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out;
}

ToolResult runPythonScript(const QString &script, const QStringList &args)
{
    // The system's interpreter: it has the Debian package python3-openpyxl.
    return runTool(QStringLiteral("/usr/bin/python3"),
                   QStringList{QStringLiteral(REPORT_TEST_SCRIPTS "/") + script} + args);
}

QList<QJsonObject> dumpWorkbook(const QString &path)
{
    QList<QJsonObject> cells;
    const ToolResult r = runPythonScript(QStringLiteral("dump_xlsx.py"), {path});
    // Each non-empty line is parsed as its own document. A line that is not a JSON object adds an
    // empty object, and a failed script just gives fewer cells.
    for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts))
        cells << QJsonDocument::fromJson(line.toUtf8()).object();
    return cells;
}

QJsonObject cellOf(const QList<QJsonObject> &cells, const QString &ref)
{
    // The first sheet is whichever sheet the first dumped cell belongs to, so the result depends
    // on the dump listing that sheet first.
    const QString first = cells.isEmpty() ? QString() : cells.front().value(QStringLiteral("sheet")).toString();
    for (const QJsonObject &c : cells)
        if (c.value(QStringLiteral("sheet")).toString() == first && c.value(QStringLiteral("cell")).toString() == ref)
            return c;
    return {};
}

QString sofficeConvert(const QString &file, const QString &format, const QString &outDir, QString *log)
{
    // A fresh profile for each call is passed as a file URL in -env:UserInstallation.
    // QTemporaryDir removes it when the function returns.
    QTemporaryDir profile(QDir::tempPath() + QStringLiteral("/lo-profile-XXXXXX"));
    const ToolResult r =
        runTool(QStringLiteral("soffice"),
                {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                 QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"), format,
                 QStringLiteral("--outdir"), outDir, file});
    const QString target =
        QDir(outDir).filePath(QFileInfo(file).completeBaseName() + u'.' + format.section(u':', 0, 0));
    if (log) *log = QString::fromStdString(r.describe());
    // Success is judged only by whether the target file exists; the exit code is not checked here.
    return QFileInfo::exists(target) ? target : QString();
}
