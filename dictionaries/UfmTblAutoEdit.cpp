/*
 * Builds the edit window for a data set with one bound editor each for the fields Number, Pin and
 * Description, laid out as labelled rows in the client area TfmTblEdit provides.
 */
#include "dictionaries/UfmTblAutoEdit.h"

#include "platform/grid/dbeditors.h"

#include <QFormLayout>

TfmTblAutoEdit::TfmTblAutoEdit(db::DataSet &ADataSet, QWidget *parent) : TfmTblEdit(ADataSet, parent)
{
    setObjectName(QStringLiteral("fmTblAutoEdit"));
    const std::pair<grid::DbEdit **, std::pair<const char *, const char *>> editors[] = {
        {&eNumber, {"Number", "Номер:"}}, {&ePin, {"Pin", "Код:"}}, {&eDescription, {"Description", "Описание:"}}};
    // Each editor's object name is "e" plus its field name, for example ePin.
    for (const auto &[editor, spec] : editors) {
        *editor = new grid::DbEdit(Client());
        (*editor)->setObjectName(QStringLiteral("e") + QString::fromUtf8(spec.first));
        (*editor)->bind(&ADataSet, QString::fromUtf8(spec.first));
        ClientLayout()->addRow(QString::fromUtf8(spec.second), *editor);
    }
    resize(302 + 24, 157 + 48);
}
