/*
 * Paints a multi-level horizontal header from the title levels of a DataSetModel's columns,
 * drawing whole cells in paintEvent instead of section by section. Upper levels merge across
 * neighbouring visible sections through mergedSpan and sameGroup; the last level of each column
 * reaches down to the header's bottom and carries the sort arrow. Sizes come from font metrics:
 * each upper level is one line high, and the own level is ownLines_ lines high. Press and release
 * are matched so that titleClicked goes out only for a click without drag or resize on the own
 * cell of a button column, and a title that is cut short shows whole in its tooltip. Without a
 * model there is one level and nothing is painted.
 */
#include "platform/grid/titleheader.h"

#include "platform/grid/datasetmodel.h"
#include "platform/text/textcut.h"

#include <QPainter>
#include <QPainterPath>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QStyleOptionHeader>
#include <QToolTip>

namespace grid {

TitleHeader::TitleHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(false);  // the grid tells clicks on the title buttons
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

int TitleHeader::levelCount() const
{
    // At least one level, even with no model or no columns.
    int levels = 1;
    if (model_)
        for (const Column &c : model_->columns()) levels = qMax(levels, int(c.titleLevels().size()));
    return levels;
}

int TitleHeader::levelHeight() const { return cellHeight(fontMetrics(), 1); }

int TitleHeader::cellHeight(const QFontMetrics &fm, int lines)
{
    // One line takes the font height plus 6; more lines use the line spacing, which includes
    // leading. With a height of 16 and a spacing of 17, one line gives 22 and two lines give 40.
    return lines <= 1 ? fm.height() + 6 : lines * fm.lineSpacing() + 6;
}

void TitleHeader::setOwnTitleLines(int lines)
{
    ownLines_ = qMax(1, lines);
    // updateGeometry makes the layout ask sizeHint again for the new height.
    updateGeometry();
    viewport()->update();
}

QSize TitleHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    // The upper levels, then the own cell, then 1 for the bottom border. With three levels of 22
    // and a two-line own cell of 40: 2*22 + 40 + 1 = 85.
    s.setHeight((levelCount() - 1) * levelHeight() + cellHeight(fontMetrics(), ownLines_) + 1);
    return s;
}

int TitleHeader::ownCellHeight(int levels) const
{
    const int h = levelHeight();
    // A shorter title's own cell takes the rest of the height: with a hint of 85 and a height of
    // 22, a three-level title gets 85 - 44 = 41. It is never less than one level.
    return qMax(h, sizeHint().height() - (levels - 1) * h);
}

int TitleHeader::cellWidth(const QFontMetrics &fm, const QString &text, int lines, int minimum)
{
    const int height = cellHeight(fm, lines);
    // On one line the text fits a cell this wide; a narrower one is sought
    // where wrapping may help.
    const int oneLine = qMax(minimum, fm.horizontalAdvance(text) + 8);
    // Tries every width upward from the minimum (at least 1), so the first that fits is the
    // narrowest; each try measures the wrapped text again.
    for (int width = qMax(minimum, 1); width < oneLine; ++width)
        if (titleFits(fm, textRect(QRect(0, 0, width, height), SortMarker::None), text)) return width;
    return oneLine;
}

QRect TitleHeader::cellRect(int logical, int level) const
{
    if (!model_ || logical < 0 || logical >= model_->columns().size()) return {};
    const QStringList titleLevels = model_->column(logical).titleLevels();
    const int h = levelHeight();
    // The own level, and any level past it, is the cell below all upper levels; it stretches to
    // the viewport's bottom but is at least one level high.
    if (level >= titleLevels.size() - 1) {
        const int top = (int(titleLevels.size()) - 1) * h;
        return QRect(sectionViewportPosition(logical), top, sectionSize(logical), qMax(h, viewport()->height() - top));
    }
    const auto [first, last] = mergedSpan(logical, level);
    // The edges are taken from the first and last sections, so hidden sections inside the run add
    // nothing to the width.
    const int left = sectionViewportPosition(logicalIndex(first));
    const int right = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
    return QRect(left, level * h, right - left, h);
}

// Two columns share the cell of `level` when neither ends its title there
// and their titles agree down to that level.
static bool sameGroup(const QStringList &a, const QStringList &b, int level)
{
    // The own level never merges, and neither does a level at or past either title's last.
    if (level >= a.size() - 1 || level >= b.size() - 1) return false;
    for (int l = 0; l <= level; ++l)
        if (a[l] != b[l]) return false;
    return true;
}

