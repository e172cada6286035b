/*
 * Runs the modal dialog that edits one row of a data set. Execute moves the set into insert or
 * edit state, focuses a first editor, hooks every direct child of Client() so that any change
 * re-runs UpdateOkButton, and orders Tab by the form's rows. UpdateOkButton disables Save while a
 * bound editor of a required field shows nothing or ExtraProblems names a line, marking those
 * editors and listing their captions in Save's tip. Save posts the row; every other way out goes
 * through reject, which cancels it.
 */
#include "records/UfmTblEdit.h"

#include "core/localize.h"
#include "core/widgets/formtranslation.h"
#include "platform/db/aftercommit.h"
#include "platform/db/dataset.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/dbeditors.h"
#include "ui_UfmTblEdit.h"

#include <QCloseEvent>

#include <functional>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>

// Each data-aware editor type is tried in turn; any other widget gives nullptr, so it never gates
// Save.
grid::FieldLink *FieldLinkOf(QWidget *widget)
{
    if (auto *e = qobject_cast<grid::DbEdit *>(widget)) return e->link();
    if (auto *e = qobject_cast<grid::DbNumberEdit *>(widget)) return e->link();
    if (auto *e = qobject_cast<grid::DbDateTimeEdit *>(widget)) return e->link();
    if (auto *e = qobject_cast<grid::DbComboBox *>(widget)) return e->link();
    if (auto *e = qobject_cast<grid::DbLookupComboBox *>(widget)) return e->link();
    return nullptr;
}

