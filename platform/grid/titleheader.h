#pragma once

#include "platform/grid/column.h"
#include "platform/grid/datasetmodel.h"

#include <QHeaderView>
#include <QPointer>

namespace grid {

// The horizontal header of the grid: every title split into its "|" levels,
// a level merged with the same text of the neighbouring visible columns
// when all levels above it match too, the last level of each column with
// its sort arrow. Clicks on a title button are reported by the grid.
class TitleHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TitleHeader(QWidget *parent = nullptr);

    void setDataSetModel(DataSetModel *model) { model_ = model; }
    // The number of levels of the deepest title.
    int levelCount() const;
    int levelHeight() const;
    // The lines the lowest level has room for (1 unless told): a column's
    // own title wraps at its blanks onto as many.
    void setOwnTitleLines(int lines);
    int ownTitleLines() const { return ownLines_; }
    QSize sizeHint() const override;

    // The span of visual sections [first, last] that the cell of `level`
    // over logical section `logical` covers.
    std::pair<int, int> mergedSpan(int logical, int level) const;

    // Whether a title shows whole in the text area of its cell, wrapped at
    // its blanks where the cell is tall enough; one that does not ends in
    // "…" and shows whole in its tooltip.
    static bool titleFits(const QFontMetrics &fm, const QRect &textRect, const QString &text);
    // The height of a title cell with room for `lines` lines.
    static int cellHeight(const QFontMetrics &fm, int lines);
    // The narrowest cell, `minimum` wide at least, in which a title without
    // a sort arrow shows whole on at most `lines` lines.
    static int cellWidth(const QFontMetrics &fm, const QString &text, int lines, int minimum = 0);
    // Where a cell's text goes: inside its borders, left of its sort arrow.
    static QRect textRect(const QRect &cell, SortMarker marker);
    // The cell of title level `level` over logical section `logical`, as it
    // is painted, in viewport coordinates: a level below the title's last
    // is its own cell, which reaches down to the header's bottom.
    QRect cellRect(int logical, int level) const;
    // The height of the own title cell of a title of `levels` levels.
    int ownCellHeight(int levels) const;

signals:
    // The own title cell of a column whose title is a button was clicked.
    void titleClicked(int logical);

protected:
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    // The title cell under a point of the viewport: its text, its rectangle
    // and its sort arrow; no text where there is none.
    struct TitleCell {
        QString text;
        QRect rect;
        SortMarker marker = SortMarker::None;
    };
    TitleCell titleCellAt(const QPoint &pos) const;
    void paintCell(QPainter &p, const QRect &rect, const QString &text, SortMarker marker) const;

    QPointer<DataSetModel> model_;  // see Grid::model_
    int pressed_ = -1;              // the title cell pressed, -1 when none or a resize
    QPoint pressPos_;
    int ownLines_ = 1;
};

}  // namespace grid
