#pragma once

#include "platform/grid/datasetmodel.h"

#include <QColor>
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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHeaderView *header_;
    QPointer<DataSetModel> model_;  // see Grid::model_
    QColor color_;
};

}  // namespace grid
