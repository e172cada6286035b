#include "core/user.h"
#include "pages/UfmTblSaleEdit.h"
#include "pages/UfrPageSale.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/dbeditors.h"
#include "tests/gui/journals/journalsfixture.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

namespace {

class SalePage : public JournalPageTest<TfrPageSale> {
protected:
    void GoToRowOf(int cardTransId)
    {
        const int r = RowOf(cardTransId);
        ASSERT_GE(r, 0) << "no row of card transaction " << cardTransId;
        page->DataSet().setCurrentRow(r);
    }
};

const char *kTodayWhere = R"( from "FuelSale" where "Date" >= $today and "Date" < $tomorrow)";

// Today's issues, from the first instant to the last minute, with the
// database's sums of volume and money.
TEST_F(SalePage, ListsTheDaysIssuesWithTheirSums)
{
    EXPECT_EQ(page->DataSet().rowCount(),
              int(TodaySql(QStringLiteral("select count(*)") + QString::fromLatin1(kTodayWhere))));
    EXPECT_EQ(page->DataSet().rowCount(), 3);
    EXPECT_NEAR(M().footerValue(Col("Volume")).toDouble(),
                TodaySql(QStringLiteral(R"(select sum("Volume"))") + QString::fromLatin1(kTodayWhere)), 1e-6);
    EXPECT_NEAR(M().footerValue(Col("Money")).toDouble(),
                TodaySql(QStringLiteral(R"(select sum("Money"))") + QString::fromLatin1(kTodayWhere)), 1e-6);
    // The vehicle's number, the station's and fuel's names come with the row.
    EXPECT_EQ(M().data(M().index(0, Col("Auto"))).toString(), QStringLiteral("АА1234ВВ"));
    Shot(*page, QStringLiteral("page_sale"));
}

struct RightsCase {
    const char *name;
    int rights;
    int row;  // 0: entered by hand, 1: made from a card, -1: an empty page
    bool add, edit, del, ttn, payment, nakl;
};

// Add and edit need the dictionaries and fuel journal rights, delete also
// a row entered by hand; the consignment note and invoice only read the
// row; of an empty page only the delivery note, a form of its own.
TEST_F(SalePage, RightsMatrix)
{
    const RightsCase cases[] = {
        {"all, by hand", 0x3F, 0, true, true, true, true, true, true},
        {"all, from a card", 0x3F, 1, true, true, false, true, true, true},
        {"dictionaries only", 1 << rightDictionaries, 0, false, false, false, true, true, true},
        {"fuel journals only", 1 << rightFuelJournals, 0, false, false, false, false, false, true},
        {"both, by hand", (1 << rightDictionaries) | (1 << rightFuelJournals), 0, true, true, true, true, true, true},
        {"all, empty page", 0x3F, -1, true, false, false, false, false, true},
    };
    for (const RightsCase &c : cases) {
        CurrentUser = std::make_unique<TUser>(QStringLiteral("Оператор"), c.rights);
        if (c.row < 0) Exec(QStringLiteral(R"(delete from "FuelSale")"));
        page->Reload(true);
        if (c.row >= 0)
            GoToRowOf(c.row ? cardSaleTrans : 0);
        else
            ASSERT_EQ(page->DataSet().rowCount(), 0);
        EXPECT_EQ(page->acAdd()->isEnabled(), c.add) << c.name;
        EXPECT_EQ(page->acEdit()->isEnabled(), c.edit) << c.name;
        EXPECT_EQ(page->acDel()->isEnabled(), c.del) << c.name;
        EXPECT_EQ(page->acTTN->isEnabled(), c.ttn) << c.name;
        EXPECT_EQ(page->acPayment->isEnabled(), c.payment) << c.name;
        EXPECT_EQ(page->acNakl->isEnabled(), c.nakl) << c.name;
    }
}

// A handler run while its action would be off (a stale state, a shortcut)
// refuses on its own: "Нет прав", nothing asked, nothing changed.
TEST_F(SalePage, HandlersRefuseWhatTheActionsWouldNot)
{
    using Action = QAction *(TfrPageCustom::*)() const;
    struct Case {
        const char *name;
        int rights;  // -1: nobody logged in
        int row;     // 1: the row made from a card transaction
        Action action;
    };
    const int dictionaries = 1 << rightDictionaries;
    const Case cases[] = {
        {"add without right 1", dictionaries, 0, &TfrPageCustom::acAdd},
        {"edit without right 1", dictionaries, 0, &TfrPageCustom::acEdit},
        {"delete without right 1", dictionaries, 0, &TfrPageCustom::acDel},
        {"delete a row from a card", 0x3F, 1, &TfrPageCustom::acDel},
        {"add without a user", -1, 0, &TfrPageCustom::acAdd},
        {"delete without a user", -1, 0, &TfrPageCustom::acDel},
    };
    const QString rows = QStringLiteral(R"(select count(*) || ':' || coalesce(sum("Volume"), 0) from "FuelSale")");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rights < 0)
            CurrentUser.reset();
        else
            CurrentUser = std::make_unique<TUser>(QStringLiteral("Оператор"), c.rights);
        page->Reload(true);
        GoToRowOf(c.row ? cardSaleTrans : 0);
        const QString before = Value(rows).toString();
        dialogs_.messages.clear();
        QAction *action = ((*page).*(c.action))();
        EXPECT_FALSE(action->isEnabled());
        action->setEnabled(true);
        action->trigger();
        EXPECT_EQ(dialogs_.messageTexts(), QStringList{QStringLiteral("Нет прав")});
        EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());
        EXPECT_EQ(Value(rows).toString(), before);
    }
    // The row's documents without right 0, or without a user: refused
    // before any document is made.
    int documents = 0;
    const auto previous = Links.OpenSaleDocument;
    Links.OpenSaleDocument = [&](TSaleDocument, db::DataSet &, QWidget *) { ++documents; };
    for (const bool loggedIn : {true, false}) {
        if (loggedIn)
            CurrentUser = std::make_unique<TUser>(QStringLiteral("Оператор"), 1 << rightFuelJournals);
        else
            CurrentUser.reset();
        page->Reload(true);
        GoToRowOf(0);
        for (QAction *action : {page->acTTN, page->acPayment}) {
            SCOPED_TRACE(action->objectName().toStdString());
            dialogs_.messages.clear();
            EXPECT_FALSE(action->isEnabled());
            action->setEnabled(true);
            action->trigger();
            EXPECT_EQ(dialogs_.messageTexts(), QStringList{QStringLiteral("Нет прав")});
        }
    }
    EXPECT_EQ(documents, 0);
    Links.OpenSaleDocument = previous;
}

