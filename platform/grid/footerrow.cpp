/*
 * Paints the footer row. For each column in the header's visual order it finds the section's
 * on-screen position and width, draws a separator and the model's footer text, and skips hidden or
 * off-screen columns. The text gets a smaller font from cellFont, or is cut with an ellipsis when
 * even that is too wide.
 */
#include "platform/grid/footerrow.h"

#include "platform/grid/datasetmodel.h"
#include "platform/text/textcut.h"

#include <QFontMetrics>
#include <QPainter>

namespace grid {

FooterRow::FooterRow(QHeaderView *header, QWidget *parent) : QWidget(parent), header_(header), color_(0xDD, 0xDD, 0xDD)
{
    setAutoFillBackground(false);
}

QSize FooterRow::sizeHint() const { return {100, fontMetrics().height() + 6}; }

QFont FooterRow::cellFont(const QString &text, int room) const
{
    QFont f = font();
    if (QFontMetrics(f).horizontalAdvance(text) <= room) return f;
    // In the unit the font is given in: points, or pixels.
    const bool points = f.pointSizeF() > 0;
    const qreal size = points ? f.pointSizeF() : qreal(f.pixelSize());
    const qreal floor = size * 0.7;
    // Steps down half a unit from the font's size and stops at the first size where the text fits.
    // For a 10 pt font it tries 9.5, 9.0 and so on down to 7.0, and returns the 7.0 pt font if
    // none fits.
    for (qreal s = size - 0.5; s >= floor; s -= 0.5) {
        if (points)
            f.setPointSizeF(s);
        else
            f.setPixelSize(qRound(s));
        if (QFontMetrics(f).horizontalAdvance(text) <= room) return f;
    }
    return f;
}

void FooterRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), color_);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);
    // Without a model, only the fill and the top line are drawn.
    if (!model_) return;
    for (int v = 0; v < header_->count(); ++v) {
        const int logical = header_->logicalIndex(v);
        if (header_->isSectionHidden(logical) || logical >= model_->columns().size()) continue;
        const int x = header_->sectionViewportPosition(logical);
        const int w = header_->sectionSize(logical);
        if (x + w < 0 || x > width()) continue;
        const QRect cell(x, 0, w, height());
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(cell.right(), 0, cell.right(), height());
        const Column &col = model_->column(logical);
        const QString text = model_->footerText(logical);
        if (text.isEmpty()) continue;
        Qt::Alignment align = col.alignment ? col.alignment : Qt::Alignment();
        // When the column gives no alignment, sums go right and other footers go left.
        if (!align) align = col.footerKind == FooterKind::Sum ? Qt::AlignRight : Qt::AlignLeft;
        p.setPen(palette().color(QPalette::WindowText));
        const QFont shown = cellFont(text, textRoom(w));
        p.setFont(shown);
        // The 3 px left and 4 px right insets add up to the 7 px that textRoom subtracts.
        p.drawText(cell.adjusted(3, 0, -4, 0), int((align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter),
                   textcut::tidyElided(QFontMetrics(shown).elidedText(text, Qt::ElideRight, textRoom(w))));
    }
}

}  // namespace grid
