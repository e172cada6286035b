// Texts fitted to their cells: figures keep every digit, names wrap or end
// in "…" where the template allows it, and what cannot fit is reported by
// band, field and page, in the preview too.
#include "platform/report/export.h"
#include "platform/report/fitting.h"
#include "platform/report/listrows.h"
#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "platform/report/textexpr.h"
#include "platform/report/uitexts.h"
#include "tools.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The four ways a value can end up in its cell.
enum class Outcome { AsIs, Shrunk, Elided, Overflow };

// Width and height are in the template's units. wrap and elide are the style flags copied into the
// text object.
struct Case {
    const char *what;
    double width, height;
    QVariant value;
    QString format;
    bool wrap, elide;
    Outcome outcome;
};

const QString kName = QStringLiteral("Общество с ограниченной ответственностью «Нефтепродукт»");

// One object showing [v] in a cell of the case's size, on one data row.
report::ReportTemplate cellTemplate(const Case &c)
{
    // One data block whose band is as tall as the cell. The one object uses an 8-point font, right
    // alignment and the case's format, wrap and elide.
    report::ReportTemplate t;
    report::DataBlock b;
    b.dataSet = QStringLiteral("tbl");
    b.data.height = c.height;
    report::TextObject o = report::TextObject::at({0, 0, c.width, c.height}, QStringLiteral("[v]"));
    o.style.font.size = 8;
    o.style.format = c.format;
    o.style.align = report::Align::Right;
    o.style.wrap = c.wrap;
    o.style.elide = c.elide;
    b.data.objects.push_back(o);
    t.blocks.push_back(b);
    return t;
}

}  // namespace

TEST(TextFitting, EachCellFitsOrIsReported)
{
    // 9999999.99 fits in a 17-wide cell only at a smaller font and not at all in a 9-wide one.
    // Elide is allowed in the 9-wide case, yet the figure still overflows instead of being cut.
    const Case cases[] = {
        {"a figure with room", 30, 6, 146472.93, "n2", false, false, Outcome::AsIs},
        {"a figure a little too wide shrinks", 17, 6, 9999999.99, "n2", false, false, Outcome::Shrunk},
        {"a figure far too wide is reported", 9, 6, 9999999.99, "n2", false, false, Outcome::Overflow},
        {"a figure is never cut short, even where names may be", 9, 6, 9999999.99, "n2", false, true,
         Outcome::Overflow},
        {"a name wraps where the cell is tall enough", 40, 14, kName, "", true, false, Outcome::AsIs},
        {"a name too long for its cell is reported", 40, 6, kName, "", false, false, Outcome::Overflow},
        {"a name may end in an ellipsis", 40, 6, kName, "", false, true, Outcome::Elided},
        {"a wrapped name ends in an ellipsis on its last line", 30, 5.5, kName, "", true, true, Outcome::Elided},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        report::Report r;
        r.setLayout(cellTemplate(c));
        report::ListRows rows({QStringLiteral("v")}, {{c.value}});
        r.bindDataSet(QStringLiteral("tbl"), &rows);
        auto run = r.prepare();
        // The one cell of the one data row is the first item on page 1.
        const report::PageItem item = run->pages().page(0).items.at(0);
        const report::Layout &layout = run->layout();
        EXPECT_EQ(item.overflow, c.outcome == Outcome::Overflow);  // framed in red in the preview
        switch (c.outcome) {
        case Outcome::AsIs:
            EXPECT_EQ(layout.overflowCount(), 0);
            EXPECT_DOUBLE_EQ(item.style.font.size, 8);
            EXPECT_FALSE(item.text.contains(QStringLiteral("…")));
            break;
        case Outcome::Shrunk:
            EXPECT_EQ(layout.overflowCount(), 0);
            EXPECT_LT(item.style.font.size, 8);
            // A shrunk font must stay at or above the fitter's lower bound for an 8-point font.
            EXPECT_GE(item.style.font.size, report::TextFitter::floorSize(8));
            // Group separators (spaces and no-break spaces) are removed, so the check sees that
            // every digit is kept.
            EXPECT_EQ(QString(item.text).remove(QChar(0xA0)).remove(u' '), QStringLiteral("9999999,99"));
            break;
        case Outcome::Elided:
            EXPECT_EQ(layout.overflowCount(), 0);
            EXPECT_TRUE(item.text.endsWith(QStringLiteral("…"))) << item.text.toStdString();
            // Without the ellipsis, and with line breaks turned into spaces, the text must be a
            // prefix of the full name.
            EXPECT_TRUE(kName.startsWith(QString(item.text).chopped(1).replace(u'\n', u' ').trimmed()))
                << item.text.toStdString();
            EXPECT_EQ(item.text.contains(u'\n'), c.wrap) << item.text.toStdString();
            break;
        case Outcome::Overflow:
            ASSERT_EQ(layout.overflowCount(), 1);
            EXPECT_EQ(layout.overflows()[0].band, report::BandKind::Data);
            EXPECT_EQ(layout.overflows()[0].field, QStringLiteral("[v]"));
            // Overflows are reported with 1-based page numbers.
            EXPECT_EQ(layout.overflows()[0].page, 1);
            // An overflowing value is printed exactly as formatted, with no digits dropped.
            EXPECT_EQ(item.text, report::formatValue(c.value, c.format));  // left whole, not cut
            break;
        }
    }
}

