// A row of the settings window's tables that another row still needs: the
// delete is refused in the operator's words, and the row stays.

#include "settings/UfrTable.h"
#include "tests/gui/settings/settingsfixture.h"

#include <QApplication>
#include <QMessageBox>

namespace {

class SettingsDeleteRefusal : public SettingsTest {
protected:
    // Station 1 "Северная" with "Терминал 1" (key 2, its serial number
    // `serialNo`), whose tank and pump (ТРК 1, пистолет 1) `uses` card
    // transactions of card 1001 use.
    void TerminalWithAPumpInUse(const QString &serialNo, int uses)
    {
        AddStation(1, "Северная");
        Exec(QStringLiteral(R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr",
                               "Flags") values (2, 1, '%1', 'Терминал 1', '10000', 1, 3))")
                 .arg(serialNo));
        Exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (3, 1, 'ДТ'))");
        Exec(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight", "TotalVolume",
                "MinLevel") values (4, 1, 1, 2, 3, 3000, 9000, 0))");
        Exec(R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId") values (5, 2, 1, 1, 4))");
        Exec(R"(insert into "Card" ("CardId", "CardNo", "Owner") values (7, '1001', 'Иванов'))");
        for (int i = 0; i < uses; ++i)
            Exec(QStringLiteral(R"(insert into "CardTransaction" ("TransId", "Date", "OperId", "CardId", "CardNo",
                                   "PumpId") values (%1, '2024-05-03 09:0%2', 0, 7, '1001', 5))")
                     .arg(8 + i)
                     .arg(i));
    }
};

TEST_F(SettingsDeleteRefusal, AFuelATankUsesStaysAndTheMessageSaysWhy)
{
    AddStation(1, "Северная");
    Exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (2, 1, 'ДТ'))");
    Exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (3, 2, 'А-92'))");
    Exec(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel")
            values (5, 2, 1, 2, 3000, 9000, 0))");
    Start();
    QString refusal;
    RunSettings([&](TfmConfig &w) {
        Section(w, 2);
        db::DataSet *fuels = w.frFuel->DataSet();
        ASSERT_TRUE(fuels->locate(QStringLiteral("FuelId"), 2));
        dialogs_.answers.push_back(QMessageBox::Yes);
        w.frFuel->btnDel()->click();
        ASSERT_EQ(dialogs_.messages.size(), 2u);
        EXPECT_EQ(dialogs_.messages[0].text, "Удалить запись?");
        EXPECT_EQ(dialogs_.messages[1].kind, DialogService::Kind::Error);
        refusal = dialogs_.messages[1].text;
        const QStringList parts = refusal.split(QStringLiteral("\n\n"));
        ASSERT_GE(parts.size(), 2) << refusal.toStdString();
        EXPECT_EQ(parts[0], "Вид топлива «ДТ» нельзя удалить: на него ссылается резервуар 2 АЗС «Северная»");
        EXPECT_TRUE(parts[1].contains("FK_Tank_Fuel")) << parts[1].toStdString();
        EXPECT_EQ(fuels->rowCount(), 2);
        EXPECT_TRUE(w.frFuel->btnDel()->isEnabled());

        // The box as the operator sees it over the window.
        QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), refusal, QMessageBox::Ok, &w);
        box.show();
        QApplication::processEvents();
        Shot(box, "settings_delete_refused");
        box.close();

        // A fuel nothing uses goes; the refused one stays with OK.
        dialogs_.messages.clear();
        ASSERT_TRUE(fuels->locate(QStringLiteral("FuelId"), 3));
        dialogs_.answers.push_back(QMessageBox::Yes);
        w.frFuel->btnDel()->click();
        EXPECT_EQ(dialogs_.messageTexts(), QStringList{"Удалить запись?"});
        EXPECT_EQ(fuels->rowCount(), 1);
        Button(w, "btnOk")->click();
    });
    EXPECT_EQ(Value(R"(select list("FuelName") from "Fuel")").toString(), "ДТ");
}

