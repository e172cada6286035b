/*
 * Drives the card window over the cards fixture: it opens a stored card or a blank one from the
 * cards page, edits the owner, limits and terminals, and checks what reaches the database. Show
 * passes the page as the parent to ShowCard and expects the global window to come up visible, so
 * each test first makes the page. The window keeps its edits apart from the page. Tests mix page
 * deletes, card reads and dropped new cards into an open window, then check that only Save commits
 * the card's changes. Dialogs are scripted through the fixture's dialog service: handlers fill the
 * limit editor, queued answers reply to questions, and messages are recorded for counting.
 */
#include "tests/gui/cards/cardsfixture.h"

#include "core/cardread.h"
#include "core/user.h"
#include "shell/UfmCardInfo.h"
#include "shell/UfmLimitEdit.h"
#include "platform/grid/dbeditors.h"
#include "ui_UfmCardInfo.h"

#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

namespace {

class CardInfoTest : public CardsTest {
protected:
    // An empty number opens a blank registration; Settle runs pending events so the window is
    // fully shown before it is checked.
    TfmCardInfo &Show(const QString &cardNo)
    {
        TfmCardInfo::ShowCard(cardNo, &Page());
        Settle();
        EXPECT_TRUE(fmCardInfo && fmCardInfo->isVisible());
        return *fmCardInfo;
    }
    // The generated form's widgets are reached through Form(), since the tests work on them
    // directly.
    static Ui::fmCardInfo &Ui(TfmCardInfo &w) { return *w.Form(); }
    // Picks the fixture's one organization by its shown text; a text not found would give index -1
    // and leave no choice.
    static void ChooseOrg(TfmCardInfo &w)
    {
        Ui(w).cbOrg->setCurrentIndex(Ui(w).cbOrg->findText(QStringLiteral("Альфа")));
    }
    // Adds a limit through the limit editor as the operator fills it in.
    void AddLimit(TfmCardInfo &w, int kind, int fuelIndex, const QString &volume)
    {
        // The handler is queued before the action runs because the limit editor is modal: the
        // dialog service calls it once the editor opens.
        dialogs_.handlers.push_back([=](QDialog &d) {
            auto &e = static_cast<TfmLimitEdit &>(d);
            // The limit kind is found by its item data, while the fuel is chosen by its position
            // in the list.
            e.cbLimit->setCurrentIndex(e.cbLimit->findData(kind));
            e.cbFuel->setCurrentIndex(fuelIndex);
            // An empty volume leaves whatever the editor put there, as the kind-0 limit added in a
            // later test relies on.
            if (!volume.isEmpty()) e.cbVolume->setText(volume);
            // The end date is set two months ahead, and Change is called for dtTo so the editor
            // re-validates as if the operator had edited it; Save must then be enabled.
            e.dtTo->setValue(QDate::currentDate().addMonths(2));
            e.Change(e.dtTo);
            ASSERT_TRUE(e.btnSave->isEnabled());
            e.btnSave->click();
        });
        // Runs the add-limit action; the queued handler fills the editor and saves it into the
        // window's limit dataset.
        w.acAddLimitExecute();
    }
    int Limits(int cardId)
    {
        // Counts rows in the database, not in the window's dataset, so only what was committed
        // shows.
        return CountOf(QStringLiteral(R"(select count(*) from "CardLimits" where "CardId" = %1)").arg(cardId));
    }
    QString Owner(int cardId)
    {
        return Value(QStringLiteral(R"(select "Owner" from "Card" where "CardId" = %1)").arg(cardId)).toString();
    }
};

// The window must hold its owner and limit edits across page commits, and drop them on reject.
TEST_F(CardInfoTest, APageEditWhileTheWindowIsOpenCommitsNothingOfTheCard)
{
    TfrPageCard &page = Page();
    TfmCardInfo &w = Show(QStringLiteral("00000000000A"));
    EXPECT_EQ(Ui(w).btnApply->text(), QStringLiteral("Сохранить"));
    EXPECT_FALSE(Ui(w).btnApply->isEnabled());
    Ui(w).cbOwner->setEditText(QStringLiteral("Петров"));
    Ui(w).pc->setCurrentIndex(1);
    // Card 101 has two limits in the fixture; the third one lives only in the window's dataset
    // until Save.
    ASSERT_EQ(w.dsLimit.rowCount(), 2);
    AddLimit(w, 7, 1, QStringLiteral("40"));
    ASSERT_EQ(w.dsLimit.rowCount(), 3);
    EXPECT_TRUE(Ui(w).btnApply->isEnabled());
    Shot(w, QStringLiteral("card_window_limits"));

    // The page deletes another card and commits its own transaction.
    ASSERT_TRUE(page.DataSet().locate(QStringLiteral("CardNo"), QStringLiteral("000000000010")));
    dialogs_.answers.push_back(QMessageBox::Yes);
    page.acDelExecute();
    EXPECT_EQ(CountOf(QStringLiteral(R"(select count(*) from "Card" where "CardId" = 107)")), 0);
    EXPECT_EQ(Owner(101), QStringLiteral("Владелец 101"));
    EXPECT_EQ(Limits(101), 2);

    // Closed without Save: nothing of the card stays.
    w.reject();
    EXPECT_EQ(Owner(101), QStringLiteral("Владелец 101"));
    EXPECT_EQ(Limits(101), 2);

    // Again, this time saved, with another page edit in between.
    Show(QStringLiteral("00000000000A"));
    Ui(w).cbOwner->setEditText(QStringLiteral("Петров"));
    Ui(w).pc->setCurrentIndex(1);
    AddLimit(w, 7, 1, QStringLiteral("40"));
    // A second page delete between the edits and Save still leaves two stored limits.
    ASSERT_TRUE(page.DataSet().locate(QStringLiteral("CardNo"), QStringLiteral("00000000000F")));
    dialogs_.answers.push_back(QMessageBox::Yes);
    page.acDelExecute();
    EXPECT_EQ(Limits(101), 2);
    Ui(w).btnApply->click();
    // The two recorded messages are the two delete questions; Save itself must add none.
    EXPECT_TRUE(dialogs_.messages.size() == 2) << dialogs_.messageTexts().join('|').toStdString();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Owner(101), QStringLiteral("Петров"));
    EXPECT_EQ(Limits(101), 3);
    // The cards page is on the saved card.
    EXPECT_EQ(page.DataSet().record().asInteger(QStringLiteral("id")), 101);
    EXPECT_EQ(page.DataSet().row(RowOf(QStringLiteral("00000000000A"))).asString(QStringLiteral("Owner")),
              QStringLiteral("Петров"));
}

