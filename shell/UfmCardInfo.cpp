/*
 * Edits one card and what hangs on it: its registration fields, its limits and the terminals it
 * works on. Every data set and query writes through the single transaction tr_, which Apply
 * commits and closing rolls back. LoadCard drops pending work, reopens the lookup lists, and
 * either puts the card with the typed number into edit or appends a new row with defaults; widget
 * changes only set Modified. Leaving the first page with a new card posts it first, so limits and
 * terminals have a CardId. btnApplyClick corrects and checks the number, checks the right, posts
 * the card, writes the terminal ticks and commits, then hides the window and refreshes the pages.
 */
#include "shell/UfmCardInfo.h"

#include "core/deleterefusal.h"
#include "core/cardread.h"
#include "core/localize.h"
#include "core/mainservices.h"
#include "core/user.h"
#include "core/widgets/formtranslation.h"
#include "core/widgets/listfillers.h"
#include "pages/UfrPageCard.h"
#include "platform/base/exception.h"
#include "platform/db/aftercommit.h"
#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/grid.h"
#include "platform/grid/textguard.h"
#include "shell/UfmLimitEdit.h"
#include "ui_UfmCardInfo.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QStyle>
#include <QTreeWidgetItem>
#include <QValidator>

// Set by ShowCard on first use and cleared by the destructor, so ShowCard reuses one window.
TfmCardInfo *fmCardInfo = nullptr;

namespace {

// One column list shared by the select, insert and refresh statements, so all three read and write
// the same fields in the same order.
const QString kCardColumns = QStringLiteral(
    R"("CardId", "CardNo", "Owner", "OrgId", "Pin", "Type", "Enabled", "Expire", "Description", "OperId")");
// Tab indexes of the pages in ui->pc, compared in pcChange and used by showEvent.
constexpr int kPageRegistration = 0, kPageLimits = 1, kPageTerminals = 2;

}  // namespace