// A terminal whose pump a transaction uses: its delete would take the pump
// along, so it is refused, and the message names the terminal the operator
// asked to delete, then its pump and what uses it. "Нет" deletes nothing.
TEST_F(SettingsDeleteRefusal, ATerminalHeldThroughItsPumpIsNamedFirst)
{
    TerminalWithAPumpInUse(QStringLiteral("1001"), 1);
    Start();
    RunSettings([&](TfmConfig &w) {
        Section(w, 4, "Северная");
        db::DataSet *terminals = w.frTerm->DataSet();
        ASSERT_TRUE(terminals->locate(QStringLiteral("TerminalId"), 2));
        dialogs_.answers.push_back(QMessageBox::No);
        w.frTerm->btnDel()->click();
        EXPECT_EQ(dialogs_.messageTexts(), QStringList{"Удалить запись?"});
        EXPECT_EQ(terminals->rowCount(), 1);

        dialogs_.messages.clear();
        dialogs_.answers.push_back(QMessageBox::Yes);
        w.frTerm->btnDel()->click();
        ASSERT_EQ(dialogs_.messages.size(), 2u);
        EXPECT_EQ(dialogs_.messages[1].kind, DialogService::Kind::Error);
        const QString refusal = dialogs_.messages[1].text;
        const QStringList parts = refusal.split(QStringLiteral("\n\n"));
        ASSERT_GE(parts.size(), 2) << refusal.toStdString();
        EXPECT_TRUE(parts[0].startsWith("Терминал «Терминал 1»")) << parts[0].toStdString();
        EXPECT_EQ(parts[0],
                  "Терминал «Терминал 1» АЗС «Северная» нельзя удалить: на его пистолет 1 ТРК 1 "
                  "ссылается транзакция по карте № 1001 от 03.05.2024");
        EXPECT_TRUE(parts[1].contains("FK_CardTransaction_Pump")) << parts[1].toStdString();
        EXPECT_EQ(terminals->rowCount(), 1);
        QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), refusal, QMessageBox::Ok, &w);
        box.show();
        QApplication::processEvents();
        Shot(box, "settings_delete_terminal_refused");
        box.close();
        Button(w, "btnOk")->click();
    });
    EXPECT_EQ(Value(R"(select count(*) from "Pump" where "TerminalId" = 2)").toInt(), 1);
}

// The row the operator asked to delete is the frame's current row, by the
// table and key its statements name, whatever the delete statement's
// condition names: by the key, by a column whose value is another
// terminal's key, or the terminal's pumps by their "TerminalId", which
// read as a statement would be the pump whose key is the terminal's.
TEST_F(SettingsDeleteRefusal, TheRowAskedForIsTheCurrentOneWhateverTheStatementNames)
{
    // The first terminal's serial number is the second's key.
    TerminalWithAPumpInUse(QStringLiteral("20"), 3);
    Exec(R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
            values (20, 1, '1002', 'Терминал 2', '10000', 2, 3))");
    const char *const statements[] = {
        R"(delete from "Terminal" where "TerminalId" = :OLD_TerminalId)",
        R"(delete from "Terminal" where "SerialNo" = :OLD_SerialNo)",
        R"(delete from "Pump" where "TerminalId" = :OLD_TerminalId)",
    };
    Start();
    RunSettings([&](TfmConfig &w) {
        Section(w, 4, "Северная");
        db::DataSet *terminals = w.frTerm->DataSet();
        for (const char *statement : statements) {
            SCOPED_TRACE(statement);
            terminals->setDeleteSql(QString::fromUtf8(statement));
            ASSERT_TRUE(terminals->locate(QStringLiteral("TerminalId"), 2));
            dialogs_.messages.clear();
            dialogs_.answers.push_back(QMessageBox::Yes);
            w.frTerm->btnDel()->click();
            ASSERT_EQ(dialogs_.messages.size(), 2u);
            EXPECT_EQ(dialogs_.messages[1].kind, DialogService::Kind::Error);
            EXPECT_EQ(dialogs_.messages[1].text.split(QStringLiteral("\n\n")).value(0),
                      "Терминал «Терминал 1» АЗС «Северная» нельзя удалить: на его пистолет 1 ТРК 1 ссылаются "
                      "транзакция по карте № 1001 от 03.05.2024 и ещё 2 записи");
            EXPECT_EQ(terminals->rowCount(), 2);
        }
        Button(w, "btnCancel")->click();
    });
    EXPECT_EQ(Value(R"(select count(*) from "Pump")").toInt(), 1);
    EXPECT_EQ(Value(R"(select count(*) from "Terminal")").toInt(), 2);
}

}  // namespace
