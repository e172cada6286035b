#pragma once

// How a worksheet prints: what the template fill and the report's workbook
// export both write, so that a wide sheet comes out on paper as the
// operator expects: turned when its columns are wider than a portrait
// page, fitted to the paper's width (never split across pages side by
// side), and with its table's title rows on every page.

#include <QByteArray>
#include <QString>

namespace xlsx::ooxml {

// A4, the paper the program prints on.
constexpr int kPaperA4 = 9;
constexpr double kA4ShortSideInches = 210 / 25.4;
// The margins a sheet without its own gets (the spreadsheet's "normal").
constexpr double kDefaultSideMarginInches = 0.7;

// A column `chars` wide (the sheet's unit: digits of the default font,
// 7 pixels at 96 dpi for an 11 point font) in points.
double columnWidthPoints(double chars);

// Whether columns `columnsPoints` wide need a landscape page: they are
// wider than a portrait A4 page holds between its side margins.
bool wantsLandscape(double columnsPoints, double marginLeftInches = kDefaultSideMarginInches,
                    double marginRightInches = kDefaultSideMarginInches);

// The <pageSetup> element: A4, turned as asked, fitted to one page wide
// and as many pages tall as the rows need. Its sheet also needs
// fitToPageSetUpPr() in its <sheetPr> for the fitting to count.
QByteArray pageSetupXml(bool landscape);
QByteArray fitToPageSetUpPr();

// The defined name's value for rows `firstRow`..`lastRow` (1-based)
// repeated at the top of every printed page: "'Карты'!$5:$5".
QString printTitlesRef(const QString &sheetName, int firstRow, int lastRow);
// The defined name that holds it.
inline constexpr char kPrintTitlesName[] = "_xlnm.Print_Titles";

}  // namespace xlsx::ooxml