// Every data set shares tr_, so one commit or rollback covers the card, its limits and the
// terminal links together.
TfmCardInfo::TfmCardInfo(QWidget *Owner)
    : QDialog(Owner),
      tr_(MainServices().Database()),
      dsCard(tr_),
      dsLimit(tr_),
      dsLimitTypes(tr_),
      dsFuel(tr_),
      dsOrg(tr_),
      dsTerm(tr_),
      ui(std::make_unique<Ui::fmCardInfo>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    dsCard.setSelectSql(QStringLiteral(R"(select %1 from "Card" where "CardNo" = :cardno_)").arg(kCardColumns));
    dsCard.setInsertSql(QStringLiteral(R"(insert into "Card" (%1) values (:"CardId", :"CardNo", :"Owner", :"OrgId", )"
                                       R"(:"Pin", :"Type", :"Enabled", :"Expire", :"Description", :"OperId"))")
                            .arg(kCardColumns));
    // The row is found by its old CardId, so a changed card number still updates the same row.
    dsCard.setUpdateSql(
        QStringLiteral(R"(update "Card" set "CardNo" = :"CardNo", "Owner" = :"Owner", "OrgId" = :"OrgId", )"
                       R"("Pin" = :"Pin", "Type" = :"Type", "Enabled" = :"Enabled", "Expire" = :"Expire", )"
                       R"("Description" = :"Description", "OperId" = :"OperId" where "CardId" = :"OLD_CardId")"));
    dsCard.setRefreshSql(QStringLiteral(R"(select %1 from "Card" where "CardId" = :"CardId")").arg(kCardColumns));
    // An appended card takes its CardId from the generator, not from the form.
    dsCard.setGenerator(QStringLiteral("GEN_Card_Id"), QStringLiteral("CardId"));
    dsCard.setRequired(QStringLiteral("Enabled"));
    dsCard.setRequired(QStringLiteral("OperId"));

    // The kind and fuel names and the row's place come with the rows; the
    // list is read again after every change.
    dsLimit.setSelectSql(QStringLiteral(
        R"(select l."LimitId", l."CardId", l."LimitTypeId", l."FromDate", l."ToDate", l."FuelId", l."OrderVolume", )"
        R"(row_number() over (order by l."LimitId") as "npp", lt."Name" as "LimitType", f."FuelName" as "Fuel" )"
        R"(from "CardLimits" l left join "CardLimitTypes" lt on lt."LimitTypeId" = l."LimitTypeId" )"
        R"(left join "Fuel" f on f."FuelId" = l."FuelId" where l."CardId" = :cardId order by l."LimitId")"));
    dsLimit.setInsertSql(QStringLiteral(
        R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId", "OrderVolume", )"
        R"("LastSaleDate") values (:"LimitId", :"CardId", :"LimitTypeId", :"FromDate", :"ToDate", :"FuelId", )"
        R"(:"OrderVolume", '01.01.2000'))"));
    dsLimit.setUpdateSql(QStringLiteral(
        R"(update "CardLimits" set "LimitTypeId" = :"LimitTypeId", "FromDate" = :"FromDate", "ToDate" = :"ToDate", )"
        R"("FuelId" = :"FuelId", "OrderVolume" = :"OrderVolume" where "LimitId" = :"OLD_LimitId")"));
    dsLimit.setDeleteSql(QStringLiteral(R"(delete from "CardLimits" where "LimitId" = :"OLD_LimitId")"));
    dsLimit.setGenerator(QStringLiteral("GEN_Limit_Id"), QStringLiteral("LimitId"));
    dsLimitTypes.setSelectSql(
        QStringLiteral(R"(select * from "CardLimitTypes" where "Enabled" = 1 order by "LimitTypeId")"));
    dsFuel.setSelectSql(QStringLiteral(R"(select "FuelId", "FuelNo", "FuelName" from "Fuel" order by "FuelNo")"));
    dsOrg.setSelectSql(QStringLiteral(R"(select "OrgId", "Name" from "Organization" order by upper("Name"))"));
    // The left join keeps every terminal; Enabled is 1 only where this card has a CardTerminals
    // row for it.
    dsTerm.setSelectSql(QStringLiteral(
        R"(select t."TerminalId", t."Name" as "TerminalName", a."Name" as "AzsName", ct."CardId", )"
        R"(IIF(ct."CardId" is NULL, 0, 1) as "Enabled" from "Terminal" t join "Azs" a on a."AzsId" = t."AzsId" )"
        R"(left join "CardTerminals" ct on ct."TerminalId" = t."TerminalId" and ct."CardId" = :cardId )"
        R"(order by upper(a."Name"), upper(t."Name"))"));

    limitModel_ = std::make_unique<grid::DataSetModel>(&dsLimit);
    grid::Column volume = grid::makeColumn(QStringLiteral("OrderVolume"), QStringLiteral("Объем,л"), 80);
    volume.displayFormat = QStringLiteral("#,##0.00");
    limitModel_->setColumns({grid::makeColumn(QStringLiteral("npp"), QStringLiteral("#"), 28),
                             grid::makeColumn(QStringLiteral("LimitType"), QStringLiteral("Тип лимита"), 120),
                             grid::makeColumn(QStringLiteral("Fuel"), QStringLiteral("Вид топлива"), 110), volume});
    ui->grdLimit->setDataSetModel(limitModel_.get());
    ui->grdLimit->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->grdLimit->setFooterVisible(false);

    acAddLimit =
        new QAction(style()->standardIcon(QStyle::SP_FileDialogNewFolder), Translate(QStringLiteral("Добавить")), this);
    acEditLimit = new QAction(Translate(QStringLiteral("Изменить")), this);
    acDelLimit = new QAction(style()->standardIcon(QStyle::SP_TrashIcon), Translate(QStringLiteral("Удалить")), this);
    ui->btnAddLimit->setDefaultAction(acAddLimit);
    ui->btnDelLimit->setDefaultAction(acDelLimit);
    // Image-only buttons.
    for (QToolButton *b : {ui->btnAddLimit, ui->btnDelLimit}) b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    ui->grdLimit->setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->grdLimit->addActions({acAddLimit, acEditLimit, separator, acDelLimit});
    // Each action's body runs inside ShowingErrors with this window as parent.
    connect(acAddLimit, &QAction::triggered, this, [this] { ShowingErrors(this, [this] { acAddLimitExecute(); }); });
    connect(acEditLimit, &QAction::triggered, this, [this] { ShowingErrors(this, [this] { acEditLimitExecute(); }); });
    connect(acDelLimit, &QAction::triggered, this, [this] { ShowingErrors(this, [this] { acDelLimitExecute(); }); });
    connect(ui->grdLimit, &grid::Grid::rowDoubleClicked, this, [this] { acEditLimit->trigger(); });

    // Each box holds what its column of the card table holds. Card numbers
    // are stored in capitals: the box holds capitals whatever is typed or
    // pasted, so the lookup and Save see the number as stored. Letters of
    // the Russian layout become Cyrillic capitals here and their keys'
    // Latin letters on Save.
    grid::guardColumn(ui->eCardNo, tr_, QStringLiteral("Card"), QStringLiteral("CardNo"))->setUpperCase(true);
    grid::guardColumn(ui->ePin, tr_, QStringLiteral("Card"), QStringLiteral("Pin"));
    grid::guardColumn(ui->cbOwner, tr_, QStringLiteral("Card"), QStringLiteral("Owner"));
    grid::guardColumn(ui->cbDescription, tr_, QStringLiteral("Card"), QStringLiteral("Description"));
    // textEdited fires only on typing, not on setText, so ShowCard, CardRead and btnApplyClick
    // load the card themselves after setting the number.
    connect(ui->eCardNo, &QLineEdit::textEdited, this, [this] { ShowingErrors(this, [this] { eCardNoChange(); }); });
    for (QComboBox *box : {ui->cbEnabled, ui->cbOrg, ui->cbOper, ui->cbType})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { Change(); });
    for (QComboBox *box : {ui->cbOwner, ui->cbDescription})
        connect(box, &QComboBox::editTextChanged, this, [this] { Change(); });
    connect(ui->ePin, &QLineEdit::textEdited, this, [this] { Change(); });
    connect(ui->dtExpire, &QDateEdit::dateChanged, this, [this] { Change(); });
    // itemChanged also fires while LoadTerminals builds the items; loading_ makes lvTermChange
    // ignore those.
    connect(ui->lvTerm, &QTreeWidget::itemChanged, this, [this] { lvTermChange(); });
    connect(ui->pc, &QTabWidget::currentChanged, this, [this](int index) { pcChange(index); });
    connect(ui->btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });

    TranslateForm(this);
    // Registered here and removed in the destructor, so the reader's callback never reaches a
    // destroyed window.
    AddCardReadListener({this, &TfmCardInfo::CardRead});
    ui->pc->setCurrentIndex(kPageRegistration);
}

