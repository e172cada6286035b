/*
 * Converts column widths from the sheet's character unit to points, decides whether columns that
 * wide need a landscape A4 page, and builds the page-setup and print-titles values that worksheets
 * write.
 */
#include "platform/ooxml/sheetprint.h"

#include <cmath>

namespace xlsx::ooxml {

namespace {

// What the spreadsheet adds to a column beside its characters, pixels.
constexpr double kColumnPaddingPx = 5;
constexpr double kDigitPx = 7;
constexpr double kPointsPerPx = 0.75;

}  // namespace

double columnWidthPoints(double chars)
{
    // Zero or negative widths give 0 rather than the padding alone.
    if (chars <= 0) return 0;
    // For example, 10 characters are 10 × 7 + 5 = 75 pixels, floored to 75, which is 56.25 points.
    return std::floor(chars * kDigitPx + kColumnPaddingPx) * kPointsPerPx;
}

bool wantsLandscape(double columnsPoints, double marginLeftInches, double marginRightInches)
{
    const double printable = (kA4ShortSideInches - marginLeftInches - marginRightInches) * 72;
    // Portrait A4 with the default margins holds about 494.5 points. The half point of tolerance
    // keeps columns up to about 495 points on a portrait page.
    return columnsPoints > printable + 0.5;
}

QByteArray pageSetupXml(bool landscape)
{
    return "<pageSetup paperSize=\"" + QByteArray::number(kPaperA4) + "\" orientation=\"" +
           (landscape ? QByteArray("landscape") : QByteArray("portrait")) + "\" fitToWidth=\"1\" fitToHeight=\"0\"/>";
}

QByteArray fitToPageSetUpPr() { return "<pageSetUpPr fitToPage=\"1\"/>"; }

QString printTitlesRef(const QString &sheetName, int firstRow, int lastRow)
{
    QString quoted = sheetName;
    // A quote inside the name is doubled, so a sheet named It's gives 'It''s'!$2:$3.
    quoted.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral("'%1'!$%2:$%3").arg(quoted).arg(firstRow).arg(lastRow);
}

}  // namespace xlsx::ooxml
