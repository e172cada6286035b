/*
 * Attaches a validator to a text box that refuses, whole, any input longer than a maximum or
 * holding a character that cp1251::firstUnencodable reports, and tells the operator why. Line
 * edits and editable combo boxes go through validate(), which records the problem in lastProblem_;
 * the line edit's inputRejected signal then hands it to refuse(). A plain text editor has no
 * validator, so a textChanged handler puts back plainAccepted_, the last text that passed.
 * refuse() defers one message per burst of refusals to the event loop and names the field by a
 * caption found from an explicit setting, buddy labels, layout neighbours or the accessible name,
 * in that order.
 */
#include "platform/grid/textguard.h"

#include "platform/db/columninfo.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/cp1251.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTimer>

namespace grid {
namespace {

// Searches nested layouts depth first and stops at the first item that is the box; a null layout
// holds nothing.
bool layoutHolds(const QLayout *layout, const QWidget *box)
{
    if (!layout) return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        // A widget item has no layout, and the null layout it gives ends that branch of the
        // recursion.
        if (item->widget() == box || layoutHolds(item->layout(), box)) return true;
    }
    return false;
}

bool holds(QLayoutItem *item, const QWidget *box)
{
    return item && (item->widget() == box || layoutHolds(item->layout(), box));
}

// Only an item whose widget is a QLabel counts; spacers, nested layouts and other widgets give
// nullptr.
QLabel *labelOf(QLayoutItem *item) { return item ? qobject_cast<QLabel *>(item->widget()) : nullptr; }

// The label the box stands by in its layout: its form row's label, the
// cell to its left (or above) in a grid, the label just before it in a
// row or column.
QLabel *layoutLabel(QLayout *layout, const QWidget *box)
{
    if (!layout) return nullptr;
    // In a form the label role of the box's row is returned even when it is not a QLabel, in which
    // case the answer is nullptr and nested layouts are not searched.
    if (auto *form = qobject_cast<QFormLayout *>(layout)) {
        for (int row = 0; row < form->rowCount(); ++row)
            if (holds(form->itemAt(row, QFormLayout::FieldRole), box))
                return labelOf(form->itemAt(row, QFormLayout::LabelRole));
    } else if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        for (int i = 0; i < grid->count(); ++i) {
            if (!holds(grid->itemAt(i), box)) continue;
            int row, column, rows, columns;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            // The left neighbour wins over the one above: a box at row 2, column 1 tries (2, 0),
            // then (1, 1). Only the first item holding the box is looked at.
            if (column > 0)
                if (QLabel *label = labelOf(grid->itemAtPosition(row, column - 1))) return label;
            if (row > 0)
                if (QLabel *label = labelOf(grid->itemAtPosition(row - 1, column))) return label;
            break;
        }
    } else {
        // Starts at 1 because the first item has nothing before it.
        for (int i = 1; i < layout->count(); ++i)
            if (holds(layout->itemAt(i), box))
                if (QLabel *label = labelOf(layout->itemAt(i - 1))) return label;
    }
    // Falls back to nested layouts, each searched by the same rules; a grid that held the box but
    // had no label beside it also ends up here.
    for (int i = 0; i < layout->count(); ++i)
        if (QLabel *label = layoutLabel(layout->itemAt(i)->layout(), box)) return label;
    return nullptr;
}

// "  &Name: " loses its "&", is trimmed to "Name:", loses the trailing colons and gives "Name".
QString plainCaption(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':'))) text.chop(1);
    return text.trimmed();
}

// "30 знаков", "21 знака": after "не более" the count takes the genitive.
QString characters(qsizetype count)
{
    // 1, 21 and 101 take "знака", while 11 and 111 take "знаков" because their last two digits are
    // 11. QLocale formats the number with the locale's digit grouping.
    const qsizetype tens = count % 100, ones = count % 10;
    return QLocale().toString(qint64(count)) +
           (ones == 1 && tens != 11 ? QStringLiteral(" знака") : QStringLiteral(" знаков"));
}

}  // namespace

// A negative maximum becomes 0, which puts no limit on the length. The box is the guard's parent,
// so the guard goes when the box goes.
TextGuard::TextGuard(QWidget *box, int maxLength) : QValidator(box), box_(box), maxLength_(qMax(0, maxLength)) {}

TextGuard *TextGuard::guard(QLineEdit *edit, int maxLength)
{
    // A box that already has a TextGuard keeps it with the new maximum; a validator of another
    // class is replaced below.
    if (auto *own = qobject_cast<TextGuard *>(const_cast<QValidator *>(edit->validator()))) {
        own->setMaxLength(maxLength);
        return own;
    }
    auto *guard = new TextGuard(edit, maxLength);
    edit->setValidator(guard);
    // The box's own limit would cut a paste short without a word.
    edit->setMaxLength(32767);
    // Only a refusal that validate() recorded leads to a message; a rejection that left
    // lastProblem_ empty passes without one.
    connect(edit, &QLineEdit::inputRejected, guard, [guard] {
        if (!guard->lastProblem_.isEmpty()) guard->refuse(guard->lastProblem_);
    });
    return guard;
}

TextGuard *TextGuard::guard(QComboBox *box, int maxLength)
{
    // Making the list editable gives it the line edit that the guard is attached to.
    if (!box->isEditable()) box->setEditable(true);
    QLineEdit *edit = box->lineEdit();
    TextGuard *g = guard(edit, maxLength);
    // Messages and the caption search then use the list rather than its inner line edit.
    g->box_ = box;
    return g;
}