TfmCardInfo::~TfmCardInfo()
{
    RemoveCardReadListener({this, &TfmCardInfo::CardRead});
    // The shared pointer is cleared only when it points at this window.
    if (fmCardInfo == this) fmCardInfo = nullptr;
}

void TfmCardInfo::ShowCard(const QString &CardNo, QWidget *Owner)
{
    // The parent is the owner's top-level window; once the window exists, Owner is ignored.
    if (!fmCardInfo) fmCardInfo = new TfmCardInfo(Owner ? Owner->window() : nullptr);
    fmCardInfo->ui->eCardNo->setText(CardNo);
    fmCardInfo->LoadCard();
    fmCardInfo->show();
    fmCardInfo->raise();
    fmCardInfo->activateWindow();
}

void TfmCardInfo::CardRead(const QString &CardNo, bool &Handled)
{
    // Handled is set before loading, so the read counts as taken by this window even when loading
    // fails.
    Handled = true;
    ShowingErrors(this, [&] {
        ui->eCardNo->setText(CardNo);
        LoadCard();
        show();
        raise();
    });
}

// Only the six letters on the A to F keys are mapped; any other Cyrillic letter stays and then
// fails the format check in btnApplyClick.
QString TfmCardInfo::NormaliseCardNo(const QString &Text)
{
    // The Cyrillic capitals on the keys of A to F, by key, not by look.
    static const QList<QPair<QChar, QChar>> keys = {{u'Ф', u'A'}, {u'И', u'B'}, {u'С', u'C'},
                                                    {u'В', u'D'}, {u'У', u'E'}, {u'А', u'F'}};
    QString result = Text;
    for (const auto &[cyrillic, latin] : keys) result.replace(cyrillic, latin);
    return result;
}

