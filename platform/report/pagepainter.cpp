#include "platform/report/pagepainter.h"

#include "platform/report/fitting.h"

#include <QFont>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

namespace report {

namespace {

int alignmentFlags(const PageItem &item)
{
    int flags = item.style.align == Align::Right    ? Qt::AlignRight
                : item.style.align == Align::Center ? Qt::AlignHCenter
                                                    : Qt::AlignLeft;
    flags |= item.style.valign == VAlign::Top      ? Qt::AlignTop
             : item.style.valign == VAlign::Bottom ? Qt::AlignBottom
                                                   : Qt::AlignVCenter;
    // A fitted text comes in the lines it was measured in (TextFitter): Qt's
    // own wrapping, measured on this device, could break one of them again.
    if (item.style.wrap && (item.overflow || !item.text.contains(u'\n'))) flags |= Qt::TextWordWrap;
    // The text is fitted to its cell when laid out; Qt's own clip to the
    // padded rectangle would cut glyphs that touch its edge by a hair.
    flags |= Qt::TextDontClip;
    return flags;
}

// A text with bold parts: laid out by a text document in device units.
void drawTagged(QPainter &painter, const QRectF &rect, const PageItem &item, const QFont &font, int totalPages)
{
    QTextDocument doc;
    // Measured on the device it is drawn on, so points come out as points.
    doc.documentLayout()->setPaintDevice(painter.device());
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font);
    QTextOption option;
    option.setAlignment(Qt::Alignment(alignmentFlags(item) & Qt::AlignHorizontal_Mask));
    option.setWrapMode(item.style.wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    doc.setDefaultTextOption(option);
    doc.setHtml(boldTagsToHtml(withTotalPages(item.text, totalPages)));
    doc.setTextWidth(rect.width());
    double top = rect.top();
    const double h = doc.size().height();
    if (item.style.valign == VAlign::Center)
        top += (rect.height() - h) / 2;
    else if (item.style.valign == VAlign::Bottom)
        top += rect.height() - h;
    painter.translate(rect.left(), top);
    doc.drawContents(&painter);
}

}  // namespace

void paintPage(QPainter &painter, const Page &page, double dpi, int totalPages, bool markOverflows)
{
    const double s = dpi / 25.4;
    auto toDevice = [s](const QRectF &mm) { return QRectF(mm.x() * s, mm.y() * s, mm.width() * s, mm.height() * s); };
    painter.save();
    for (const PageItem &item : page.items) {
        const QRectF r = toDevice(item.rect);
        if (item.style.background.isValid()) painter.fillRect(r, item.style.background);
        if (item.style.frame.any()) {
            QPen pen(Qt::black);
            pen.setWidthF(std::max(1.0, item.style.frame.width * s));
            painter.setPen(pen);
            if (item.style.frame.left) painter.drawLine(r.topLeft(), r.bottomLeft());
            if (item.style.frame.top) painter.drawLine(r.topLeft(), r.topRight());
            if (item.style.frame.right) painter.drawLine(r.topRight(), r.bottomRight());
            if (item.style.frame.bottom) painter.drawLine(r.bottomLeft(), r.bottomRight());
        }
        if (markOverflows && item.overflow) {
            QPen pen(QColor(0xC0, 0, 0));
            pen.setWidthF(std::max(2.0, 0.5 * s));
            pen.setStyle(Qt::DashLine);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
        }
        if (item.text.isEmpty()) continue;
        const QFont font = paintFont(item.style.font);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const double pad = TextFitter::kPadding * s;
        const QRectF inner = r.adjusted(pad, 0, -pad, 0);
        painter.save();
        painter.setClipRect(r);
        if (item.style.boldTags)
            drawTagged(painter, inner, item, font, totalPages);
        else
            painter.drawText(inner, alignmentFlags(item), withTotalPages(item.text, totalPages));
        painter.restore();
    }
    painter.restore();
}

QImage renderPage(const Page &page, double dpi, int totalPages, bool markOverflows)
{
    const double s = dpi / 25.4;
    QImage image(QSize(int(page.width * s + 0.5), int(page.height * s + 0.5)), QImage::Format_RGB32);
    image.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    image.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintPage(painter, page, dpi, totalPages, markOverflows);
    return image;
}

}  // namespace report
