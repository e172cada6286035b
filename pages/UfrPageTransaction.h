#pragma once

#include "pages/UfrPageCustom.h"

#include <QVariantHash>

#include <optional>

// The read-only journal of the card transactions the exchanges with the
// terminals stored, with the nozzle counters and the tank states at the
// start and end of each operation. Rows are read as they are shown, so
// years of journal open at once; the footers come from the running day
// totals when only a period is set, else from one aggregate.
class TfrPageTransaction : public TfrPageCustom {
    Q_OBJECT
public:
    explicit TfrPageTransaction(QWidget *owner);
    static TPageLayout Layout();

private:
    std::optional<QVariantHash> FootersFromDayTotals() const;
};
