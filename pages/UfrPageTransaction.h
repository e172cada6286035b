#pragma once

#include "pages/UfrPageCustom.h"

// The read-only journal of the card transactions the exchanges with the
// terminals stored, with the nozzle counters and the tank states at the
// start and end of each operation. Read by key: years of journal open at
// once, the footers summed by the database.
class TfrPageTransaction : public TfrPageCustom {
    Q_OBJECT
public:
    explicit TfrPageTransaction(QWidget *owner);
    static TPageLayout Layout();

protected:
    QString GetOrderBy(const grid::Column &Column, const QString &Dir) override;
    void PrepareDataSet() override;
};