bool TfmCardInfo::CardIsNew() const
{
    // A row still in Insert, or one whose CardId is not yet positive, counts as new.
    return dsCard.isOpen() &&
           (dsCard.state() == db::DataSet::State::Insert || dsCard.record().asInteger(QStringLiteral("CardId")) <= 0);
}

void TfmCardInfo::DropChanges()
{
    // Both data sets are cancelled before the rollback, so no pending insert or edit stays in
    // their buffers.
    if (dsCard.isOpen()) dsCard.cancel();
    if (dsLimit.isOpen()) dsLimit.cancel();
    dsLimit.close();
    ui->lvTerm->clear();
    // With the flag false, SaveTerminals writes nothing from a list that was just cleared.
    terminalsLoaded_ = false;
    // A new card posted on leaving the first page, its limits and every
    // other unsaved write go with the transaction.
    if (tr_.isActive()) tr_.rollback();
}

void TfmCardInfo::LoadCard()
{
    // Every unsaved change from the previous number is discarded before the next one is looked up.
    DropChanges();
    for (db::DataSet *list : {&dsFuel, &dsOrg, &dsLimitTypes}) {
        list->close();
        list->open();
    }
    dsCard.close();
    dsCard.setParam(QStringLiteral("cardno_"), ui->eCardNo->text());
    dsCard.open();
    // No row for the number means a new card: it is appended with Enabled 1, operator 0, type 0,
    // an expiry a year from today, and the organization when there is exactly one.
    const bool isNew = dsCard.rowCount() == 0;
    newCard_ = isNew;
    if (isNew) {
        dsCard.append();
        dsCard.setValue(QStringLiteral("CardNo"), ui->eCardNo->text());
        dsCard.setValue(QStringLiteral("Enabled"), 1);
        dsCard.setValue(QStringLiteral("OperId"), 0);
        dsCard.setValue(QStringLiteral("Type"), 0);
        if (dsOrg.rowCount() == 1)
            dsCard.setValue(QStringLiteral("OrgId"), dsOrg.row(0).value(QStringLiteral("OrgId")));
        dsCard.setValue(QStringLiteral("Expire"), QDate::currentDate().addDays(365));
    } else {
        // An existing card goes straight into edit, so storeCardFields can write to it and post
        // saves it.
        dsCard.edit();
    }
    ui->btnApply->setText(Translate(isNew ? QStringLiteral("Добавить") : QStringLiteral("Сохранить")));
    showCardFields();
    // Reset after showCardFields, whose widget updates are hidden from Change by loading_.
    Modified = false;
    UpdateActions();
}

void TfmCardInfo::showCardFields()
{
    loading_ = true;
    const db::Record &r = dsCard.record();
    ui->cbOrg->clear();
    for (int i = 0; i < dsOrg.rowCount(); ++i)
        ui->cbOrg->addItem(dsOrg.row(i).asString(QStringLiteral("Name")), dsOrg.row(i).value(QStringLiteral("OrgId")));
    // A NULL OrgId, or one missing from the list, gives -1, which shows no organization and keeps
    // Apply disabled.
    ui->cbOrg->setCurrentIndex(
        r.isNull(QStringLiteral("OrgId")) ? -1 : ui->cbOrg->findData(r.asInteger(QStringLiteral("OrgId"))));
    ui->cbEnabled->setCurrentIndex(r.asInteger(QStringLiteral("Enabled")) != 0 ? 1 : 0);
    ui->cbOwner->setEditText(r.asString(QStringLiteral("Owner")));
    ui->cbDescription->setEditText(r.asString(QStringLiteral("Description")));
    // OperId and Type are clamped to the boxes' index ranges, 0 to 3 and 0 to 2: a stored 7 shows
    // as entry 3.
    ui->cbOper->setCurrentIndex(qBound(0, r.asInteger(QStringLiteral("OperId")), 3));
    ui->dtExpire->setDate(r.isNull(QStringLiteral("Expire")) ? QDate::currentDate()
                                                             : r.asDate(QStringLiteral("Expire")));
    ui->ePin->setText(r.asString(QStringLiteral("Pin")));
    ui->cbType->setCurrentIndex(qBound(0, r.asInteger(QStringLiteral("Type")), 2));
    loading_ = false;
}