TextGuard *TextGuard::guard(QPlainTextEdit *edit, int maxLength)
{
    // The guard is found as a direct child, the same way of() looks for it.
    if (TextGuard *own = edit->findChild<TextGuard *>(QString(), Qt::FindDirectChildrenOnly)) {
        own->setMaxLength(maxLength);
        return own;
    }
    auto *guard = new TextGuard(edit, maxLength);
    // The editor's starting text is the baseline even if it would not pass, since text the program
    // puts in is not checked.
    guard->plainAccepted_ = edit->toPlainText();
    // A plain text editor has no validator: a change that does not pass is
    // taken back at once, the cursor where it was.
    connect(edit, &QPlainTextEdit::textChanged, guard, [guard, edit] {
        const QString text = edit->toPlainText();
        const QString why = guard->problem(text);
        if (why.isEmpty()) {
            guard->plainAccepted_ = text;
            return;
        }
        // The position is clamped so that it lies within the restored text.
        const int position = qMin(edit->textCursor().position(), int(guard->plainAccepted_.size()));
        {
            // The editor's own signal only: the document must still tell the
            // view to lay the text out again.
            const QSignalBlocker block(edit);
            // Besides keeping the document's signals, blocking stops this same handler from
            // running again on the text it puts back. setPlainText moves the cursor, so the cursor
            // is set again below.
            edit->setPlainText(guard->plainAccepted_);
        }
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(qMin(position, int(guard->plainAccepted_.size())));
        edit->setTextCursor(cursor);
        guard->refuse(why);
    });
    return guard;
}

TextGuard *TextGuard::of(const QWidget *box)
{
    if (!box) return nullptr;
    if (auto *edit = qobject_cast<const QLineEdit *>(box))
        return qobject_cast<TextGuard *>(const_cast<QValidator *>(edit->validator()));
    // A list that is not editable has no line edit and so no guard.
    if (auto *combo = qobject_cast<const QComboBox *>(box)) return combo->lineEdit() ? of(combo->lineEdit()) : nullptr;
    if (qobject_cast<const QPlainTextEdit *>(box))
        return box->findChild<TextGuard *>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

QString TextGuard::caption() const
{
    // An explicit caption wins. Once the box is destroyed the QPointer is null and the caption is
    // whatever was set, possibly empty.
    if (!caption_.isEmpty() || !box_) return caption_;
    // A label whose buddy is the box, anywhere in its window, comes first, then layout neighbours
    // climbing through the parents, then the accessible name.
    for (const QLabel *label : box_->window()->findChildren<QLabel *>())
        if (label->buddy() == box_) return plainCaption(label->text());
    for (const QWidget *w = box_->parentWidget(); w; w = w->parentWidget()) {
        if (QLabel *label = layoutLabel(w->layout(), box_)) return plainCaption(label->text());
        // The climb stops at the box's window, so labels of an enclosing window are never used.
        if (w->isWindow()) break;
    }
    return box_->accessibleName();
}

QString TextGuard::problem(const QString &text) const
{
    // A maximum of 0 takes any length. A text that is too long is not scanned for characters, so
    // its message speaks of the length alone.
    const bool tooLong = maxLength_ > 0 && text.size() > maxLength_;
    const QString bad = tooLong ? QString() : cp1251::firstUnencodable(text);
    // The caption is looked up only on failure, because that walks the window's widgets.
    if (!tooLong && bad.isEmpty()) return {};
    const QString field = caption();
    const QString where = field.isEmpty() ? QStringLiteral("Поле") : QStringLiteral("Поле «%1»").arg(field);
    if (tooLong)
        return QStringLiteral("%1 вмещает не более %2. Текст из %3 не принят.")
            .arg(where, characters(maxLength_), characters(text.size()));
    return QStringLiteral(
               "%1 не может хранить знак «%2»: база данных принимает только буквы кириллицы и "
               "латиницы, цифры и обычные знаки. Текст с ним не принят.")
        .arg(where, bad);
}

QValidator::State TextGuard::validate(QString &input, int &) const
{
    // The text is upper-cased before it is checked, so the limits apply to the capitals the box
    // will hold.
    if (upperCase_) input = input.toUpper();
    lastProblem_ = problem(input);
    // Invalid rather than Intermediate makes the line edit drop the edit whole and keep its
    // previous text.
    return lastProblem_.isEmpty() ? Acceptable : Invalid;
}

void TextGuard::refuse(const QString &message)
{
    // Answered once the box has finished with the input; one message for a
    // burst of refused keys.
    if (messagePending_) return;
    // The flag is cleared inside the deferred call, so refusals arriving before it runs are
    // dropped and only the first one's message is shown.
    messagePending_ = true;
    QTimer::singleShot(0, this, [this, message] {
        messagePending_ = false;
        // A line edit keeps a text the program put in even when it does not
        // pass; only an input the box took back is the operator's.
        if (auto *edit = qobject_cast<QLineEdit *>(parent()); edit && !problem(edit->text()).isEmpty()) return;
        emit refused(message);
        // The window is the dialog's parent; once the box is gone the dialog has none.
        ShowMessage(DialogService::Kind::Warning, message, box_ ? box_->window() : nullptr);
    });
}

TextGuard *guardColumn(QWidget *box, db::Transaction &tr, const QString &table, const QString &column)
{
    // The column's length goes straight to the guard, so a length of 0 or less leaves the length
    // unchecked.
    const int length = db::columnTextLength(tr, table, column);
    if (auto *edit = qobject_cast<QLineEdit *>(box)) return TextGuard::guard(edit, length);
    if (auto *combo = qobject_cast<QComboBox *>(box)) return TextGuard::guard(combo, length);
    if (auto *plain = qobject_cast<QPlainTextEdit *>(box)) return TextGuard::guard(plain, length);
    // Any other kind of widget gets no guard.
    return nullptr;
}

}  // namespace grid
