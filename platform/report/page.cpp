/*
 * Turns stored page items into the text that is shown and serializes pages to a data stream for
 * the page store. Text keeps the total-page mark until the page count is known. Bold tags are
 * turned into HTML or removed, depending on the item's style. The writer and reader must use the
 * same fields in the same order and with the same widths.
 */
#include "platform/report/page.h"

namespace report {

QString withTotalPages(QString text, int totalPages)
{
    // Not known yet (a preview still laying out): shown as such.
    if (text.contains(kTotalPagesMark))
        text.replace(kTotalPagesMark, totalPages > 0 ? QString::number(totalPages) : QStringLiteral("…"));
    return text;
}

QString boldTagsToHtml(const QString &text)
{
    // Everything is escaped first, and only the b tags are turned back into markup, so any other
    // tag shows as literal text.
    QString html = text.toHtmlEscaped();
    html.replace(QStringLiteral("&lt;b&gt;"), QStringLiteral("<b>"), Qt::CaseInsensitive);
    html.replace(QStringLiteral("&lt;/b&gt;"), QStringLiteral("</b>"), Qt::CaseInsensitive);
    return html;
}

QString withoutBoldTags(const QString &text)
{
    QString plain = text;
    plain.remove(QStringLiteral("<b>"), Qt::CaseInsensitive);
    plain.remove(QStringLiteral("</b>"), Qt::CaseInsensitive);
    return plain;
}

QString plainText(const PageItem &item, int totalPages)
{
    const QString text = withTotalPages(item.text, totalPages);
    // Items without bold-tag style keep any tag text as it is.
    return item.style.boldTags ? withoutBoldTags(text) : text;
}

QDataStream &operator<<(QDataStream &out, const Page &page)
{
    out << page.width << page.height << quint32(page.items.size());
    for (const PageItem &i : page.items) {
        // The four frame sides are packed into bits 1, 2, 4 and 8, and the reader unpacks them
        // with the same bits.
        const quint8 frame = (i.style.frame.left ? 1 : 0) | (i.style.frame.top ? 2 : 0) |
                             (i.style.frame.right ? 4 : 0) | (i.style.frame.bottom ? 8 : 0);
        out << i.rect << i.text << i.value << i.style.format << i.style.font.family << i.style.font.size
            << i.style.font.bold << i.style.font.italic << quint8(i.style.align) << quint8(i.style.valign)
            << i.style.wrap << frame << i.style.frame.width << i.style.background << quint8(i.band) << i.style.boldTags
            << i.overflow << qint32(i.bandNo);
    }
    return out;
}

QDataStream &operator>>(QDataStream &in, Page &page)
{
    quint32 count = 0;
    in >> page.width >> page.height >> count;
    page.items.clear();
    page.items.reserve(count);
    // Reading stops once the stream reports an error.
    for (quint32 n = 0; n < count && in.status() == QDataStream::Ok; ++n) {
        PageItem i;
        quint8 align = 0, valign = 0, frame = 0, band = 0;
        qint32 bandNo = 0;
        in >> i.rect >> i.text >> i.value >> i.style.format >> i.style.font.family >> i.style.font.size >>
            i.style.font.bold >> i.style.font.italic >> align >> valign >> i.style.wrap >> frame >>
            i.style.frame.width >> i.style.background >> band >> i.style.boldTags >> i.overflow >> bandNo;
        // The enums are stored as single bytes and cast straight back.
        i.style.align = Align(align);
        i.style.valign = VAlign(valign);
        i.style.frame.left = frame & 1;
        i.style.frame.top = frame & 2;
        i.style.frame.right = frame & 4;
        i.style.frame.bottom = frame & 8;
        i.band = BandKind(band);
        i.bandNo = bandNo;
        page.items.push_back(std::move(i));
    }
    return in;
}

}  // namespace report
