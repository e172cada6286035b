/*
 * Card page's filter dialog, with its controls built in code on Controls(). It has a card group
 * (number, status, organization, owner, description), a terminal list, and a period row of two
 * check boxes with date-time editors. The organization, owner and description boxes are editable
 * lists whose entries are reread at every showing. BuildConditions turns the controls into
 * conditions keyed Enabled, CardNo, Org, Owner, Description, Terminal and Date. ClearControls
 * resets the controls to every status and today's whole day.
 */
#include "pages/UfmPageCard_Filter.h"

#include "core/localize.h"
#include "core/mainservices.h"
#include "core/widgets/listfillers.h"
#include "platform/dialogs/dialogs.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

QComboBox *TypingCombo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    // NoInsert keeps typed text out of the entries, so pressing Enter adds nothing and the box
    // stays free typing with suggestions.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(10);
    return combo;
}

}  // namespace

TfmPageCardFilter::TfmPageCardFilter(QWidget *owner) : TfmFilter(owner)
{
    setObjectName(QStringLiteral("fmPageCardFilter"));
    setWindowTitle(QStringLiteral("Фильтр"));

    auto *card = new QGroupBox(QStringLiteral("Карта"), Controls());
    auto *cardForm = new QFormLayout(card);
    eCardNo = new QLineEdit(card);
    eCardNo->setObjectName(QStringLiteral("eCardNo"));
    cbEnabled = new QComboBox(card);
    cbEnabled->setObjectName(QStringLiteral("cbEnabled"));
    // Keys 1 and 2 stand for "Enabled" 1 and 0 (see BuildConditions).
    cbEnabled->addItem(QStringLiteral("Все"), 0);
    cbEnabled->addItem(QStringLiteral("Активна"), 1);
    cbEnabled->addItem(QStringLiteral("Заблокирована"), 2);
    cbOrg = TypingCombo(card);
    cbOrg->setObjectName(QStringLiteral("cbOrg"));
    cbOwner = TypingCombo(card);
    cbOwner->setObjectName(QStringLiteral("cbOwner"));
    cbDescription = TypingCombo(card);
    cbDescription->setObjectName(QStringLiteral("cbDescription"));
    cbTerm = new QComboBox(card);
    cardForm->addRow(QStringLiteral("Номер:"), eCardNo);
    cardForm->addRow(QStringLiteral("Статус:"), cbEnabled);
    cardForm->addRow(QStringLiteral("Организация:"), cbOrg);
    cardForm->addRow(QStringLiteral("Владелец:"), cbOwner);
    cardForm->addRow(QStringLiteral("Описание:"), cbDescription);
    // The number box gets an explicit caption; the other boxes take their label by default.
    GuardText(eCardNo, QStringLiteral("Card"), QStringLiteral("CardNo"), Translate(QStringLiteral("Номер карты")));
    GuardText(cbOrg, QStringLiteral("Organization"), QStringLiteral("Name"));
    GuardText(cbOwner, QStringLiteral("Card"), QStringLiteral("Owner"));
    GuardText(cbDescription, QStringLiteral("Card"), QStringLiteral("Description"));

    // termForm has no parent of its own; addLayout below places it in the controls' layout.
    auto *termForm = new QFormLayout;
    termForm->addRow(QStringLiteral("Терминал:"), cbTerm);

    auto *period = new QGroupBox(QStringLiteral("Период"), Controls());
    auto *periodRow = new QHBoxLayout(period);
    cbDateFrom = new QCheckBox(period);
    cbDateTo = new QCheckBox(period);
    eDateFrom = new QDateTimeEdit(period);
    eDateTo = new QDateTimeEdit(period);
    for (QDateTimeEdit *e : {eDateFrom, eDateTo}) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yy HH:mm"));
        e->setCalendarPopup(true);
    }
    // The dash is a read-only edit without a frame or focus, so the base's ClearControls skips it
    // and its text stays.
    auto *dash = new QLineEdit(QStringLiteral("   - "), period);
    dash->setReadOnly(true);
    dash->setFrame(false);
    dash->setFocusPolicy(Qt::NoFocus);
    dash->setFixedWidth(24);
    periodRow->addWidget(cbDateFrom);
    periodRow->addWidget(eDateFrom);
    periodRow->addWidget(dash);
    periodRow->addWidget(cbDateTo);
    periodRow->addWidget(eDateTo);
    // Tab follows the row as drawn: each box before its date.
    setTabOrder(cbDateFrom, eDateFrom);
    setTabOrder(eDateFrom, cbDateTo);
    setTabOrder(cbDateTo, eDateTo);
    // Either box calls cbDateClick, which sets both editors at once.
    connect(cbDateFrom, &QCheckBox::toggled, this, [this] { cbDateClick(); });
    connect(cbDateTo, &QCheckBox::toggled, this, [this] { cbDateClick(); });

    // The static_cast needs the layout of Controls() to be a box layout.
    auto *layout = static_cast<QBoxLayout *>(Controls()->layout());
    layout->addWidget(card);
    layout->addLayout(termForm);
    layout->addWidget(period);
}

