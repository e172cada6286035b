#pragma once

#include "platform/report/template.h"

#include <QChar>
#include <QDataStream>
#include <QString>
#include <QVariant>

#include <vector>

namespace report {

// Stands in a laid-out text for the page count, which is known only when
// the last page is laid out; painting and export put the number in (0:
// not known yet).
inline constexpr QChar kTotalPagesMark = QChar(0xE000);
QString withTotalPages(QString text, int totalPages);

// One text object placed on a built page, its references resolved.
struct PageItem {
    QRectF rect;  // mm from the page's top left corner
    QString text;
    // The value itself when the object shows exactly one value (a field, a
    // sum): exports keep numbers and dates typed.
    QVariant value;
    TextStyle style;
    BandKind band = BandKind::Data;
    // Which placing of a band in the run made it: the texts of one band
    // share it (a table's header lines apart from another block's above).
    int bandNo = 0;
    // The text did not fit its cell even at the smallest font allowed.
    bool overflow = false;
};

// A text with bold tags as safe HTML: everything escaped, then only <b>
// and </b> given back their meaning.
QString boldTagsToHtml(const QString &text);
// The same text without the tags (spreadsheet, RTF).
QString withoutBoldTags(const QString &text);
// What an export shows of an item: page count put in, tags removed.
QString plainText(const PageItem &item, int totalPages);

struct Page {
    double width = 210, height = 297;  // mm
    std::vector<PageItem> items;
};

QDataStream &operator<<(QDataStream &out, const Page &page);
QDataStream &operator>>(QDataStream &in, Page &page);

}  // namespace report