void TfmCardInfo::storeCardFields()
{
    // Edit is entered only from Browse, so an appended row stays in Insert and post inserts it.
    if (dsCard.state() == db::DataSet::State::Browse) dsCard.edit();
    dsCard.setValue(QStringLiteral("CardNo"), ui->eCardNo->text());
    dsCard.setValue(QStringLiteral("Enabled"), ui->cbEnabled->currentIndex() == 1 ? 1 : 0);
    // No organization is stored as 0.
    dsCard.setValue(QStringLiteral("OrgId"), ui->cbOrg->currentIndex() >= 0 ? ui->cbOrg->currentData() : QVariant(0));
    dsCard.setValue(QStringLiteral("Owner"), ui->cbOwner->currentText());
    dsCard.setValue(QStringLiteral("Description"), ui->cbDescription->currentText());
    // No selection (-1) is stored as 0, as is done for Type below.
    dsCard.setValue(QStringLiteral("OperId"), qMax(0, ui->cbOper->currentIndex()));
    dsCard.setValue(QStringLiteral("Expire"), ui->dtExpire->date());
    dsCard.setValue(QStringLiteral("Pin"), ui->ePin->text());
    dsCard.setValue(QStringLiteral("Type"), qMax(0, ui->cbType->currentIndex()));
}

void TfmCardInfo::UpdateActions()
{
    // Without a current user, or without right 0, every limit action stays disabled.
    const bool mayEdit = CurrentUser && CurrentUser->HasRight(0);
    acAddLimit->setEnabled(dsLimit.isOpen() && mayEdit);
    // Edit needs Add to be possible and at least one limit row; Delete follows Edit.
    acEditLimit->setEnabled(acAddLimit->isEnabled() && dsLimit.rowCount() > 0);
    acDelLimit->setEnabled(acEditLimit->isEnabled());
    // Apply needs a number, an organization and a change.
    ui->btnApply->setEnabled(!ui->eCardNo->text().isEmpty() && ui->cbOrg->currentIndex() >= 0 && Modified);
    // A grey button says why.
    QStringList missing;
    if (ui->eCardNo->text().isEmpty()) missing << QStringLiteral("Номер");
    if (ui->cbOrg->currentIndex() < 0) missing << QStringLiteral("Организация");
    QString why;
    if (!missing.isEmpty())
        why = QStringLiteral("Заполните: ") + missing.join(QStringLiteral(", "));
    else if (!Modified)
        why = QStringLiteral("Нет изменений");
    // The tooltip is set only while the button is disabled: an empty number with no organization
    // lists both, and a complete form without changes gets the no-changes text.
    ui->btnApply->setToolTip(ui->btnApply->isEnabled() ? QString() : why);
}

void TfmCardInfo::eCardNoChange()
{
    // LoadCard clears Modified, so it is set again afterwards: a typed number counts as a change
    // even when it finds a stored card.
    LoadCard();
    Modified = true;
    UpdateActions();
}

void TfmCardInfo::Change()
{
    if (loading_) return;
    Modified = true;
    UpdateActions();
}

void TfmCardInfo::lvTermChange()
{
    if (loading_) return;
    // Compared with the ticks as loaded, but the flag is never cleared here: ticking a row back to
    // its loaded state leaves Modified true.
    for (int i = 0; i < ui->lvTerm->topLevelItemCount() && i < loadedTicks_.size(); ++i)
        if ((ui->lvTerm->topLevelItem(i)->checkState(0) == Qt::Checked) != loadedTicks_[i]) Modified = true;
    UpdateActions();
}

void TfmCardInfo::pcChange(int index)
{
    const int previous = page_;
    // A new card is posted only when leaving the first page for another one.
    if (previous == kPageRegistration && index != kPageRegistration && CardIsNew()) {
        // A new card gets its key before its limits or terminals are
        // touched; a refused post keeps the first page and says why.
        try {
            SaveCard();
        } catch (const std::exception &e) {
            // Signals are blocked so that switching back does not run pcChange again; page_ keeps
            // the first page.
            const QSignalBlocker quiet(ui->pc);
            ui->pc->setCurrentIndex(kPageRegistration);
            ShowException(e, this);
            return;
        }
    }
    // page_ is updated only after a successful change of page.
    page_ = index;
    ShowingErrors(this, [&] {
        if (index == kPageLimits)
            ReloadLimits();
        else if (index == kPageTerminals)
            LoadTerminals();
    });
}

