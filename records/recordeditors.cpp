/*
 * Builds the editors of the record dialogs. The template Add makes an editor of the given type on
 * the dialog's client area, names it, binds it to a field of the dialog's data set and adds it as
 * a labelled row of the form layout. The three public makers choose the editor type, and
 * FillLookup gives a lookup its items.
 */
#include "records/recordeditors.h"

#include "records/UfmTblEdit.h"
#include "platform/db/dataset.h"
#include "platform/grid/dbeditors.h"

#include <QFormLayout>

namespace {

template <class Editor>
Editor *Add(TfmTblEdit &Dialog, const QString &Label, const QString &Field)
{
    auto *editor = new Editor(Dialog.Client());
    // The object name is "ed" followed by the field, so the field Volume gives edVolume.
    editor->setObjectName(QStringLiteral("ed") + Field);
    editor->bind(&Dialog.Data(), Field);
    Dialog.ClientLayout()->addRow(Label, editor);
    return editor;
}

}  // namespace

grid::DbEdit *AddTextEdit(TfmTblEdit &Dialog, const QString &Label, const QString &Field)
{
    return Add<grid::DbEdit>(Dialog, Label, Field);
}

grid::DbNumberEdit *AddNumberEdit(TfmTblEdit &Dialog, const QString &Label, const QString &Field, int Decimals)
{
    grid::DbNumberEdit *edit = Add<grid::DbNumberEdit>(Dialog, Label, Field);
    // The decimals are set on the editor that is already bound and placed.
    edit->setDecimals(Decimals);
    return edit;
}

grid::DbLookupComboBox *AddLookup(TfmTblEdit &Dialog, const QString &Label, const QString &Field)
{
    return Add<grid::DbLookupComboBox>(Dialog, Label, Field);
}

void FillLookup(grid::DbLookupComboBox &Lookup, db::DataSet &List, const QString &KeyField, const QString &ListField,
                bool Optional)
{
    QVector<QPair<QVariant, QString>> items;
    if (Optional) items.append({QVariant(), QString()});
    // A list that is not open adds no rows, so the lookup then holds only the empty entry, or
    // nothing at all when the field is not optional.
    if (List.isOpen())
        for (int r = 0; r < List.rowCount(); ++r)
            items.append({List.row(r).value(KeyField), List.row(r).asString(ListField)});
    Lookup.setLookupItems(items);
}