// A row made from a card transaction keeps its date, station, tank and
// volume unless the user may change transactions.
TEST_F(SalePage, CardMadeRowLockedWithoutRightFive)
{
    for (const bool mayChange : {false, true}) {
        CurrentUser = std::make_unique<TUser>(QStringLiteral("Оператор"), mayChange ? 0x3F : 0x1F);
        GoToRowOf(cardSaleTrans);
        TfmTblSaleEdit dialog(page->DataSet(), nullptr);
        dialogs_.handlers.push_back([&](QDialog &d) {
            for (QWidget *w : {static_cast<QWidget *>(dialog.eOperDate), static_cast<QWidget *>(dialog.edAzs),
                               static_cast<QWidget *>(dialog.edTank), static_cast<QWidget *>(dialog.eVolume)})
                EXPECT_EQ(w->isEnabled(), mayChange) << w->objectName().toStdString();
            for (QWidget *w : {static_cast<QWidget *>(dialog.cbOrg), static_cast<QWidget *>(dialog.cbClient),
                               static_cast<QWidget *>(dialog.cbAuto), static_cast<QWidget *>(dialog.ePrice),
                               static_cast<QWidget *>(dialog.eDoc)})
                EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
            EXPECT_EQ(dialog.edFuel->text(), QStringLiteral("А-95"));
            EXPECT_EQ(dialog.cbClient->currentText(), QStringLiteral("Петров"));
            if (!mayChange) Shot(d, QStringLiteral("dialog_sale_card_row"));
            d.reject();
        });
        EXPECT_FALSE(dialog.EditRecord());
    }
}