void TfmCardInfo::SaveCard()
{
    const db::DataSet::State state = dsCard.state();
    // Posts when a row is pending, the card is new or a widget changed; otherwise only the limits
    // are read again.
    if (state == db::DataSet::State::Insert || state == db::DataSet::State::Edit || CardIsNew() || Modified) {
        storeCardFields();
        dsCard.post();
    }
    // Limits are read again with the card's CardId, which a just-posted new card now has.
    ReloadLimits();
}

void TfmCardInfo::ReloadLimits()
{
    dsLimit.close();
    // A closed card gives a NULL parameter, so the limit list comes up empty.
    dsLimit.setParam(QStringLiteral("cardId"),
                     dsCard.isOpen() ? dsCard.record().value(QStringLiteral("CardId")) : QVariant());
    dsLimit.open();
    UpdateActions();
}

void TfmCardInfo::LoadTerminals()
{
    loading_ = true;
    ui->lvTerm->clear();
    loadedTicks_.clear();
    dsTerm.close();
    // The left join in the statement ticks the terminals that have a CardTerminals row for this
    // card.
    dsTerm.setParam(QStringLiteral("cardId"), dsCard.record().value(QStringLiteral("CardId")));
    dsTerm.open();
    for (int i = 0; i < dsTerm.rowCount(); ++i) {
        const db::Record &r = dsTerm.row(i);
        auto *item = new QTreeWidgetItem(
            ui->lvTerm, {r.asString(QStringLiteral("TerminalName")), r.asString(QStringLiteral("AzsName"))});
        const bool ticked = r.asInteger(QStringLiteral("Enabled")) == 1;
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
        item->setData(0, Qt::UserRole, r.value(QStringLiteral("TerminalId")));
        loadedTicks_ << ticked;
    }
    terminalsLoaded_ = true;
    loading_ = false;
}

void TfmCardInfo::SaveTerminals()
{
    // Terminals that were never shown are not written, so their links stay as stored.
    if (!terminalsLoaded_) return;
    db::Query q(tr_,
                QStringLiteral(R"(execute procedure "EnableCardOnTerminal"(:"CardId", :"TerminalId", :"Enabled"))"));
    // The procedure runs for every row, ticked or not, with Enabled 1 or 0.
    for (int i = 0; i < ui->lvTerm->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ui->lvTerm->topLevelItem(i);
        q.setParam(QStringLiteral("CardId"), dsCard.record().value(QStringLiteral("CardId")));
        q.setParam(QStringLiteral("TerminalId"), item->data(0, Qt::UserRole));
        q.setParam(QStringLiteral("Enabled"), item->checkState(0) == Qt::Checked ? 1 : 0);
        q.exec();
    }
}