std::pair<int, int> TitleHeader::mergedSpan(int logical, int level) const
{
    const int visual = visualIndex(logical);
    // visualIndex gives -1 for a logical index the header does not have.
    if (!model_ || visual < 0) return {visual, visual};
    const QStringList mine = model_->column(logical).titleLevels();
    auto joins = [&](int v) {
        const int other = logicalIndex(v);
        return !isSectionHidden(other) && sameGroup(mine, model_->column(other).titleLevels(), level);
    };
    int first = visual, last = visual;
    // The own level always spans just its own section.
    if (level < mine.size() - 1) {
        for (int v = visual - 1; v >= 0; --v) {
            // Hidden sections are skipped without ending the run, so columns on both sides of a
            // hidden one still share a cell.
            if (isSectionHidden(logicalIndex(v))) continue;
            if (!joins(v)) break;
            first = v;
        }
        for (int v = visual + 1; v < count(); ++v) {
            if (isSectionHidden(logicalIndex(v))) continue;
            if (!joins(v)) break;
            last = v;
        }
    }
    return {first, last};
}

void TitleHeader::paintCell(QPainter &p, const QRect &rect, const QString &text, SortMarker marker) const
{
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    // A fixed section and position make the style draw every cell alike, whatever its real place.
    opt.section = 0;
    opt.position = QStyleOptionHeader::Middle;
    opt.textAlignment = Qt::AlignCenter;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, this);
    p.save();
    // The right and bottom edges are drawn in Mid so that merged cells show their borders.
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(rect.topRight(), rect.bottomRight());
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
    p.restore();

    const QRect textRect = TitleHeader::textRect(rect, marker);
    if (marker != SortMarker::None) {
        // A small filled triangle at the right: up ascending, down descending.
        const int size = qMin(8, rect.height() - 6);
        const int x = rect.right() - size - 4;
        const int y = rect.center().y() - size / 4;
        QPainterPath arrow;
        if (marker == SortMarker::Up) {
            arrow.moveTo(x, y + size / 2);
            arrow.lineTo(x + size, y + size / 2);
            arrow.lineTo(x + size / 2.0, y - size / 2 + 1);
        } else {
            arrow.moveTo(x, y - size / 2 + 1);
            arrow.lineTo(x + size, y - size / 2 + 1);
            arrow.lineTo(x + size / 2.0, y + size / 2);
        }
        arrow.closeSubpath();
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(arrow, palette().color(QPalette::Dark));
        p.restore();
    }
    p.setPen(palette().color(QPalette::ButtonText));
    const QFontMetrics fm = p.fontMetrics();
    // The text wraps only where titleFits allows; otherwise it is one line elided at the right and
    // tidied by textcut::tidyElided.
    if (titleFits(fm, textRect, text))
        p.drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, text);
    else
        p.drawText(textRect, Qt::AlignCenter,
                   textcut::tidyElided(fm.elidedText(text, Qt::ElideRight, textRect.width())));
}

bool TitleHeader::titleFits(const QFontMetrics &fm, const QRect &textRect, const QString &text)
{
    // A long title wraps where the cell has room for more lines; a word
    // wider than the cell would be centred and cut on both sides, so then
    // the title ends in an ellipsis instead.
    if (fm.horizontalAdvance(text) <= textRect.width()) return true;
    const QRect wrapped = fm.boundingRect(textRect, Qt::AlignCenter | Qt::TextWordWrap, text);
    // The width test catches a single word wider than the cell, which the bounding rectangle
    // spills beyond.
    return wrapped.height() <= textRect.height() && wrapped.width() <= textRect.width();
}

TitleHeader::TitleCell TitleHeader::titleCellAt(const QPoint &pos) const
{
    const int logical = logicalIndexAt(pos.x());
    if (!model_ || logical < 0 || logical >= model_->columns().size()) return {};
    const Column &col = model_->column(logical);
    const QStringList titleLevels = col.titleLevels();
    // The level comes from the height and is clamped to the last, so the whole own cell, however
    // tall, maps to it: with a height of 22, y = 50 on a two-level title gives min(2, 1) = 1.
    const int level = qMin(pos.y() / levelHeight(), int(titleLevels.size()) - 1);
    // A column with no title levels gives -1 here and so no cell.
    if (level < 0) return {};
    const bool own = level == titleLevels.size() - 1;
    return {titleLevels[level], cellRect(logical, level), own ? col.sortMarker : SortMarker::None};
}

