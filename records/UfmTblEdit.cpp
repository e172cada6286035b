#include "records/UfmTblEdit.h"

#include "core/localize.h"
#include "core/widgets/formtranslation.h"
#include "platform/db/dataset.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/dbeditors.h"
#include "ui_UfmTblEdit.h"

#include <QCloseEvent>
#include <QPlainTextEdit>

grid::FieldLink *FieldLinkOf(QWidget *widget)
{
    if (auto *e = qobject_cast<grid::DbEdit *>(widget))
        return e->link();
    if (auto *e = qobject_cast<grid::DbNumberEdit *>(widget))
        return e->link();
    if (auto *e = qobject_cast<grid::DbDateTimeEdit *>(widget))
        return e->link();
    if (auto *e = qobject_cast<grid::DbComboBox *>(widget))
        return e->link();
    if (auto *e = qobject_cast<grid::DbLookupComboBox *>(widget))
        return e->link();
    return nullptr;
}

bool EditorShowsNothing(QWidget *editor)
{
    if (auto *e = qobject_cast<grid::DbDateTimeEdit *>(editor))
        return e->isNull();
    if (auto *e = qobject_cast<QLineEdit *>(editor))
        return e->text().isEmpty();
    if (auto *e = qobject_cast<QComboBox *>(editor))
        return e->currentText().isEmpty();
    return false;
}

TfmTblEdit::TfmTblEdit(db::DataSet &ADataSet, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::fmTblEdit>()), FDataSet(ADataSet)
{
    ui->setupUi(this);
    ui->btnOk->setText(Translate(ui->btnOk->text()));
    ui->btnCancel->setText(Translate(ui->btnCancel->text()));
    // A refused or failed save is shown and the dialog stays as it is.
    connect(ui->btnOk, &QPushButton::clicked, this, [this] { ShowingErrors(this, [this] { btnOkClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &TfmTblEdit::btnCancelClick);
    TranslateForm(this);
}

TfmTblEdit::~TfmTblEdit() = default;

QWidget *TfmTblEdit::Client() const { return ui->pnlClient; }
QFormLayout *TfmTblEdit::ClientLayout() const { return ui->layClient; }
QPushButton *TfmTblEdit::OkButton() const { return ui->btnOk; }

bool TfmTblEdit::Execute(bool AInsert)
{
    setWindowTitle(Translate(AInsert ? QStringLiteral("Новая запись") : QStringLiteral("Редактирование")));
    if (FDataSet.state() == db::DataSet::State::Browse) {
        if (AInsert)
            FDataSet.insert();
        else
            FDataSet.edit();
    }
    QWidget *first = FFirstControl;
    if (!first)
        for (QWidget *w : Client()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->focusPolicy() != Qt::NoFocus && !first)
                first = w;
    if (first)
        first->setFocus();
    hookEditors();
    UpdateOkButton();
    return Dialogs().exec(*this) == QDialog::Accepted;
}

void TfmTblEdit::hookEditors()
{
    // Every editor change re-evaluates Save, data-aware or not.
    for (QWidget *w : Client()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (grid::FieldLink *link = FieldLinkOf(w))
            connect(link, &grid::FieldLink::valueChanged, this, &TfmTblEdit::onChanged, Qt::UniqueConnection);
        if (auto *e = qobject_cast<QLineEdit *>(w))
            connect(e, &QLineEdit::textChanged, this, &TfmTblEdit::onChanged, Qt::UniqueConnection);
        else if (auto *c = qobject_cast<QComboBox *>(w))
            connect(c, &QComboBox::currentTextChanged, this, &TfmTblEdit::onChanged, Qt::UniqueConnection);
        else if (auto *d = qobject_cast<QDateTimeEdit *>(w))
            connect(d, &QDateTimeEdit::dateTimeChanged, this, &TfmTblEdit::onChanged, Qt::UniqueConnection);
        else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
            connect(m, &QPlainTextEdit::textChanged, this, &TfmTblEdit::onChanged, Qt::UniqueConnection);
    }
}

void TfmTblEdit::UpdateOkButton()
{
    bool allowed = true;
    for (QWidget *w : Client()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const grid::FieldLink *link = FieldLinkOf(w);
        if (link && link->isBound() && link->dataSet()->isRequired(link->field()) && EditorShowsNothing(w)) {
            allowed = false;
            break;
        }
    }
    ui->btnOk->setEnabled(allowed);
}

void TfmTblEdit::onChanged() { UpdateOkButton(); }

void TfmTblEdit::btnOkClick()
{
    if (FDataSet.state() == db::DataSet::State::Edit || FDataSet.state() == db::DataSet::State::Insert)
        FDataSet.post();
    accept();
}

void TfmTblEdit::btnCancelClick() { reject(); }

void TfmTblEdit::reject()
{
    FDataSet.cancel();
    QDialog::reject();
}