TEST_F(CardInfoTest, ADroppedNewCardIsRolledBackNotSavedWithTheNext)
{
    Page();
    TfmCardInfo &w = Show(QString());
    EXPECT_EQ(Ui(w).btnApply->text(), QStringLiteral("Добавить"));
    // Typing a number no card has starts a new card in the window.
    Type(Ui(w).eCardNo, QStringLiteral("ABC1"));
    // Besides the system row there is one organization: none is chosen.
    EXPECT_EQ(Ui(w).cbOrg->currentIndex(), -1);
    // Save stays disabled until an organization is chosen.
    EXPECT_FALSE(Ui(w).btnApply->isEnabled());
    ChooseOrg(w);
    EXPECT_TRUE(Ui(w).btnApply->isEnabled());
    // A new card expires 365 days from today by default.
    EXPECT_EQ(Ui(w).dtExpire->date(), QDate::currentDate().addDays(365));
    Shot(w, QStringLiteral("card_window_registration"));
    Ui(w).pc->setCurrentIndex(1);
    // Leaving the first page posts the new card, so it already has an id above zero, and the limit
    // added next hangs on that id.
    const int newId = w.dsCard.record().asInteger(QStringLiteral("CardId"));
    ASSERT_GT(newId, 0);
    AddLimit(w, 0, 0, QString());
    EXPECT_EQ(w.dsLimit.rowCount(), 1);

    // Another number typed: the new card is dropped.
    Ui(w).pc->setCurrentIndex(0);
    // Typing a stored number makes the window show card 102 in place of the new card; the posted
    // new card and its limit must not survive.
    Type(Ui(w).eCardNo, QStringLiteral("00000000000B"));
    EXPECT_EQ(w.dsCard.record().asInteger(QStringLiteral("CardId")), 102);
    Ui(w).cbOwner->setEditText(QStringLiteral("Сидоров"));
    Ui(w).btnApply->click();
    EXPECT_EQ(Owner(102), QStringLiteral("Сидоров"));
    // Neither the dropped number nor any limit under its id reaches the database.
    EXPECT_EQ(CountOf(QStringLiteral(R"(select count(*) from "Card" where "CardNo" = 'ABC1')")), 0);
    EXPECT_EQ(Limits(newId), 0);

    // A new card that is saved keeps what was entered for it.
    Show(QString());
    Type(Ui(w).eCardNo, QStringLiteral("ABC2"));
    ChooseOrg(w);
    Ui(w).pc->setCurrentIndex(1);
    AddLimit(w, 1, 1, QStringLiteral("250"));
    Ui(w).pc->setCurrentIndex(2);
    // The fixture has exactly one terminal.
    ASSERT_EQ(Ui(w).lvTerm->topLevelItemCount(), 1);
    Ui(w).lvTerm->topLevelItem(0)->setCheckState(0, Qt::Checked);
    Shot(w, QStringLiteral("card_window_terminals"));
    Ui(w).btnApply->click();
    const int id = Value(QStringLiteral(R"(select "CardId" from "Card" where "CardNo" = 'ABC2')")).toInt();
    ASSERT_GT(id, 0);
    EXPECT_EQ(Limits(id), 1);
    // The new card is found by its number, and both its limit and its terminal tick are stored
    // under its id.
    EXPECT_EQ(CountOf(QStringLiteral(R"(select count(*) from "CardTerminals" where "CardId" = %1)").arg(id)), 1);
}