// Choosing a station loads its tanks; the tank brings its fuel; a volume of
// 0 or less is refused and nothing is stored; a positive one is stored
// with the database's amount.
TEST_F(SalePage, NewIssueRefusesNoVolume)
{
    const int before = Value(QStringLiteral(R"(select count(*) from "FuelSale")")).toInt();
    TfmTblSaleEdit dialog(page->DataSet(), nullptr);
    QPushButton *ok = dialog.findChild<QPushButton *>(QStringLiteral("btnOk"));
    dialogs_.handlers.push_back([&](QDialog &) {
        EXPECT_EQ(dialog.edTank->count(), 0);  // no station chosen yet
        dialog.edAzs->setCurrentIndex(dialog.edAzs->findText(QStringLiteral("АЗС Южная")));
        emit dialog.edAzs->activated(dialog.edAzs->currentIndex());
        ASSERT_EQ(dialog.edTank->count(), 1);
        dialog.edTank->setCurrentIndex(0);
        emit dialog.edTank->activated(0);
        // Another station: the tank chosen for the first one is dropped.
        dialog.edAzs->setCurrentIndex(dialog.edAzs->findText(QStringLiteral("АЗС Северная")));
        emit dialog.edAzs->activated(dialog.edAzs->currentIndex());
        EXPECT_TRUE(page->DataSet().value(QStringLiteral("TankId")).isNull());
        EXPECT_EQ(dialog.edFuel->text(), QString());
        dialog.edAzs->setCurrentIndex(dialog.edAzs->findText(QStringLiteral("АЗС Южная")));
        emit dialog.edAzs->activated(dialog.edAzs->currentIndex());
        dialog.edTank->setCurrentIndex(0);
        emit dialog.edTank->activated(0);
        EXPECT_EQ(dialog.edFuel->text(), QStringLiteral("ДТ"));
        dialog.cbOrg->setCurrentIndex(dialog.cbOrg->findText(QStringLiteral("ООО Ромашка")));
        emit dialog.cbOrg->activated(dialog.cbOrg->currentIndex());
        Type(dialog.cbClient->lineEdit(), QStringLiteral("Ковальчук"));
        Type(dialog.ePrice, QStringLiteral("30"));
        Type(dialog.eVolume, QStringLiteral("0"));
        Shot(dialog, QStringLiteral("dialog_sale_new"));
    });
    for (const char *volume : {"0", "-5"}) {
        dialogs_.handlers.push_back([&, volume](QDialog &) {
            Type(dialog.eVolume, QString::fromLatin1(volume));
            ASSERT_TRUE(ok->isEnabled());
            ok->click();
            ASSERT_FALSE(dialogs_.messages.empty());
            EXPECT_EQ(dialogs_.messages.back().text, QStringLiteral("Объем должен быть больше нуля"));
        });
    }
    dialogs_.handlers.push_back([&](QDialog &) {
        Type(dialog.eVolume, QStringLiteral("40,5"));
        ok->click();
    });
    EXPECT_TRUE(dialog.InsertRecord());
    EXPECT_EQ(Value(QStringLiteral(R"(select count(*) from "FuelSale")")).toInt(), before + 1);
    EXPECT_DOUBLE_EQ(
        Value(
            QStringLiteral(
                R"(select "Money" from "FuelSale" where "Client" = 'Ковальчук' and "Volume" = 40.5 and "FuelId" = 23)"))
            .toDouble(),
        1215.0);
}

}  // namespace
