// The tank calibration editor over the settings window's transaction.

#include "settings/UfrTable.h"
#include "settings/UfmTankCalibration.h"
#include "settings/guttereditor.h"
#include "tests/gui/settings/settingsfixture.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTextBlock>

namespace {

using TankCalibration = SettingsTest;

// Rows above the tank's height are loaded and kept; a faulty line is marked
// and named, and nothing is written until the table is sound; the table is
// permanent only with the settings window's OK.
TEST_F(TankCalibration, LoadsEverythingAndRefusesFaultyLines)
{
    // The Russian locale makes numbers group their digits with spaces, as in "8 000" below.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    AddStation(1, "Северная");
    Exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (2, 1, 'ДТ'))");
    Exec(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel")
            values (5, 2, 1, 2, 30, 9000, 0))");
    // Level 50 lies above the tank's height of 30 and must still be loaded and kept.
    for (const auto &[level, volume] : {std::pair{0, -5}, {10, 1200}, {15, 1300}, {30, 4000}, {50, 8000}})
        Exec(R"(insert into "TankCalibration" ("TankId", "Level", "Volume") values (5, :l, :v))",
             {{"l", level}, {"v", volume}});
    Start();
    // First pass cancels the settings window, so the old rows must survive; the second pass
    // confirms with OK, so the new table must be stored.
    for (const bool ok : {false, true}) {
        RunSettings([&](TfmConfig &w) {
            Section(w, 5, "Северная");
            Next([&](QDialog &d) {
                auto &c = dynamic_cast<TfmTankCalibration &>(d);
                EXPECT_EQ(c.windowTitle(), "Р#2: Градуировочная таблица");
                EXPECT_EQ(c.LineCount, 6);
                const QStringList lines = c.Editor()->toPlainText().split('\n');
                ASSERT_EQ(lines.size(), 6);
                EXPECT_EQ(lines[0].trimmed(), "-5");
                // The last line holds whitespace around the grouped digits, seven characters in
                // all, which reduce to 8000.
                EXPECT_EQ(lines[5].size(), 7);
                EXPECT_EQ(QString(lines[5]).remove(QRegularExpression("\\s")), "8000");
                // -1 is no volume, not even on the first line.
                c.Editor()->setPlainText("-1\n1 200\n2 500\n4 000\n\n8 000");
                Button(d, "btnOk")->click();
                EXPECT_TRUE(d.isVisible());
                EXPECT_EQ(c.Editor()->errorLine(), 0);
                EXPECT_EQ(dialogs_.messageTexts().value(0), "#0: Ошибка ввода");
                Shot(d, "calibration_minus_one");
                {
                    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                                    dialogs_.messageTexts().value(0), QMessageBox::Ok, &d);
                    box.show();
                    QApplication::processEvents();
                    Shot(box, "calibration_minus_one_message");
                }
                // Cleared so that value(0) below is the next error, not this one.
                dialogs_.messages.clear();
                c.Editor()->setPlainText("-5\n1 200\n1 200\n4 000\n\n8 000");
                Button(d, "btnOk")->click();
                EXPECT_TRUE(d.isVisible());
                EXPECT_EQ(c.Editor()->errorLine(), 2);
                EXPECT_EQ(c.Editor()->textCursor().blockNumber(), 2);
                EXPECT_EQ(dialogs_.messageTexts().value(0), "#20: Значение должно быть больше предыдущего");
                Shot(d, "calibration_error_line");
                // Editing takes the mark away; a sound table saves.
                c.Editor()->setPlainText("-5\n1 200\n2 500\n4 000\n\n8 000");
                EXPECT_EQ(c.Editor()->errorLine(), -1);
                Button(d, "btnOk")->click();
                EXPECT_FALSE(d.isVisible());
            });
            // This opens the calibration dialog that the Next handler queued above acts on.
            w.btnGrad->click();
            Button(w, ok ? "btnOk" : "btnCancel")->click();
        });
        // Cleared so the second pass starts with no messages left from the first.
        dialogs_.messages.clear();
        EXPECT_EQ(
            Value(
                R"(select list(cast("Level" as integer) || '=' || cast("Volume" as integer), ';') from "TankCalibration")")
                .toString(),
            ok ? "0=-5;10=1200;20=2500;30=4000;50=8000" : "0=-5;10=1200;15=1300;30=4000;50=8000");
    }
}

// After a negative line 0 a later 0 rises above it, yet stores no row, as a
// blank line stores none: only line 0 is stored whatever it holds.
TEST_F(TankCalibration, ALaterZeroStoresNoRow)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    AddStation(1, "Северная");
    Exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (2, 1, 'ДТ'))");
    Exec(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel")
            values (5, 2, 1, 2, 30, 9000, 0))");
    Start();
    RunSettings([&](TfmConfig &w) {
        Section(w, 5, "Северная");
        Next([&](QDialog &d) {
            auto &c = dynamic_cast<TfmTankCalibration &>(d);
            c.Editor()->setPlainText("-5\n0\n \n7");
            Button(d, "btnOk")->click();
            EXPECT_FALSE(d.isVisible());
            // No message is allowed, so neither the rising 0 nor the blank line is taken for an
            // error.
            EXPECT_TRUE(dialogs_.messageTexts().isEmpty()) << dialogs_.messageTexts().join('|').toStdString();
        });
        w.btnGrad->click();
        Button(w, "btnOk")->click();
    });
    EXPECT_EQ(
        Value(
            R"(select list(cast("Level" as integer) || '=' || cast("Volume" as integer), ';') from "TankCalibration")")
            .toString(),
        "0=-5;30=7");
}

// No tank row: the button says so.
TEST_F(TankCalibration, NoTankSelected)
{
    AddStation(1, "Северная");
    Start();
    RunSettings([&](TfmConfig &w) {
        // The station has no tank rows, so the calibration button has nothing to open.
        Section(w, 5, "Северная");
        w.btnGrad->click();
        EXPECT_EQ(dialogs_.messageTexts().value(0), "Резервуар не выбран.");
        Button(w, "btnCancel")->click();
    });
}

}  // namespace
