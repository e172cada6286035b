/*
 * Lays out the station editor as two text fields bound to the Name and Owner columns of the
 * dataset the base dialog edits.
 */
#include "settings/UfmTblAzsEdit.h"

#include "records/recordeditors.h"

#include <QFormLayout>

TfmTblAzsEdit::TfmTblAzsEdit(db::DataSet &ADataSet, QWidget *parent) : TfmTblEdit(ADataSet, parent)
{
    setObjectName(QStringLiteral("fmTblAzsEdit"));
    edName = AddTextEdit(*this, QStringLiteral("Наименование:"), QStringLiteral("Name"));
    edOwner = AddTextEdit(*this, QStringLiteral("Ответственный:"), QStringLiteral("Owner"));
    resize(300, 130);
}