TEST_F(CardInfoTest, ARefusedPostOnLeavingTheFirstPageShowsItsError)
{
    Page();
    TfmCardInfo &w = Show(QString());
    Type(Ui(w).eCardNo, QStringLiteral("777"));
    ChooseOrg(w);
    // Another workstation registers the number meanwhile.
    Exec(QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "Enabled", "OperId") values (300, '777', 1, 0))"));
    Ui(w).pc->setCurrentIndex(1);
    // The post fails, so the tab change is undone and the window stays on the first page, with one
    // error message.
    EXPECT_EQ(Ui(w).pc->currentIndex(), 0);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].kind, DialogService::Kind::Error);
    EXPECT_FALSE(dialogs_.messages[0].text.isEmpty());
}

TEST_F(CardInfoTest, SaveNormalisesTheNumberByKeyAndRefusesOtherCharacters)
{
    Page();
    struct Case {
        QString typed;
        QString stored;  // empty: refused
    };
    // Cyrillic letters are mapped by their key to A-F and lower case is raised, while a letter
    // past F or a space is refused with the format message.
    const QVector<Case> cases = {
        {QStringLiteral("12ФИС"), QStringLiteral("12ABC")},
        {QStringLiteral("ВУА-9"), QStringLiteral("DEF-9")},  // "А" is the key of F, not the letter A
        {QStringLiteral("abc1"), QStringLiteral("ABC1")},
        {QStringLiteral("вуа2"), QStringLiteral("DEF2")},
        {QStringLiteral("G1"), QString()},
        {QStringLiteral("12 34"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Messages are cleared for each case, so only this case's messages are counted.
        dialogs_.messages.clear();
        TfmCardInfo &w = Show(QString());
        Type(Ui(w).eCardNo, c.typed);
        ChooseOrg(w);
        Ui(w).btnApply->click();
        // A refused number leaves the window open, and reject closes it before the next case opens
        // a blank one.
        if (c.stored.isEmpty()) {
            ASSERT_EQ(dialogs_.messages.size(), 1u);
            EXPECT_EQ(dialogs_.messages[0].text,
                      QStringLiteral("Неверный формат номера карты.\r\nДопускаются символы 0-9, A-F и \"-\"."));
            EXPECT_TRUE(w.isVisible());
            w.reject();
        } else {
            // On success no message is shown, and exactly one card is stored under the normalised
            // number.
            EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('|').toStdString();
            EXPECT_EQ(CountOf(QStringLiteral(R"(select count(*) from "Card" where "CardNo" = '%1')").arg(c.stored)), 1);
        }
    }
    // Neither refused number was stored as typed.
    EXPECT_EQ(CountOf(QStringLiteral(R"(select count(*) from "Card" where "CardNo" in ('G1', '12 34'))")), 0);
}

TEST_F(CardInfoTest, TheNumberBoxHoldsCapitalsAsTheOperatorTypes)
{
    Page();
    TfmCardInfo &w = Show(QString());
    Type(Ui(w).eCardNo, QStringLiteral("00000000000a"));
    // The lower-case letter is raised as it is typed, so the stored card matches.
    EXPECT_EQ(Ui(w).eCardNo->text(), QStringLiteral("00000000000A"));
    // The stored card is found, not offered as a new one.
    EXPECT_EQ(w.dsCard.record().asInteger(QStringLiteral("CardId")), 101);
    EXPECT_EQ(Ui(w).cbOwner->currentText(),
              Value(QStringLiteral(R"(select "Owner" from "Card" where "CardNo" = '00000000000A')")).toString());
    Ui(w).eCardNo->insert(QStringLiteral("b"));  // one more key at the end
    EXPECT_EQ(Ui(w).eCardNo->text(), QStringLiteral("00000000000AB"));
    // The longer number matches no card, so the window leaves card 101 for a new card with no
    // positive id.
    EXPECT_LE(w.dsCard.record().asInteger(QStringLiteral("CardId")), 0);
    w.reject();
    // The comparison ignores case, so a count of one shows that closing without Save left no
    // lower-case twin.
    EXPECT_EQ(CountOf(QStringLiteral(R"(select count(*) from "Card" where upper("CardNo") = '00000000000A')")), 1);
}

TEST_F(CardInfoTest, ANewCardTypedInTheRussianLayoutKeepsItsLimitsWhenSaved)
{
    Page();
    TfmCardInfo &w = Show(QString());
    Type(Ui(w).eCardNo, QStringLiteral("12ФИС"));
    ChooseOrg(w);
    Ui(w).pc->setCurrentIndex(1);
    AddLimit(w, 1, 0, QStringLiteral("75"));
    Ui(w).btnApply->click();
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('|').toStdString();
    // The card is stored under the mapped number with its limit, and no row keeps the Cyrillic
    // number as typed.
    const int id = Value(QStringLiteral(R"(select "CardId" from "Card" where "CardNo" = '12ABC')")).toInt();
    ASSERT_GT(id, 0);
    EXPECT_EQ(Limits(id), 1);
    EXPECT_EQ(CountOf(QStringLiteral(R"(select count(*) from "Card" where "CardNo" = '12ФИС')")), 0);
}

TEST_F(CardInfoTest, WithoutRightZeroLimitsAreLockedAndSaveRefused)
{
    Page();
    // Replaces the current user with one whose rights value leaves the three limit actions
    // disabled, as the checks below expect.
    CurrentUser = std::make_unique<TUser>(QStringLiteral("Оператор"), 0x3E);
    TfmCardInfo &w = Show(QStringLiteral("00000000000B"));
    Ui(w).pc->setCurrentIndex(1);
    EXPECT_FALSE(w.acAddLimit->isEnabled());
    EXPECT_FALSE(w.acEditLimit->isEnabled());
    EXPECT_FALSE(w.acDelLimit->isEnabled());
    // Run anyway, each handler refuses on its own.
    const int limits = Limits(102);
    for (QAction *a : {w.acAddLimit, w.acEditLimit, w.acDelLimit}) {
        dialogs_.messages.clear();
        // Enabling each action by hand reaches its handler, which must check the right itself and
        // show the no-rights message.
        a->setEnabled(true);
        a->trigger();
        ASSERT_EQ(dialogs_.messages.size(), 1u) << a->text().toStdString();
        EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("Нет прав"));
    }
    EXPECT_EQ(Limits(102), limits);
    // No dialog opened without a handler, so no action got as far as the limit editor.
    EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());
    dialogs_.messages.clear();
    Ui(w).pc->setCurrentIndex(0);
    Ui(w).cbOwner->setEditText(QStringLiteral("Чужой"));
    // Save with an owner change is refused with the same message; the window stays open and the
    // stored owner is unchanged.
    Ui(w).btnApply->click();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("Нет прав"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Owner(102), QStringLiteral("Владелец 102"));
}

