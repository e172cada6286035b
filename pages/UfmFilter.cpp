/*
 * Base filter dialog that turns its controls into a TFilterValue through builder methods and emits
 * Applied. Initialize runs the descendant's ClearControls and BuildConditions once. The first
 * showing puts the Clear and Apply buttons last in Tab order and reads guarded boxes' column
 * lengths if that failed before. It also loads the lists, retrying at each showing until loading
 * succeeds.
 */
#include "pages/UfmFilter.h"

#include "core/localize.h"
#include "core/mainservices.h"
#include "core/widgets/listfillers.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/textguard.h"
#include "ui_UfmFilter.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QTimeZone>

namespace {

// The last instant of the minute a date editor shows.
QDateTime EndOfMinute(const QDateTime &at)
{
    const QTime t = at.time();
    // Example: 23:59:30 becomes 23:59:59.999; the seconds are dropped first, and the zone is kept.
    return QDateTime(at.date(), QTime(t.hour(), t.minute()).addMSecs(59999), at.timeZone());
}

// The line edit inside a list box or a date editor is part of that control.
bool IsPartOfCompound(const QWidget *w)
{
    const QObject *parent = w->parent();
    return qobject_cast<const QComboBox *>(parent) || qobject_cast<const QAbstractSpinBox *>(parent);
}

}  // namespace

TfmFilter::TfmFilter(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::fmFilter>())
{
    ui->setupUi(this);
    ui->btnClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    ui->btnApply->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    connect(ui->btnApply, &QPushButton::clicked, this, &TfmFilter::btnApplyClick);
    connect(ui->btnClear, &QToolButton::clicked, this, &TfmFilter::btnClearClick);
}

TfmFilter::~TfmFilter() = default;

void TfmFilter::Initialize()
{
    // A second call does nothing, so values the operator has set are not reset.
    if (FInitialized) return;
    FInitialized = true;
    ClearControls();
    BuildConditions();
}

QWidget *TfmFilter::Controls() const { return ui->pnlControls; }

void TfmFilter::AddTextCondition(const QString &Field, const QString &Text, const QString &Caption,
                                 const QString &Shown)
{
    FValue.AddLike(Field, Text, Caption, Shown);
}

void TfmFilter::AddListCondition(const QString &Field, const QComboBox *Combo, const QString &Caption)
{
    const TListEntry entry = ChosenListEntry(Combo);
    if (!entry.Chosen) return;
    // A key of 1 or more is bound as a number; a lower key, such as 0, binds the entry's text. The
    // line shows the list's current text.
    FValue.AddEquals(Field, entry.Key >= 1 ? QVariant(entry.Key) : QVariant(entry.Text), Caption, Combo->currentText());
}

void TfmFilter::AddPeriodCondition(const QString &Field, bool UseFrom, bool UseTo, const QDateTime &DateFrom,
                                   const QDateTime &DateTo, const QString &Caption)
{
    FValue.AddPeriod(Field, UseFrom ? std::optional(DateFrom) : std::nullopt,
                     UseTo ? std::optional(EndOfMinute(DateTo)) : std::nullopt, Caption);
}

void TfmFilter::AddDayPeriodCondition(const QString &Field, bool UseFrom, bool UseTo, const QDate &DateFrom,
                                      const QDate &DateTo, const QString &Caption)
{
    FValue.AddDayPeriod(Field, UseFrom ? std::optional(DateFrom) : std::nullopt,
                        UseTo ? std::optional(DateTo) : std::nullopt, Caption);
}

void TfmFilter::BuildConditions() { FValue = TFilterValue(); }

void TfmFilter::GuardText(QWidget *Box, const QString &Table, const QString &Column, const QString &Caption)
{
    grid::TextGuard *guard = nullptr;
    // Only line edits and combo boxes get a TextGuard; any other widget is still recorded and
    // sized by its column.
    if (auto *edit = qobject_cast<QLineEdit *>(Box))
        guard = grid::TextGuard::guard(edit, 0);
    else if (auto *combo = qobject_cast<QComboBox *>(Box))
        guard = grid::TextGuard::guard(combo, 0);
    if (guard) guard->setCaption(Caption);
    FGuardedTexts.append({Box, Table, Column});
    // The page that makes its filter has the database; without it, or when
    // reading fails now, the first showing reads the lengths (and says what
    // failed).
    try {
        // FTextsSized stays true when every box is sized here. A single failure makes
        // SizeGuardedTexts redo all recorded boxes.
        if (HasMainServices()) {
            grid::guardColumn(Box, MainServices().trSelect(), Table, Column);
            return;
        }
    } catch (const std::exception &) {}
    FTextsSized = false;
}

void TfmFilter::SizeGuardedTexts()
{
    if (FTextsSized || !HasMainServices()) return;
    db::Transaction &tr = MainServices().trSelect();
    // The QPointer becomes null once its widget is deleted, so a destroyed box is skipped.
    for (const TGuardedText &t : std::as_const(FGuardedTexts))
        if (t.Box) grid::guardColumn(t.Box, tr, t.Table, t.Column);
    // This is set only after every box succeeded; an exception leaves it false, so the next
    // showing tries again.
    FTextsSized = true;
}

void TfmFilter::ClearControls()
{
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        if (!edit->isReadOnly() && !IsPartOfCompound(edit)) edit->clear();
    // An editable list offers suggestions: its text is the operator's, and
    // choosing its first suggestion would filter by it.
    for (QComboBox *combo : findChildren<QComboBox *>()) {
        if (combo->isEditable()) {
            combo->setCurrentIndex(-1);
            combo->clearEditText();
        } else {
            // A fixed list goes to entry 0, or to no entry when it is empty.
            combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
        }
    }
}

void TfmFilter::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The buttons stand below the conditions, so Tab reaches them last; the
    // form made them before a descendant added its controls.
    QWidget *last = nullptr;
    // The loop walks the focus chain from the dialog and keeps the last widget in the controls
    // panel that takes Tab focus and has no focus proxy.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (ui->pnlControls->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) last = w;
    if (last) {
        setTabOrder(last, ui->btnClear);
        setTabOrder(ui->btnClear, ui->btnApply);
    }
    if (!FTextsSized) {
        try {
            SizeGuardedTexts();
        } catch (const std::exception &e) {
            ShowException(e, this);
        }
    }
    // Loading succeeds once; a failure leaves FListsLoaded false, so the next showing tries again.
    if (FListsLoaded) return;
    try {
        LoadLists();
        FListsLoaded = true;
    } catch (const std::exception &e) {
        ShowException(e, this);
    }
}

void TfmFilter::btnApplyClick()
{
    BuildConditions();
    // Applied is emitted after the rebuild, so a receiver reads the new Value().
    emit Applied(this);
}

void TfmFilter::btnClearClick() { ClearControls(); }
