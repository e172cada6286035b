#include "core/user.h"
#include "pages/UfmTblIncomeEdit.h"
#include "pages/UfrPageIncome.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/dbeditors.h"
#include "tests/gui/journals/journalsfixture.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

namespace {

using IncomePage = JournalPageTest<TfrPageIncome>;

const char *kTodayWhere = R"( from "FuelIncome" where "Date" >= $today and "Date" < $tomorrow)";

// Today's receipts, the one at the day's first instant included, with the
// database's sum; a fractional volume shows its decimals.
TEST_F(IncomePage, ListsTheDaysReceiptsWithDecimals)
{
    EXPECT_EQ(page->DataSet().rowCount(),
              int(TodaySql(QStringLiteral("select count(*)") + QString::fromLatin1(kTodayWhere))));
    EXPECT_EQ(page->DataSet().rowCount(), 3);
    EXPECT_NEAR(M().footerValue(Col("Volume")).toDouble(),
                TodaySql(QStringLiteral(R"(select sum("Volume"))") + QString::fromLatin1(kTodayWhere)), 1e-6);
    // Sorted by date: the receipt at 00:00:00 comes first.
    EXPECT_EQ(page->DataSet().row(0).asDateTime(QStringLiteral("Date")), Today(0, 0));
    const QString shown = M().data(M().index(0, Col("Volume"))).toString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("900,25")) || shown.endsWith(QStringLiteral("900.25")))
        << shown.toStdString();
    EXPECT_TRUE(M().footerText(Col("Volume")).contains(QStringLiteral("003,25")) ||
                M().footerText(Col("Volume")).contains(QStringLiteral("003.25")))
        << M().footerText(Col("Volume")).toStdString();
    // The station and fuel are the database's, derived from the tank.
    EXPECT_EQ(M().data(M().index(0, Col("Fuel"))).toString(), QStringLiteral("А-92"));
    Shot(*page, QStringLiteral("page_income"));
}

// Without the fuel journals right nothing is added, edited or deleted; a
// receipt made from a card transaction is never deleted here.
TEST_F(IncomePage, RightsMatrix)
{
    const struct {
        const char *name;
        int rights;
        bool cardRow;
        bool add, edit, del;
    } cases[] = {
        {"all, by hand", 0x3F, false, true, true, true},
        {"all, from a card", 0x3F, true, true, true, false},
        {"dictionaries only", 1 << rightDictionaries, false, false, false, false},
        {"fuel journals only", 1 << rightFuelJournals, false, false, false, false},
    };
    for (const auto &c : cases) {
        CurrentUser = std::make_unique<TUser>(QStringLiteral("Оператор"), c.rights);
        page->Reload(true);
        page->DataSet().setCurrentRow(RowOf(c.cardRow ? cardIncomeTrans : 0));
        EXPECT_EQ(page->acAdd()->isEnabled(), c.add) << c.name;
        EXPECT_EQ(page->acEdit()->isEnabled(), c.edit) << c.name;
        EXPECT_EQ(page->acDel()->isEnabled(), c.del) << c.name;
    }
}

// A card-made receipt keeps its date, station, tank and volume even for
// a user who may change transactions; the rest stays editable. A receipt
// entered by hand shows its fractional volume in the dialog.
TEST_F(IncomePage, DialogLocksCardRowsAndShowsDecimals)
{
    CurrentUser = std::make_unique<TUser>(QStringLiteral("Администратор"), 0x3F);
    for (const bool cardRow : {true, false}) {
        page->DataSet().setCurrentRow(RowOf(cardRow ? cardIncomeTrans : 0));
        TfmTblIncomeEdit dialog(page->DataSet(), nullptr);
        dialogs_.handlers.push_back([&](QDialog &d) {
            for (QWidget *w : {static_cast<QWidget *>(dialog.eOperDate), static_cast<QWidget *>(dialog.edAzs),
                               static_cast<QWidget *>(dialog.edTank), static_cast<QWidget *>(dialog.eVolume)})
                EXPECT_EQ(w->isEnabled(), !cardRow) << w->objectName().toStdString();
            for (QWidget *w : {static_cast<QWidget *>(dialog.cbOrg), static_cast<QWidget *>(dialog.eDoc),
                               static_cast<QWidget *>(dialog.eDocDate), static_cast<QWidget *>(dialog.cbSupplier)})
                EXPECT_TRUE(w->isEnabled());
            if (!cardRow) {
                EXPECT_TRUE(dialog.eVolume->text().endsWith(QStringLiteral("900,25")) ||
                            dialog.eVolume->text().endsWith(QStringLiteral("900.25")))
                    << dialog.eVolume->text().toStdString();
                EXPECT_EQ(dialog.edFuel->text(), QStringLiteral("А-92"));
                EXPECT_EQ(dialog.edTank->currentText().section(u' ', 0, 0), QStringLiteral("1"));
                Shot(d, QStringLiteral("dialog_income"));
            } else {
                Shot(d, QStringLiteral("dialog_income_card_row"));
            }
            d.reject();
        });
        EXPECT_FALSE(dialog.EditRecord());
    }
}

