#pragma once

#include "core/dbutils.h"

#include <QString>

class QComboBox;

namespace db {
class Transaction;
}

// Fills a drop-down list from a select run in `tr`: columns are counted
// from 0; with IdField == TextField the entries have no key, otherwise the
// integer of column IdField is kept as the entry's data. AddAll heads the
// list with "-все-" (key 0, no condition) and selects it; without it no
// entry is selected. Earlier entries are dropped.
void FillComboBox(db::Transaction &tr, QComboBox *combo, const QString &sql, int idField, int textField, bool addAll);

// FillComboBox for a list filled again at every opening of its dialog: the
// entry chosen before stays chosen (found by its key, or by its text in a
// list without keys) while the list still holds it.
void RefillComboBox(db::Transaction &tr, QComboBox *combo, const QString &sql, int idField, int textField, bool addAll);

// The same on the suggestion list of an editable box; the box's text stays
// as it was and no entry is selected.
void FillItems(db::Transaction &tr, QComboBox *combo, const QString &sql, int idField, int textField, bool addAll);

// The client and supplier names used so far in the fuel journals.
void FillClients(db::Transaction &tr, QComboBox *combo);
void FillSuppliers(db::Transaction &tr, QComboBox *combo);

// The chosen entry of a list filled with AddAll, for TSqlConditions::AddListEntry.
// No box counts as no entry.
TListEntry ChosenListEntry(const QComboBox *combo);

// The chosen entry's condition on FieldExpr, added to Filter with its value
// bound: nothing for "-все-" or no entry. Returns whether a condition was
// added.
bool AddComboCondition(TSqlConditions &filter, const QString &fieldExpr, const QComboBox *combo);
