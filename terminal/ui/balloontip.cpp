/*
 * Measures, places and paints a balloon tool tip. SetTitle, SetText and Activate each store their
 * value and call Relayout, which sizes the widget from the wrapped title and text and, once an
 * area is known, picks the stem side, moves the window and records the stem tip in local
 * coordinates. paintEvent reads that state, so the stem and box it draws match the last Relayout.
 */
#include "terminal/ui/balloontip.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {
constexpr int kMargin = 8;
constexpr int kStem = 10;  // height of the stem
constexpr int kRadius = 7;
constexpr int kIconSize = 16;
constexpr int kMaxTextWidth = 300;

QRect textBox(const QFontMetrics &fm, const QString &text)
{
    return fm.boundingRect(QRect(0, 0, kMaxTextWidth, 10000), Qt::TextWordWrap, text);
}
}  // namespace

TBalloonTip::TBalloonTip(QWidget *Owner)
    : QWidget(Owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // The tip appears without taking focus from the window it explains.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Keeps everything outside the rounded box and stem see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void TBalloonTip::SetTitle(const QString &Title, TitleIcon Icon)
{
    FTitle = Title;
    FIcon = Icon;
    Relayout();
}

void TBalloonTip::SetText(const QString &Text)
{
    FText = Text;
    Relayout();
}

void TBalloonTip::Activate(const QRect &Area)
{
    FArea = Area;
    Relayout();
    show();
    raise();
}

QRect TBalloonTip::BoxRect() const
{
    // The kStem band for the stem lies below the box when it points down, above it otherwise.
    return FStemDown ? QRect(0, 0, width(), height() - kStem) : QRect(0, kStem, width(), height() - kStem);
}

void TBalloonTip::Relayout()
{
    QFont bold = font();
    bold.setBold(true);
    const QRect title = textBox(QFontMetrics(bold), FTitle);
    const QRect text = textBox(fontMetrics(), FText);
    const int titleWidth = title.width() + (FIcon != NoIcon ? kIconSize + 4 : 0);
    const int titleHeight = std::max(title.height(), FIcon != NoIcon ? kIconSize : 0);
    // The width is never under 2 * kStem, so the stem fits. For example, a 100-wide title with an
    // icon gives 120, and a text of 80 gives 120 + 16 = 136.
    const int w = std::max({titleWidth, text.width(), 2 * kStem}) + 2 * kMargin;
    const int h = titleHeight + 4 + text.height() + 2 * kMargin + kStem;
    resize(w, h);
    // Without an area only the size changes, and the position and stem stay as they were.
    if (FArea.isNull()) return;

    const QPoint centre = FArea.center();
    const QScreen *screen = QGuiApplication::screenAt(centre);
    const QRect avail = screen ? screen->availableGeometry() : QRect(-100000, -100000, 200000, 200000);
    // For example, with an area top of 50, h of 60 and a screen top of 0, 50 - 60 < 0, so the tip
    // goes below.
    FStemDown = FArea.top() - h >= avail.top();
    // The max keeps the lower bound under the upper one when the tip is wider than the screen,
    // pinning it to the left edge.
    int x = std::clamp(centre.x() - w / 2, avail.left(), std::max(avail.left(), avail.right() + 1 - w));
    const int y = FStemDown ? FArea.top() - h : FArea.bottom() + 1;
    move(x, y);
    FStemTip = QPoint(centre.x() - x, FStemDown ? h - 1 : 0);
    update();
}

void TBalloonTip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(BoxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    // The stem: a triangle from the box's edge to the point it explains.
    const qreal stemX = std::clamp<qreal>(FStemTip.x(), box.left() + kRadius + kStem, box.right() - kRadius - kStem);
    const qreal edge = FStemDown ? box.bottom() : box.top();
    QPainterPath stem;
    stem.moveTo(stemX - kStem / 2.0, edge);
    stem.lineTo(FStemTip.x() + 0.5, FStemDown ? height() - 0.5 : 0.5);
    stem.lineTo(stemX + kStem / 2.0, edge);
    stem.closeSubpath();
    // Uniting the two shapes draws one outline, with no line between the box and the stem.
    path = path.united(stem);

    p.setPen(QPen(palette().color(QPalette::ToolTipText), 1));
    p.setBrush(palette().color(QPalette::ToolTipBase));
    p.drawPath(path);

    const QRect inner = BoxRect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    int x = inner.left();
    if (FIcon != NoIcon) {
        const auto which = FIcon == WarningIcon ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxCritical;
        style()->standardIcon(which).paint(&p, QRect(x, inner.top(), kIconSize, kIconSize));
        x += kIconSize + 4;
    }
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    const QRect title = textBox(QFontMetrics(bold), FTitle);
    // This repeats Relayout's title height so the text starts below the title row.
    const int titleHeight = std::max(title.height(), FIcon != NoIcon ? kIconSize : 0);
    p.drawText(QRect(x, inner.top(), inner.right() - x + 1, titleHeight), Qt::AlignVCenter | Qt::TextWordWrap, FTitle);
    p.setFont(font());
    p.drawText(QRect(inner.left(), inner.top() + titleHeight + 4, inner.width(), inner.height() - titleHeight - 4),
               Qt::TextWordWrap, FText);
}
