#pragma once

// A filled worksheet made ready for paper: rows as tall as their wrapped
// texts, the page turned and fitted to the paper's width, the table's
// title rows on every page (the page set-up itself: ooxml/sheetprint.h).

#include <QByteArray>
#include <QDomDocument>
#include <QString>

#include <functional>
#include <memory>

namespace xlsx {

class SheetPrint {
public:
    // `stylesXml` is the workbook's styles part (fonts and cell formats).
    explicit SheetPrint(const QByteArray &stylesXml);
    ~SheetPrint();
    SheetPrint(const SheetPrint &) = delete;
    SheetPrint &operator=(const SheetPrint &) = delete;

    // The text a cell shows.
    using CellText = std::function<QString(const QDomElement &cell)>;

    // Makes `row` as tall as the most lines a wrapping cell of it takes in
    // its column's width (the merged columns' width for a merged cell);
    // a row already taller keeps its height.
    void fitWrappedRow(const QDomDocument &sheet, QDomElement &row, const CellText &text);

    // The number of lines `text` takes in a cell of the given style and
    // width (the sheet's character units), wrapped at blanks.
    int linesOf(const QString &text, int style, double widthChars);
    // A row's height in points for `lines` lines of the style's font.
    double rowHeightFor(int style, int lines);

    // Turns the sheet when its shown columns are wider than a portrait
    // page holds and fits it to the paper's width.
    static void setUpPage(QDomDocument &sheet);

    // The rows `firstRow`..`lastRow` of the workbook's sheet `sheetName`
    // repeat at the top of every printed page; a template's own print
    // titles are kept.
    static QByteArray withPrintTitles(const QByteArray &workbookXml, const QString &sheetName, int firstRow,
                                      int lastRow);

    // The shown width of columns 1..`lastColumn` in points, and the width
    // of one column (the sheet's character units; 0 when hidden).
    static double columnChars(const QDomDocument &sheet, int column);
    static double shownColumnsPoints(const QDomDocument &sheet, int lastColumn);

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

}  // namespace xlsx
