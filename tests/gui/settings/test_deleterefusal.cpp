// A row of the settings window's tables that another row still needs: the
// delete is refused in the operator's words, and the row stays.

#include "settings/UfrTable.h"
#include "tests/gui/settings/settingsfixture.h"

#include <QApplication>
#include <QMessageBox>

namespace {

using SettingsDeleteRefusal = SettingsTest;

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
        EXPECT_EQ(parts[0], "Вид топлива «ДТ» нельзя удалить: его использует резервуар 2 АЗС «Северная»");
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

}  // namespace
