/*
 * Edits one user row in a record dialog built on TfmTblEdit. The name and status boxes are bound
 * to the data set's columns, while the two password boxes and the rights list are plain widgets
 * that FormShow fills and btnOkClick writes back. Execute puts the data set into insert or edit
 * before showing the form, then empties the password boxes for an insert. On OK the boxes must
 * match, Psw is rewritten only when the first box no longer holds kUnchangedPassword, and the
 * ticked entries become the Permissions bit mask before the base class's OK step runs.
 */
#include "settings/UfmTblUserEdit.h"

#include "core/localize.h"
#include "core/password.h"
#include "core/user.h"
#include "records/recordeditors.h"
#include "platform/base/exception.h"
#include "platform/db/dataset.h"
#include "platform/grid/dbeditors.h"

#include <QFormLayout>
#include <QListWidget>

// Five characters no keyboard types, shown masked like any password.
const QString TfmTblUserEdit::kUnchangedPassword = QString(5, QChar(0x2007));

TfmTblUserEdit::TfmTblUserEdit(db::DataSet &ADataSet, QWidget *parent) : TfmTblEdit(ADataSet, parent)
{
    setObjectName(QStringLiteral("fmTblUserEdit"));
    edName = AddTextEdit(*this, QStringLiteral("Имя:"), QStringLiteral("Name"));
    // Neither box is bound to a column, so the stored Psw value is never loaded into them.
    for (QLineEdit **box : {&ePsw, &ePsw2}) {
        *box = new QLineEdit(Client());
        (*box)->setEchoMode(QLineEdit::Password);
        (*box)->setMaxLength(64);
    }
    ePsw->setObjectName(QStringLiteral("ePsw"));
    ePsw2->setObjectName(QStringLiteral("ePsw2"));
    ClientLayout()->addRow(QStringLiteral("Пароль:"), ePsw);
    ClientLayout()->addRow(QStringLiteral("Подтверждение:"), ePsw2);
    cbActive = new grid::DbComboBox(Client());
    cbActive->setObjectName(QStringLiteral("cbActive"));
    cbActive->bind(&ADataSet, QStringLiteral("Active"));
    cbActive->setItems({QStringLiteral("отключен"), QStringLiteral("активный")}, {0, 1});
    ClientLayout()->addRow(QStringLiteral("Статус:"), cbActive);
    cbPermissions = new QListWidget(Client());
    cbPermissions->setObjectName(QStringLiteral("cbPermissions"));
    ClientLayout()->addRow(QStringLiteral("Права:"), cbPermissions);
}

bool TfmTblUserEdit::Execute(bool AInsert)
{
    // Only a browsing data set is switched; one already in insert or edit keeps its state and its
    // pending values.
    if (Data().state() == db::DataSet::State::Browse) AInsert ? Data().insert() : Data().edit();
    // FormShow runs before the clearing below, so an insert ends with empty boxes while an edit
    // keeps the marker in both.
    FormShow();
    // A new user has no password yet: nothing to keep, so nothing shown.
    if (AInsert) {
        ePsw->clear();
        ePsw2->clear();
    }
    return TfmTblEdit::Execute(AInsert);
}

void TfmTblUserEdit::FormShow()
{
    ePsw->setText(kUnchangedPassword);
    ePsw2->setText(kUnchangedPassword);
    const QVariant stored = Data().value(QStringLiteral("Permissions"));
    // A NULL Permissions reads as no rights. Entry i is ticked when bit i is set: a stored 5
    // (binary 101) ticks entries 0 and 2.
    const qint64 permissions = stored.isNull() ? 0 : stored.toLongLong();
    cbPermissions->clear();
    for (int i = 0; i < RightNames.size(); ++i) {
        auto *item = new QListWidgetItem(Translate(RightNames[i]), cbPermissions);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(permissions & (qint64(1) << i) ? Qt::Checked : Qt::Unchecked);
    }
    // Every right in full, without scrolling.
    const int frame = 2 * cbPermissions->frameWidth();
    cbPermissions->setMinimumWidth(cbPermissions->sizeHintForColumn(0) + frame + 4);
    // Row height times row count, plus both frames and a margin: 20-pixel rows, 6 rights and a
    // 1-pixel frame ask for 20*6+2+4 = 126 pixels.
    cbPermissions->setMinimumHeight(cbPermissions->sizeHintForRow(0) * cbPermissions->count() + frame + 4);
    adjustSize();
}

void TfmTblUserEdit::btnOkClick()
{
    // Checked before anything is written, so a mismatch leaves Psw and Permissions as they were
    // and never reaches the base class's OK step.
    if (ePsw->text() != ePsw2->text()) {
        ePsw->selectAll();
        ePsw->setFocus();
        throw Exception(Translate(QStringLiteral("Пароль и подтверждение пароля не совпадают")));
    }
    if (ePsw->text() != kUnchangedPassword) {
        // An empty password stays empty (NULL): the login accepts it as
        // typed, nothing to hash.
        const QString typed = ePsw->text();
        Data().setValue(QStringLiteral("Psw"), typed.isEmpty() ? QVariant() : QVariant(HashPassword(typed)));
    }
    // Rebuilt from the ticks alone, so stored bits beyond the list's count are not kept: ticks on
    // entries 1 and 3 store 2+8 = 10.
    int permissions = 0;
    for (int i = 0; i < cbPermissions->count(); ++i)
        if (cbPermissions->item(i)->checkState() == Qt::Checked) permissions |= 1 << i;
    Data().setValue(QStringLiteral("Permissions"), permissions);
    TfmTblEdit::btnOkClick();
}