QRect TitleHeader::textRect(const QRect &cell, SortMarker marker)
{
    QRect text = cell.adjusted(3, 1, -3, -1);
    // The right edge leaves the arrow's size plus 6, matching the arrow that paintCell draws size
    // + 4 from the cell's right edge.
    if (marker != SortMarker::None) text.setRight(cell.right() - qMin(8, cell.height() - 6) - 6);
    return text;
}

bool TitleHeader::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // A title cut short is read whole in its tooltip.
        auto *help = static_cast<QHelpEvent *>(event);
        const TitleCell cell = titleCellAt(help->pos());
        // Measured with the widget's font, the same one paintEvent sets on the painter.
        if (!cell.text.isEmpty() && !titleFits(QFontMetrics(font()), textRect(cell.rect, cell.marker), cell.text)) {
            QToolTip::showText(help->globalPos(), cell.text, viewport(), cell.rect);
        } else {
            // A title that shows whole hides any tooltip left from another cell.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QHeaderView::viewportEvent(event);
}

void TitleHeader::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.setFont(font());
    // visualIndexAt gives -1 past the last section; the range then runs from the first or to the
    // last section.
    int firstVisual = visualIndexAt(event->rect().left());
    int lastVisual = visualIndexAt(event->rect().right());
    if (firstVisual < 0) firstVisual = 0;
    if (lastVisual < 0) lastVisual = count() - 1;
    for (int v = firstVisual; v <= lastVisual; ++v) {
        const int logical = logicalIndex(v);
        if (logical < 0 || isSectionHidden(logical) || !model_ || logical >= model_->columns().size()) continue;
        const Column &col = model_->column(logical);
        const QStringList titleLevels = col.titleLevels();
        // The group cells above the column's own title, each painted once:
        // by its first section, or by the first one in the painted area.
        for (int level = 0; level < titleLevels.size() - 1; ++level) {
            const int first = mergedSpan(logical, level).first;
            // A group cell is painted by its first section, or by the first section in the painted
            // area when the group starts to its left, so a group partly scrolled off or partly
            // repainted is still drawn, and only once.
            if (first != v && !(v == firstVisual && first < v)) continue;
            paintCell(p, cellRect(logical, level), titleLevels[level], SortMarker::None);
        }
        paintCell(p, cellRect(logical, int(titleLevels.size()) - 1), titleLevels.last(), col.sortMarker);
    }
}

void TitleHeader::mousePressEvent(QMouseEvent *event)
{
    pressed_ = -1;
    const QPoint pos = event->position().toPoint();
    const int logical = logicalIndexAt(pos);
    // QHeaderView shows the split cursor over a section edge, which marks a press that starts a
    // resize.
    const bool onHandle = viewport()->cursor().shape() == Qt::SplitHCursor;
    if (event->button() == Qt::LeftButton && logical >= 0 && !onHandle && model_ &&
        logical < model_->columns().size()) {
        // Only presses at or below the top of the column's own cell count; group cells never
        // click.
        const int top = (int(model_->column(logical).titleLevels().size()) - 1) * levelHeight();
        if (pos.y() >= top) pressed_ = logical;
    }
    pressPos_ = pos;
    // The base class still gets the press, so resizing and moving work as usual.
    QHeaderView::mousePressEvent(event);
}

void TitleHeader::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class finishes a resize first.
    QHeaderView::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    const int logical = pressed_;
    pressed_ = -1;
    // A click must end on the section it began on and within 4 pixels (Manhattan distance) of the
    // press.
    if (logical < 0 || logicalIndexAt(pos) != logical || (pos - pressPos_).manhattanLength() > 4) return;
    // Whether the column's title is a button is checked at release, not at press.
    if (model_ && logical < model_->columns().size() && model_->column(logical).titleButton) emit titleClicked(logical);
}

void TitleHeader::paintSection(QPainter *, const QRect &, int) const
{
    // paintEvent paints whole title cells, which may span sections.
}

}  // namespace grid