void TfmCardInfo::btnApplyClick()
{
    try {
        const QString typed = ui->eCardNo->text();
        const QString number = NormaliseCardNo(typed);
        // The reload is called by hand, only when the mapping changed something, because setText
        // raises no textEdited.
        if (number != typed) {
            ui->eCardNo->setText(number);
            // A new card keeps what was entered for it when the corrected
            // number is free; otherwise the corrected number's card is shown.
            const bool taken = !db::selectAll(tr_, QStringLiteral(R"(select 1 from "Card" where "CardNo" = :no)"),
                                              {{QStringLiteral("no"), number}})
                                    .isEmpty();
            // A new card whose corrected number is free keeps its fields; otherwise the card under
            // the corrected number is loaded, which drops unsaved input, and the save goes on with
            // that card.
            if (!newCard_ || taken) eCardNoChange();
        }
        static const QRegularExpression valid(QStringLiteral("^[0-9A-F-]*$"));
        // Checked after correction: "1Ф-2" becomes "1A-2" and passes, while "12Z" fails. An empty
        // number also matches here, but Apply stays disabled while the number is empty.
        if (!valid.match(number).hasMatch())
            throw Exception(QStringLiteral("Неверный формат номера карты.\r\nДопускаются символы 0-9, A-F и \"-\"."));
        if (!CurrentUser) throw Exception(Translate(QStringLiteral("Нет прав")));
        // The right is checked before any write of this save.
        CurrentUser->Check(0);
        SaveCard();
        SaveTerminals();
        // The id is read before the commit and captured by value for the refresh that runs after
        // it.
        const int id = dsCard.record().asInteger(QStringLiteral("CardId"));
        if (tr_.isActive()) tr_.commit();
        newCard_ = false;
        Modified = false;
        hide();
        UpdateActions();
        // The pages are refreshed only after the commit, and the cards page then moves to the
        // saved card by its id.
        db::afterCommit(Translate(QStringLiteral("Карта сохранена")),
                        Translate(QStringLiteral("обновить страницы не удалось")), [id] {
                            MainServices().RefreshPages();
                            if (CardsPage) CardsPage->DataSet().locate(QStringLiteral("id"), id);
                        });
    } catch (const std::exception &e) {
        ShowException(e, this);
    }
}

void TfmCardInfo::runLimitEditor(bool insert)
{
    if (!dsLimit.isOpen()) return;
    // The right is checked before the data set enters insert or edit.
    CheckCurrentRight(rightDictionaries);
    if (insert) {
        dsLimit.append();
        dsLimit.setValue(QStringLiteral("CardId"), dsCard.record().value(QStringLiteral("CardId")));
        dsLimit.setValue(QStringLiteral("FromDate"), QDate::currentDate());
    } else {
        // With no current limit, nothing is edited.
        if (dsLimit.currentRow() < 0) return;
        dsLimit.edit();
    }
    TfmLimitEdit editor(this, dsLimit, dsLimitTypes, dsFuel);
    if (Dialogs().exec(editor) == QDialog::Accepted) {
        Modified = true;
        const QVariant key = dsLimit.record().value(QStringLiteral("LimitId"));
        // The key is read before the reload closes the data set and renumbers npp; locate then
        // returns to the edited row.
        ReloadLimits();
        dsLimit.locate(QStringLiteral("LimitId"), key);
    }
    UpdateActions();
}

void TfmCardInfo::acAddLimitExecute() { runLimitEditor(true); }
void TfmCardInfo::acEditLimitExecute() { runLimitEditor(false); }

void TfmCardInfo::acDelLimitExecute()
{
    if (!dsLimit.isOpen() || dsLimit.currentRow() < 0) return;
    CheckCurrentRight(rightDictionaries);
    if (Dialogs().message(this, DialogService::Kind::Confirmation, QStringLiteral("Удалить лимит?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // The delete goes through the data set's update transaction, so closing without Save undoes it
    // with everything else.
    RunDelete(
        dsLimit.updateTransaction(), [this] { dsLimit.remove(); },
        DeletedRow{QStringLiteral("CardLimits"), dsLimit.record().value(QStringLiteral("LimitId"))});
    Modified = true;
    UpdateActions();
}

void TfmCardInfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Every showing starts on the registration page.
    ui->pc->setCurrentIndex(kPageRegistration);
    ShowingErrors(this, [this] {
        // The owner and description suggestions are read through the main select transaction, not
        // tr_.
        db::Transaction &tr = MainServices().trSelect();
        FillItems(tr, ui->cbOwner, QStringLiteral(R"(select distinct("Owner") from  "Card" order by upper("Owner"))"),
                  0, 0, false);
        FillItems(tr, ui->cbDescription,
                  QStringLiteral(R"(select distinct("Description") from  "Card" order by upper("Description"))"), 0, 0,
                  false);
    });
    if (ui->eCardNo->text().isEmpty()) ui->eCardNo->setFocus();
}

void TfmCardInfo::done(int result)
{
    // Closing without Save discards every unsaved card, limit and terminal
    // change.
    ShowingErrors(this, [this] { DropChanges(); });
    // Cleared here because DropChanges leaves Modified as it is.
    Modified = false;
    QDialog::done(result);
}
