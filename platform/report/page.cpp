#include "platform/report/page.h"

namespace report {

QString withTotalPages(QString text, int totalPages) {
    if (text.contains(kTotalPagesMark)) text.replace(kTotalPagesMark, QString::number(totalPages));
    return text;
}

QString boldTagsToHtml(const QString &text) {
    QString html = text.toHtmlEscaped();
    html.replace(QStringLiteral("&lt;b&gt;"), QStringLiteral("<b>"), Qt::CaseInsensitive);
    html.replace(QStringLiteral("&lt;/b&gt;"), QStringLiteral("</b>"), Qt::CaseInsensitive);
    return html;
}

QString withoutBoldTags(const QString &text) {
    QString plain = text;
    plain.remove(QStringLiteral("<b>"), Qt::CaseInsensitive);
    plain.remove(QStringLiteral("</b>"), Qt::CaseInsensitive);
    return plain;
}

QString plainText(const PageItem &item, int totalPages) {
    const QString text = withTotalPages(item.text, totalPages);
    return item.boldTags ? withoutBoldTags(text) : text;
}

QDataStream &operator<<(QDataStream &out, const Page &page) {
    out << page.width << page.height << quint32(page.items.size());
    for (const PageItem &i : page.items) {
        const quint8 frame = (i.frame.left ? 1 : 0) | (i.frame.top ? 2 : 0) | (i.frame.right ? 4 : 0) | (i.frame.bottom ? 8 : 0);
        out << i.rect << i.text << i.value << i.format << i.font.family << i.font.size << i.font.bold
            << i.font.italic << quint8(i.align) << quint8(i.valign) << i.wrap << frame << i.frame.width
            << i.background << quint8(i.band) << i.boldTags;
    }
    return out;
}

QDataStream &operator>>(QDataStream &in, Page &page) {
    quint32 count = 0;
    in >> page.width >> page.height >> count;
    page.items.clear();
    page.items.reserve(count);
    for (quint32 n = 0; n < count && in.status() == QDataStream::Ok; ++n) {
        PageItem i;
        quint8 align = 0, valign = 0, frame = 0, band = 0;
        in >> i.rect >> i.text >> i.value >> i.format >> i.font.family >> i.font.size >> i.font.bold
            >> i.font.italic >> align >> valign >> i.wrap >> frame >> i.frame.width >> i.background >> band >> i.boldTags;
        i.align = Align(align);
        i.valign = VAlign(valign);
        i.frame.left = frame & 1;
        i.frame.top = frame & 2;
        i.frame.right = frame & 4;
        i.frame.bottom = frame & 8;
        i.band = BandKind(band);
        page.items.push_back(std::move(i));
    }
    return in;
}

}  // namespace report
