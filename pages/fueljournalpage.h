#pragma once

#include "pages/UfrPageCustom.h"

// What the fuel issue and receipt pages share: rows entered by hand or
// made by the database from card transactions; add and edit need the
// dictionaries right and the fuel journals right; a row made from a card
// transaction is never deleted here; each sorting title sorts by its own
// column.
class TfrFuelJournalPage : public TfrPageCustom {
    Q_OBJECT
public:
    TfrFuelJournalPage(QWidget *owner, TPageLayout layout);

    // The select both journals build on: the operation table as t, the
    // card transaction a row came from, its card, organization and station,
    // then the journal's own columns (a leading comma) and joins.
    static QString JournalSelect(const QString &table, const QString &columns, const QString &joins);
    // Name, select (over the journal's table), refresh, key and generator,
    // the filter's fields but the other party (PartyField), the sortings
    // both journals offer, and the report name, the same for both journals.
    static TPageLayout JournalLayout(const QString &name, const QString &table, const QString &select,
                                     const QString &partyField, const QString &reportName);
    // A sort by the journal's text column (declared `width` characters
    // wide) in the order of upper(text), then the key: one expression, the
    // very one of the column's two indexes (IX_<table>_<column>Id and its
    // Desc), so that the engine walks them instead of sorting.
    static void AddTextSort(TPageLayout &layout, const QString &table, const QString &column, int width);

    // Each checks the rights (and delete the row's origin) itself.
    void acAddExecute() override;
    void acEditExecute() override;
    void acDelExecute() override;

protected:
    void UpdateActions() override;

private:
    // Throws "Нет прав" unless the user holds the dictionaries and the fuel
    // journals rights.
    void CheckMayRegister() const;
};
