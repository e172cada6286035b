/*
 * Edits one limit row of a card in a modal dialog. The constructor fills the kind and fuel lists
 * from the given data sets, copies the row's values into the editors and gives a missing period a
 * default. Every editor change goes through Change: a new kind re-runs the kind rules, and then
 * Problems decides whether Save is enabled. Save writes the five values into the row and posts it,
 * and done cancels a row still left in insert or edit state.
 */
#include "shell/UfmLimitEdit.h"

#include "core/card.h"
#include "core/widgets/formtranslation.h"
#include "platform/db/dataset.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/dbeditors.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <utility>

namespace {

// Limit kind ids as ChosenKind returns them. Kind 0 gets a fixed volume in a disabled field.
// Choosing kind 6 moves the start to the first day of the current month.
constexpr int kUnlimited = 0, kMonthly = 6;

// One item per row, in row order: the text comes from the name column and the item data from the
// key column. The constructor later finds items by that key with findData.
void FillList(QComboBox *combo, db::DataSet &list, const QString &key, const QString &name)
{
    for (int i = 0; i < list.rowCount(); ++i) combo->addItem(list.row(i).asString(name), list.row(i).value(key));
}

}  // namespace

TfmLimitEdit::TfmLimitEdit(QWidget *Owner, db::DataSet &Limit, db::DataSet &LimitTypes, db::DataSet &Fuels)
    : QDialog(Owner), limit_(Limit)
{
    setObjectName(QStringLiteral("fmLimitEdit"));
    setWindowTitle(QStringLiteral("Редактирование лимита"));
    setModal(true);
    cbLimit = new QComboBox(this);
    cbFuel = new QComboBox(this);
    cbVolume = new grid::DbNumberEdit(this);
    cbVolume->setDecimals(2);
    dtFrom = new grid::DbDateTimeEdit(this);
    dtTo = new grid::DbDateTimeEdit(this);
    for (grid::DbDateTimeEdit *e : {dtFrom, dtTo}) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
    }
    btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btnSave->setDefault(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Тип лимита:"), cbLimit);
    form->addRow(QStringLiteral("Вид топлива:"), cbFuel);
    form->addRow(QStringLiteral("Лимит, л:"), cbVolume);
    auto *period = new QHBoxLayout;
    period->addWidget(dtFrom);
    period->addWidget(new QLabel(QStringLiteral("-"), this));
    period->addWidget(dtTo);
    form->addRow(QStringLiteral("Срок действия:"), period);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    FillList(cbLimit, LimitTypes, QStringLiteral("LimitTypeId"), QStringLiteral("Name"));
    FillList(cbFuel, Fuels, QStringLiteral("FuelId"), QStringLiteral("FuelName"));
    const db::Record &row = limit_.record();
    // A null column leaves no choice (-1), and so does a key that is not in the list. Problems
    // then asks for the field.
    cbLimit->setCurrentIndex(row.isNull(QStringLiteral("LimitTypeId"))
                                 ? -1
                                 : cbLimit->findData(row.value(QStringLiteral("LimitTypeId")).toInt()));
    cbFuel->setCurrentIndex(
        row.isNull(QStringLiteral("FuelId")) ? -1 : cbFuel->findData(row.value(QStringLiteral("FuelId")).toInt()));
    if (!row.isNull(QStringLiteral("OrderVolume")))
        cbVolume->setText(QString::number(row.asDouble(QStringLiteral("OrderVolume")), 'f', 2));
    dtFrom->setValue(row.isNull(QStringLiteral("FromDate")) ? QVariant()
                                                            : QVariant(row.asDate(QStringLiteral("FromDate"))));
    dtTo->setValue(row.isNull(QStringLiteral("ToDate")) ? QVariant() : QVariant(row.asDate(QStringLiteral("ToDate"))));
    // A new limit runs from today to the year's end unless the operator
    // says otherwise.
    const QDate today = CardClockNow().date();
    if (dtFrom->isNull()) dtFrom->setValue(today);
    // With no stored dates, the limit runs from today to 31 December of this year. A stored start
    // in a later year moves the end to 31 December of that year instead.
    if (dtTo->isNull()) dtTo->setValue(QDate(qMax(today, dtFrom->value().toDate()).year(), 12, 31));

    // Only the kind list's change re-runs the kind rules; the other four editors only refresh
    // Save's state.
    connect(cbLimit, &QComboBox::currentIndexChanged, this, [this] { Change(cbLimit); });
    connect(cbFuel, &QComboBox::currentIndexChanged, this, [this] { Change(cbFuel); });
    connect(cbVolume, &QLineEdit::textChanged, this, [this] { Change(cbVolume); });
    connect(dtFrom, &QDateTimeEdit::dateTimeChanged, this, [this] { Change(dtFrom); });
    connect(dtTo, &QDateTimeEdit::dateTimeChanged, this, [this] { Change(dtTo); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    TranslateForm(this);
}

// The item data here is LimitTypeId, as FillList loaded it.
int TfmLimitEdit::ChosenKind() const { return cbLimit->currentIndex() < 0 ? -1 : cbLimit->currentData().toInt(); }

bool TfmLimitEdit::ValuesComplete() const { return Problems().isEmpty(); }

QStringList TfmLimitEdit::Problems() const
{
    QStringList missing;
    if (ChosenKind() < 0) missing << QStringLiteral("Тип лимита");
    if (cbFuel->currentIndex() < 0) missing << QStringLiteral("Вид топлива");
    if (!cbVolume->value().isValid()) missing << QStringLiteral("Лимит, л");
    if (dtFrom->isNull() || dtTo->isNull()) missing << QStringLiteral("Срок действия");
    QStringList problems;
    // All missing fields share one line. With no fuel and no period, the line is "Заполните: Вид
    // топлива, Срок действия".
    if (!missing.isEmpty()) problems << QStringLiteral("Заполните: ") + missing.join(QStringLiteral(", "));
    if (!dtFrom->isNull() && !dtTo->isNull() && dtTo->value().toDate() < dtFrom->value().toDate())
        problems << QStringLiteral("Окончание срока действия раньше его начала");
    // A volume of zero or less passes only for kind 0, which gets its fixed volume anyway, or
    // while no kind is chosen.
    if (ChosenKind() > kUnlimited && cbVolume->value().isValid() && cbVolume->value().toDouble() <= 0)
        problems << QStringLiteral("Лимит должен быть больше нуля");
    return problems;
}

void TfmLimitEdit::UpdateSave()
{
    QStringList problems = Problems();
    // This line is added only when nothing else holds Save back. KindRules sets the flag and the
    // next Change clears it.
    if (problems.isEmpty() && saveHeldOff_) problems << QStringLiteral("Укажите лимит для нового типа");
    btnSave->setEnabled(problems.isEmpty());
    btnSave->setToolTip(problems.join(QLatin1Char('\n')));
    // The fields at fault, in light red.
    const bool reversed = !dtFrom->isNull() && !dtTo->isNull() && dtTo->value().toDate() < dtFrom->value().toDate();
    const bool volumeWrong =
        !cbVolume->value().isValid() || (ChosenKind() > kUnlimited && cbVolume->value().toDouble() <= 0);
    const std::pair<QWidget *, bool> marks[] = {{cbLimit, ChosenKind() < 0},
                                                {cbFuel, cbFuel->currentIndex() < 0},
                                                {cbVolume, volumeWrong && cbVolume->isEnabled()},
                                                {dtFrom, dtFrom->isNull()},
                                                {dtTo, dtTo->isNull() || reversed}};
    for (const auto &[editor, wrong] : marks) {
        QPalette p = editor->palette();
        const QColor wanted = wrong ? QColor(0xFF, 0xE0, 0xE0) : palette().color(QPalette::Base);
        // The palette is set only when the colour differs, so a keystroke that changes nothing
        // does not re-set it. Button is coloured too, for the combos and the date popups.
        if (p.color(QPalette::Base) != wanted) {
            p.setColor(QPalette::Base, wanted);
            p.setColor(QPalette::Button, wrong ? wanted : palette().color(QPalette::Button));
            editor->setPalette(p);
        }
    }
}

void TfmLimitEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Resetting PrevType makes the rules run again on every show, with initial set, so an existing
    // monthly limit keeps its start.
    PrevType = -1;
    KindRules(true);
    UpdateSave();
}

void TfmLimitEdit::Change(QObject *Sender)
{
    saveHeldOff_ = false;
    if (Sender == cbLimit) KindRules(false);
    UpdateSave();
}

void TfmLimitEdit::KindRules(bool initial)
{
    const db::DataSet::State state = limit_.state();
    // Outside insert or edit state the editors are left as they are.
    if (state != db::DataSet::State::Insert && state != db::DataSet::State::Edit) return;
    const int kind = ChosenKind();
    if (kind < 0) {
        PrevType = -1;
        return;
    }
    // Picking the same kind again keeps whatever volume was typed.
    if (kind == PrevType) return;
    // Blocking the signal keeps these volume writes from reaching Change, which would clear
    // saveHeldOff_ as soon as it is set.
    const QSignalBlocker volumeQuiet(cbVolume);
    if (kind == kUnlimited) {
        cbVolume->setText(QString::number(kUnlimitedVolume, 'f', 2));
        cbVolume->setEnabled(false);
    } else {
        // The field is cleared only when leaving kind 0, which drops its fixed volume; a volume
        // typed under another kind stays.
        if (!cbVolume->isEnabled()) cbVolume->clear();
        cbVolume->setEnabled(true);
        saveHeldOff_ = true;
        // Only a kind the operator chooses moves the start: an existing
        // monthly limit opens with the start it has.
        if (kind == kMonthly && !initial) {
            // Blocked for the same reason as the volume: the moved start must not count as the
            // operator's change.
            const QSignalBlocker fromQuiet(dtFrom);
            const QDate today = CardClockNow().date();
            dtFrom->setValue(QDate(today.year(), today.month(), 1));
        }
    }
    PrevType = kind;
}

void TfmLimitEdit::btnSaveClick()
{
    // This check does not look at saveHeldOff_.
    if (!ValuesComplete()) return;
    try {
        limit_.setValue(QStringLiteral("LimitTypeId"), ChosenKind());
        limit_.setValue(QStringLiteral("FuelId"), cbFuel->currentData());
        limit_.setValue(QStringLiteral("OrderVolume"), cbVolume->value().toDouble());
        limit_.setValue(QStringLiteral("FromDate"), dtFrom->value().toDate());
        limit_.setValue(QStringLiteral("ToDate"), dtTo->value().toDate());
        // On a failure the error is shown and the dialog stays open, so the values can be
        // corrected.
        limit_.post();
    } catch (const std::exception &e) {
        ShowException(e, this);
        return;
    }
    accept();
}

void TfmLimitEdit::done(int result)
{
    const db::DataSet::State state = limit_.state();
    // Any way out other than a successful Save drops the editors' values from the row.
    if (state == db::DataSet::State::Insert || state == db::DataSet::State::Edit) limit_.cancel();
    QDialog::done(result);
}