TEST_F(CardInfoTest, TerminalTickCountsOnlyWhenItDiffersFromTheLoadedOne)
{
    Page();
    TfmCardInfo &w = Show(QStringLiteral("00000000000A"));
    Ui(w).pc->setCurrentIndex(2);
    QTreeWidgetItem *item = Ui(w).lvTerm->topLevelItem(0);
    ASSERT_TRUE(item);
    // Card 101 is linked to the fixture's one terminal, so its item starts ticked.
    EXPECT_EQ(item->checkState(0), Qt::Checked);
    item->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(w.Modified);
    // Modified is cleared by hand so the next step shows whether ticking back sets it.
    w.Modified = false;
    item->setCheckState(0, Qt::Checked);
    // Ticking back to the loaded state does not count as a change.
    EXPECT_FALSE(w.Modified);
    item->setCheckState(0, Qt::Unchecked);
    // Saving with the tick removed deletes the card's only terminal link.
    Ui(w).btnApply->click();
    EXPECT_EQ(CountOf(QStringLiteral(R"(select count(*) from "CardTerminals" where "CardId" = 101)")), 0);
}

TEST_F(CardInfoTest, ACardReadShowsTheCardAndTheDroppedOneIsRolledBack)
{
    TfrPageCard &page = Page();
    TfmCardInfo &w = Show(QStringLiteral("00000000000A"));
    Ui(w).pc->setCurrentIndex(1);
    AddLimit(w, 7, 0, QStringLiteral("15"));
    // A card read while the window is open moves both the window and the page to card 102; the
    // unsaved limit of 101 is dropped, so Modified is false.
    DispatchCardRead(QStringLiteral("00000000000B"));
    Settle();
    EXPECT_EQ(w.dsCard.record().asInteger(QStringLiteral("CardId")), 102);
    EXPECT_FALSE(w.Modified);
    EXPECT_EQ(page.DataSet().record().asInteger(QStringLiteral("id")), 102);
    Ui(w).cbDescription->setEditText(QStringLiteral("Самосвал"));
    Ui(w).btnApply->click();
    // Save stores only 102's description, and 101 keeps its two fixture limits.
    EXPECT_EQ(Limits(101), 2);
    EXPECT_EQ(Value(QStringLiteral(R"(select "Description" from "Card" where "CardId" = 102)")).toString(),
              QStringLiteral("Самосвал"));
}

}  // namespace
