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

    // The select both journals build on: the operation table as t, the
    // card transaction a row came from, its card, organization and station,
    // then the journal's own columns (a leading comma) and joins.
    static QString JournalSelect(const QString &table, const QString &columns, const QString &joins);
    // Name, select, refresh, key and generator, the same for both journals.
    static TPageLayout JournalLayout(const QString &name, const QString &select);
    // The sortings both journals offer; a journal adds its own.
    static QHash<QString, QString> JournalOrderBy(QHash<QString, QString> own);

protected:
    QString GetOrderBy(const grid::Column &Column, const QString &Dir) override;
    void PrepareDataSet() override;
    void UpdateActions() override;

private:
    QHash<QString, QString> orderBy_;
    QString reportName_;
};
