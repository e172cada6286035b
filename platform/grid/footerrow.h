#pragma once

#include "platform/grid/datasetmodel.h"

#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QWidget>
#include <QPointer>

namespace grid {

// The footer row under the grid's rows: one cell per visible column at the
// column's place in the header, scrolled with it.
class FooterRow : public QWidget {
    Q_OBJECT
public:
    FooterRow(QHeaderView *header, QWidget *parent);

    void setDataSetModel(DataSetModel *model)
    {
        model_ = model;
        update();
    }
    void setColor(const QColor &color)
    {
        color_ = color;
        update();
    }
    QColor color() const { return color_; }
    QSize sizeHint() const override;

    // The font a footer text is drawn in within `room` pixels: the row's
    // own, or a smaller one, down to 70 % of it, that shows the text whole
    // (a count or a sum wider than its column); past that the text is cut
    // with "…".
    QFont cellFont(const QString &text, int room) const;
    // The room a text has in a cell `width` pixels wide.
    static int textRoom(int width) { return width - 7; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHeaderView *header_;
    QPointer<DataSetModel> model_;  // see Grid::model_
    QColor color_;
};

}  // namespace grid
