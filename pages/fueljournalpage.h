#pragma once

#include "pages/UfrPageCustom.h"

#include <QHash>

// What the fuel issue and receipt pages share: rows entered by hand or
// made by the database from card transactions; add and edit need the
// dictionaries right and the fuel journals right; a row made from a card
// transaction is never deleted here; each sorting title sorts by its own
// column.
class TfrFuelJournalPage : public TfrPageCustom {
    Q_OBJECT
public:
    // OrderBy: per sorting field, the expression it sorts by.
    TfrFuelJournalPage(QWidget *owner, TPageLayout layout, QHash<QString, QString> orderBy,
                       QString reportName);

protected:
    QString GetOrderBy(const grid::Column &Column, const QString &Dir) override;
    void PrepareDataSet() override;
    void UpdateActions() override;

private:
    QHash<QString, QString> orderBy_;
    QString reportName_;
};
