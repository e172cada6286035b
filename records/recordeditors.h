#pragma once

// The editors the settings window's record dialogs are made of, each put on
// the dialog's client area with its label and bound to a field of the
// dialog's data set, so that a required field gates Save.

#include <QString>
#include <QVector>

class TfmTblEdit;
namespace db {
class DataSet;
}
namespace grid {
class DbEdit;
class DbNumberEdit;
class DbLookupComboBox;
}  // namespace grid

// A text editor takes its column's length from the data set's select.
grid::DbEdit *AddTextEdit(TfmTblEdit &Dialog, const QString &Label, const QString &Field);
grid::DbNumberEdit *AddNumberEdit(TfmTblEdit &Dialog, const QString &Label, const QString &Field, int Decimals);
grid::DbLookupComboBox *AddLookup(TfmTblEdit &Dialog, const QString &Label, const QString &Field);

// Fills a lookup from the rows of a list data set as they are now; an
// optional field gets an empty first entry, so that it can be emptied.
void FillLookup(grid::DbLookupComboBox &Lookup, db::DataSet &List, const QString &KeyField, const QString &ListField,
                bool Optional);