// The date editor is asked first, so that its null state decides rather than its text. A widget
// that is neither a line edit nor a combo box counts as showing something.
bool EditorShowsNothing(QWidget *editor)
{
    if (auto *e = qobject_cast<grid::DbDateTimeEdit *>(editor)) return e->isNull();
    if (auto *e = qobject_cast<QLineEdit *>(editor)) return e->text().isEmpty();
    if (auto *e = qobject_cast<QComboBox *>(editor)) return e->currentText().isEmpty();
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

bool TfmTblEdit::Execute(bool AInsert)
{
    setWindowTitle(Translate(AInsert ? QStringLiteral("Новая запись") : QStringLiteral("Редактирование")));
    // Only a set in Browse is moved. This happens before focus and the Save check, so both see the
    // row as it will be edited.
    if (FDataSet.state() == db::DataSet::State::Browse) {
        if (AInsert)
            FDataSet.insert();
        else
            FDataSet.edit();
    }
    // Without FFirstControl, the first direct child of Client() that takes focus is used, in
    // Client()'s child order rather than layout order; the !first test keeps that first match.
    QWidget *first = FFirstControl;
    if (!first)
        for (QWidget *w : Client()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->focusPolicy() != Qt::NoFocus && !first) first = w;
    if (first) first->setFocus();
    // Runs at every Execute, so editors a descendant adds after construction are hooked too.
    // Qt::UniqueConnection stops a kept dialog from being connected twice.
    hookEditors();
    followFormOrder();
    // Checked before the dialog shows, so an empty required field of a new row is marked from the
    // start.
    UpdateOkButton();
    return Dialogs().exec(*this) == QDialog::Accepted;
}

void TfmTblEdit::hookEditors()
{
    // Every editor change re-evaluates Save, data-aware or not.
    for (QWidget *w : Client()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // A data-aware editor that is also a QLineEdit or QComboBox gets both connections.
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

void TfmTblEdit::followFormOrder()
{
    // Descendants create editors in whatever order suits their code; Tab
    // goes down the rows as the operator sees them, then to the buttons.
    QWidget *previous = nullptr;
    // Declared first because chain and walkLayout call each other through these std::function
    // objects.
    std::function<void(QLayout *)> walkLayout;
    std::function<void(QWidget *)> chain = [&](QWidget *w) {
        if (!w) return;
        // A widget that takes no focus or passes it to a proxy is treated as a container: only the
        // widgets in its layout join the chain.
        if (w->focusPolicy() == Qt::NoFocus || w->focusProxy()) {
            // A panel: its own fields, in its layout's order.
            if (w->layout()) walkLayout(w->layout());
            return;
        }
        // setTabOrder is applied pairwise, so each focusable widget follows the one met before it.
        if (previous) setTabOrder(previous, w);
        previous = w;
    };
    walkLayout = [&](QLayout *layout) {
        if (auto *form = qobject_cast<QFormLayout *>(layout)) {
            // Within a row the label, field and spanning items are visited in that order. For
            // example, row 0 "Name:" with a line edit and row 1 a spanning check box give Tab from
            // the edit to the check box.
            for (int row = 0; row < form->rowCount(); ++row)
                for (auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole})
                    if (QLayoutItem *item = form->itemAt(row, role))
                        item->widget() ? chain(item->widget()) : walkLayout(item->layout());
            return;
        }
        // A spacer item has neither a widget nor a layout; the null layout reaches this check and
        // is skipped.
        if (!layout) return;
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem *item = layout->itemAt(i);
            item->widget() ? chain(item->widget()) : walkLayout(item->layout());
        }
    };
    walkLayout(ClientLayout());
    // The buttons come last, Save before Cancel.
    chain(ui->btnOk);
    chain(ui->btnCancel);
}

namespace {

// The caption of an editor's row, without its colon and mnemonic.
QString RowCaption(QFormLayout *form, QWidget *editor)
{
    QString caption;
    // labelForField gives no label for a row without one, and the caption then stays empty.
    if (auto *label = qobject_cast<QLabel *>(form->labelForField(editor))) caption = label->text();
    caption.remove(QLatin1Char('&'));
    while (caption.endsWith(QLatin1Char(':')) || caption.endsWith(QLatin1Char(' '))) caption.chop(1);
    return caption;
}

}  // namespace

void TfmTblEdit::MarkMissing(QWidget *editor, bool missing)
{
    // A light red field: the one the operator still has to fill. Lists
    // draw as buttons, so both roles take the colour.
    const bool marked = editor->property("fieldMissing").isValid();
    if (missing && !marked) {
        editor->setProperty("fieldMissing", QVariant::fromValue(editor->palette()));
        QPalette p = editor->palette();
        const QColor wanted(0xFF, 0xE0, 0xE0);
        p.setColor(QPalette::Base, wanted);
        p.setColor(QPalette::Button, wanted);
        editor->setPalette(p);
    } else if (!missing && marked) {
        editor->setPalette(editor->property("fieldMissing").value<QPalette>());
        editor->setProperty("fieldMissing", QVariant());
    }
}

void TfmTblEdit::UpdateOkButton()
{
    QStringList missing;
    for (QWidget *w : Client()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const grid::FieldLink *link = FieldLinkOf(w);
        // Only a bound link to a required field can gate Save; an unbound link never does.
        const bool empty =
            link && link->isBound() && link->dataSet()->isRequired(link->field()) && EditorShowsNothing(w);
        MarkMissing(w, empty);
        if (empty) missing << RowCaption(ClientLayout(), w);
    }
    QStringList problems;
    if (!missing.isEmpty())
        problems << Translate(QStringLiteral("Заполните: %s"))
                        .replace(QStringLiteral("%s"), missing.join(QStringLiteral(", ")));
    problems << ExtraProblems();
    // Empty lines, such as those a descendant returns, are dropped, so only a real problem
    // disables Save.
    problems.removeAll(QString());
    ui->btnOk->setEnabled(problems.isEmpty());
    // The tip is empty when Save is enabled.
    ui->btnOk->setToolTip(problems.join(QLatin1Char('\n')));
}

QStringList TfmTblEdit::ExtraProblems() const { return {}; }

void TfmTblEdit::onChanged() { UpdateOkButton(); }

void TfmTblEdit::btnOkClick()
{
    // A set already back in Browse is simply accepted without posting.
    if (FDataSet.state() == db::DataSet::State::Edit || FDataSet.state() == db::DataSet::State::Insert) {
        try {
            FDataSet.post();
        } catch (const db::AfterCommitError &) {
            // Saved: the dialog must not offer to save the row once more.
            accept();
            // The exception is rethrown after accept, so ShowingErrors still shows the error even
            // though the row was committed.
            throw;
        }
    }
    accept();
}

void TfmTblEdit::btnCancelClick() { reject(); }

void TfmTblEdit::reject()
{
    // The dialog closes whatever the cancel says.
    ShowingErrors(this, [this] { FDataSet.cancel(); });
    // Reached even when the cancel failed and its error was shown.
    QDialog::reject();
}