void TfmPageCardFilter::cbDateClick()
{
    eDateFrom->setEnabled(cbDateFrom->isChecked());
    eDateTo->setEnabled(cbDateTo->isChecked());
}

void TfmPageCardFilter::ClearControls()
{
    TfmFilter::ClearControls();
    cbEnabled->setCurrentIndex(0);
    for (QComboBox *combo : {cbOrg, cbOwner, cbDescription}) combo->setEditText(QString());
    cbTerm->setCurrentIndex(cbTerm->count() > 0 ? 0 : -1);
    cbDateFrom->setChecked(true);
    cbDateTo->setChecked(true);
    const QDate today = QDate::currentDate();
    // The default period runs from 00:00 to 23:59 today, which AddPeriodCondition widens to the
    // day's last instant.
    eDateFrom->setDateTime(QDateTime(today, QTime(0, 0)));
    eDateTo->setDateTime(QDateTime(today, QTime(23, 59)));
    // It is called directly because setChecked emits toggled only on a change; boxes already
    // checked would otherwise leave the editors as they were.
    cbDateClick();
}

void TfmPageCardFilter::showEvent(QShowEvent *event)
{
    // The base loads the lists and sizes the guards first. FillLists runs at every showing, and
    // its failure is shown without stopping the showing.
    TfmFilter::showEvent(event);
    try {
        FillLists();
    } catch (const std::exception &e) {
        ShowException(e, this);
    }
}

void TfmPageCardFilter::FillLists()
{
    db::Transaction &tr = MainServices().trSelect();
    // Filling a typing box keeps the text the operator left in it.
    FillItems(tr, cbOrg,
              QStringLiteral(R"(select "OrgId", "Name" from "Organization" where "OrgId" > 0 order by upper("Name"))"),
              0, 1, true);
    FillItems(tr, cbOwner, QStringLiteral(R"(select distinct(c."Owner") from "Card" c order by upper(c."Owner"))"), 0,
              0, false);
    FillItems(tr, cbDescription,
              QStringLiteral(R"(select distinct(c."Description") from "Card" c order by upper(c."Description"))"), 0, 0,
              false);
    // Filled at every opening for the terminals added meanwhile; the
    // operator's choice stays.
    RefillComboBox(tr, cbTerm, QStringLiteral(R"(select "TerminalId", "Name" from "Terminal" order by upper("Name"))"),
                   0, 1, true);
}

void TfmPageCardFilter::BuildConditions()
{
    // The base empties the conditions first, so each build starts anew.
    TfmFilter::BuildConditions();
    // "Enabled" 1 and 0 as the keys 1 and 2 of the status entries, so that
    // the chosen status is bound like any list entry.
    AddListCondition(QStringLiteral("Enabled"), cbEnabled, Translate(QStringLiteral("Статус карты")));
    AddTextCondition(QStringLiteral("CardNo"), eCardNo->text(), Translate(QStringLiteral("Номер карты")));
    // Only an entry of the list counts; a typed name that is none adds nothing.
    if (const int org = cbOrg->findText(cbOrg->currentText(), Qt::MatchFixedString); org > 0) {
        cbOrg->setCurrentIndex(org);
        AddListCondition(QStringLiteral("Org"), cbOrg, Translate(QStringLiteral("Организация")));
    }
    AddTextCondition(QStringLiteral("Owner"), cbOwner->currentText(), Translate(QStringLiteral("Владелец")));
    AddTextCondition(QStringLiteral("Description"), cbDescription->currentText(),
                     Translate(QStringLiteral("Описание")));
    // The terminals a card has a limit for.
    AddListCondition(QStringLiteral("Terminal"), cbTerm, Translate(QStringLiteral("Терминал")));
    // The enabled state is read rather than the check boxes, and cbDateClick keeps the two equal.
    AddPeriodCondition(QStringLiteral("Date"), eDateFrom->isEnabled(), eDateTo->isEnabled(), eDateFrom->dateTime(),
                       eDateTo->dateTime(), Translate(QStringLiteral("Период")));
}