TEST(TextFitting, ThePreviewShowsWhatDidNotFit)
{
    const Case narrow{"", 9, 6, 9999999.99, "n2", false, false, Outcome::Overflow};
    report::Report r;
    r.setLayout(cellTemplate(narrow));
    // Three rows, each too wide for its cell, so the note must count 3.
    std::vector<QVariantList> data(3, QVariantList{9999999.99});
    report::ListRows rows({QStringLiteral("v")}, data);
    r.bindDataSet(QStringLiteral("tbl"), &rows);
    report::PreviewDialog preview(r.start(), false);
    while (!preview.layoutFinished()) QCoreApplication::processEvents();
    const auto *note = preview.findChild<QLabel *>(QStringLiteral("overflowNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(note->text().contains(QStringLiteral("Не уместились значения: 3"))) << note->text().toStdString();
    // The tooltip names each overflow by page, band and field.
    EXPECT_TRUE(note->toolTip().contains(QStringLiteral("Страница 1, Данные: [v]"))) << note->toolTip().toStdString();
    preview.resize(700, 400);
    preview.show();
    // A few event passes let the shown dialog paint before it is grabbed.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QDir().mkpath(QStringLiteral(REPORT_ARTEFACTS));
    EXPECT_TRUE(preview.grab().save(QStringLiteral(REPORT_ARTEFACTS "/preview_overflow.png")));

    // The check on PDFs sees such a cell: its glyphs are cut by the clip.
    const QString pdf = QStringLiteral(REPORT_ARTEFACTS "/overflow.pdf");
    // The preview's pages are exported to PDF; in that file the overflowing cell's glyphs must be
    // cut by a clip.
    report::exportPdf(preview.pages(), pdf);
    EXPECT_GT(glyphsCutByClips(pdf), 0);

    // A report where everything fits shows no note.
    const Case wide{"", 40, 6, 9999999.99, "n2", false, false, Outcome::AsIs};
    // The same report is given a 40-wide cell, where the figure fits, and a new run is started.
    r.setLayout(cellTemplate(wide));
    report::PreviewDialog fitted(r.start(), false);
    while (!fitted.layoutFinished()) QCoreApplication::processEvents();
    EXPECT_TRUE(fitted.findChild<QLabel *>(QStringLiteral("overflowNote"))->isHidden());
}

// The engine's texts come from the language's file of report texts;
// without one they are Russian.
TEST(ReportTexts, TheLanguagesFileTranslatesTheEngine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fastreport.frc"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Lines are "text=translation", and a line starting with ";" is a comment. Spaces around "="
    // are dropped, as the "Print" check shows, and "%1" stays a placeholder on both sides.
    f.write(
        "; preview\nПредварительный просмотр=Print preview\nПечать = Print\nНе уместились значения: %1=Values that did not fit: %1\n");
    f.close();
    const Case narrow{"", 9, 6, 9999999.99, "n2", false, false, Outcome::Overflow};
    report::Report r;
    r.setLayout(cellTemplate(narrow));
    report::ListRows rows({QStringLiteral("v")}, {{9999999.99}});
    r.bindDataSet(QStringLiteral("tbl"), &rows);

    ASSERT_TRUE(report::loadUiTexts(path));
    {
        report::PreviewDialog preview(r.start(), false);
        while (!preview.layoutFinished()) QCoreApplication::processEvents();
        EXPECT_EQ(preview.windowTitle(), QStringLiteral("Print preview"));
        EXPECT_EQ(preview.printAction()->text(), QStringLiteral("Print"));
        EXPECT_EQ(preview.findChild<QLabel *>(QStringLiteral("overflowNote"))->text(),
                  QStringLiteral("Values that did not fit: 1"));
    }
    // A missing file makes loadUiTexts return false.
    EXPECT_FALSE(report::loadUiTexts(dir.filePath(QStringLiteral("missing.frc"))));
    // The loaded texts apply to dialogs made later, not only to this report. An empty path brings
    // back the Russian texts, as the checks below show.
    ASSERT_TRUE(report::loadUiTexts(QString()));
    report::PreviewDialog preview(r.start(), false);
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Предварительный просмотр"));
    EXPECT_EQ(preview.printAction()->text(), QStringLiteral("Печать"));
}