// A new receipt needs its note number and supplier; saved, it reads back
// with the station and fuel the database derived from its tank.
TEST_F(IncomePage, NewReceiptTakesStationAndFuelFromItsTank)
{
    TfmTblIncomeEdit dialog(page->DataSet(), nullptr);
    QPushButton *ok = dialog.findChild<QPushButton *>(QStringLiteral("btnOk"));
    dialogs_.handlers.push_back([&](QDialog &) {
        dialog.edAzs->setCurrentIndex(dialog.edAzs->findText(QStringLiteral("АЗС Северная")));
        emit dialog.edAzs->activated(dialog.edAzs->currentIndex());
        ASSERT_EQ(dialog.edTank->count(), 2);
        dialog.edTank->setCurrentIndex(1);
        emit dialog.edTank->activated(1);
        EXPECT_EQ(dialog.edFuel->text(), QStringLiteral("А-95"));
        dialog.cbOrg->setCurrentIndex(dialog.cbOrg->findText(QStringLiteral("ЧП Василек")));
        emit dialog.cbOrg->activated(dialog.cbOrg->currentIndex());
        Type(dialog.eVolume, QStringLiteral("250,75"));
        EXPECT_FALSE(ok->isEnabled());  // note number and supplier missing
        Type(dialog.eDoc, QStringLiteral("ТТН-77"));
        Type(dialog.cbSupplier->lineEdit(), QStringLiteral("Нафтосбыт"));
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
    });
    EXPECT_TRUE(dialog.InsertRecord());
    EXPECT_DOUBLE_EQ(
        Value(QStringLiteral(
                  R"(select "Volume" from "FuelIncome" where "Doc" = 'ТТН-77' and "AzsId" = 1 and "FuelId" = 22)"))
            .toDouble(),
        250.75);
}

// With one station and one tank left, a new receipt starts on them and
// shows the tank's fuel.
TEST_F(IncomePage, NewReceiptWithASingleStationAndTankChoosesThem)
{
    for (
        const char *sql : {
            R"(delete from "FuelSale" where "TankId" <> 31)",
            R"(delete from "FuelIncome" where "TankId" <> 31)",
            R"(delete from "TankState" where "TankId" <> 31)",
            R"(delete from "CardTransaction" where "AzsId" = 2 or "TerminalId" = 12 or "TankId" <> 31 or "PumpId" <> 41)",
            R"(delete from "Pump" where "PumpId" <> 41)",
            R"(delete from "Tank" where "TankId" <> 31)",
            R"(delete from "Terminal" where "TerminalId" <> 11)",
            R"(delete from "Azs" where "AzsId" <> 1)",
        })
        Exec(QString::fromUtf8(sql));
    TfmTblIncomeEdit dialog(page->DataSet(), nullptr);
    dialogs_.handlers.push_back([&](QDialog &d) {
        EXPECT_EQ(dialog.edAzs->currentText(), QStringLiteral("АЗС Северная"));
        EXPECT_EQ(dialog.edTank->count(), 1);
        EXPECT_EQ(dialog.edTank->currentIndex(), 0);
        EXPECT_EQ(page->DataSet().value(QStringLiteral("TankId")).toInt(), 31);
        EXPECT_EQ(dialog.edFuel->text(), QStringLiteral("А-92"));
        EXPECT_EQ(page->DataSet().value(QStringLiteral("DocDate")).toDate(), QDate::currentDate());
        Shot(d, QStringLiteral("dialog_income_new"));
        d.reject();
    });
    EXPECT_FALSE(dialog.InsertRecord());
}

}  // namespace
