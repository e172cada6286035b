// A whole new site entered through the settings window and its dialogs:
// OK brings it into the database, devices.xml and the running devices;
// Cancel leaves every file and the database as they were.

#include "core/password.h"
#include "core/user.h"
#include "settings/UfmTblAzsEdit.h"
#include "settings/UfmTblFuelEdit.h"
#include "settings/UfmTblPortEdit.h"
#include "settings/UfmTblPumpEdit.h"
#include "settings/UfmTblTankEdit.h"
#include "settings/UfmTblTermEdit.h"
#include "settings/UfmTblUserEdit.h"
#include "settings/UfmTblGsmModemEdit.h"
#include "settings/UfrTable.h"
#include "platform/grid/dbeditors.h"
#include "settings/UfmTankCalibration.h"
#include "settings/guttereditor.h"
#include "terminal/kivar/kivarterminal.h"
#include "terminal/sulmar/sulmarterminal.h"
#include "terminal/channel.h"
#include "terminal/terminal.h"
#include "tests/gui/settings/settingsfixture.h"
#include "ui_UfmConfig.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

namespace {

using SiteSetup = SettingsTest;

// Typed as the new station's name, then used to pick the station's own sections and checked as the
// prefix of their header.
const QString kStation = QStringLiteral("Северная");

// Everything an operator enters for a new site, each dialog closed with its
// own Save; screenshots of the sections and dialogs on the way.
void EnterSite(SettingsTest &t, TfmConfig &w, bool shots)
{
    // Screenshots are taken only when shots is set. The Cancel test passes false and so writes
    // none.
    const auto shot = [&](QWidget &widget, const QString &name) {
        if (shots) SettingsTest::Shot(widget, name);
    };
    SettingsTest::Section(w, 1);
    shot(w, QStringLiteral("section_database"));

    SettingsTest::Section(w, 2);
    // Confirms that section 2 is the fuels section before its Add button is used.
    EXPECT_EQ(w.Form()->lContentHeader->text(), QStringLiteral("Топливо"));
    // The handler is queued before the click that opens its dialog, so it is in place when the
    // dialog appears. The same order holds for every Next below, including the nested ones.
    t.Next([&](QDialog &d) {
        auto &f = dynamic_cast<TfmTblFuelEdit &>(d);
        // An empty fuel dialog keeps Save disabled. It is expected to be enabled once number, name
        // and price are filled.
        EXPECT_FALSE(SettingsTest::Button(d, "btnOk")->isEnabled());
        SettingsTest::Type(f.edNo, QStringLiteral("95"));
        SettingsTest::Type(f.edName, QStringLiteral("АИ-95"));
        SettingsTest::Type(f.edPrice, QStringLiteral("51.20"));
        EXPECT_TRUE(SettingsTest::Button(d, "btnOk")->isEnabled());
        SettingsTest::Button(d, "btnOk")->click();
    });
    w.frFuel->btnAdd()->click();
    shot(w, QStringLiteral("section_fuels"));

    SettingsTest::Section(w, 3);
    t.Next([&](QDialog &d) {
        auto &a = dynamic_cast<TfmTblAzsEdit &>(d);
        SettingsTest::Type(a.edName, kStation);
        SettingsTest::Type(a.edOwner, QStringLiteral("Петров"));
        SettingsTest::Button(d, "btnOk")->click();
    });
    w.frAzs->btnAdd()->click();
    shot(w, QStringLiteral("section_stations"));

    // A terminal on port 3 with its line settings, and one through the modem.
    SettingsTest::Section(w, 4, kStation);
    // The station's sections show the station name followed by ".Терминалы".
    EXPECT_EQ(w.Form()->lContentHeader->text(), kStation + QStringLiteral(".Терминалы"));
    t.Next([&](QDialog &d) {
        auto &e = dynamic_cast<TfmTblTermEdit &>(d);
        SettingsTest::Type(e.edName, QStringLiteral("Колонка 1"));
        SettingsTest::Type(e.edSerialNo, QStringLiteral("S-1"));
        SettingsTest::Choose(e.cbVersion, QStringLiteral("sulmar"));
        SettingsTest::Choose(e.cbConn, QStringLiteral("COM3"));
        SettingsTest::Type(e.edNetAdr, QStringLiteral("1"));
        // These two ticked flags are expected to be stored later as Flags 1 | 4.
        SettingsTest::Tick(e.cbFlags, QStringLiteral("Устройство активно"), true);
        SettingsTest::Tick(e.cbFlags, QStringLiteral("Записывать справочник карт"), true);
        // Queued inside the terminal dialog, because the port dialog opens from that dialog's
        // btnConn.
        t.Next([&](QDialog &p) {
            auto &port = dynamic_cast<TfmTblPortEdit &>(p);
            // Box 0 takes the baud rate and box 2 the parity. devices.xml is later expected to
            // hold baudrate=19200 and parity=2.
            SettingsTest::Choose(port.Box(0), QStringLiteral("19200"));
            SettingsTest::Choose(port.Box(2), QStringLiteral("EVEN"));
            if (shots) SettingsTest::Shot(p, QStringLiteral("dialog_port"));
            SettingsTest::Button(p, "btnOk")->click();
        });
        e.btnConn->click();
        if (shots) SettingsTest::Shot(d, QStringLiteral("dialog_terminal"));
        SettingsTest::Button(d, "btnOk")->click();
    });
    w.frTerm->btnAdd()->click();
    t.Next([&](QDialog &d) {
        auto &e = dynamic_cast<TfmTblTermEdit &>(d);
        SettingsTest::Type(e.edName, QStringLiteral("Колонка GSM"));
        SettingsTest::Type(e.edSerialNo, QStringLiteral("S-2"));
        // This version is expected to produce a TKivarTerminal_v212 once the devices are rebuilt.
        SettingsTest::Choose(e.cbVersion, QStringLiteral("kivar-1.12"));
        SettingsTest::Choose(e.cbConn, QStringLiteral("модем"));
        SettingsTest::Type(e.edNetAdr, QStringLiteral("2"));
        SettingsTest::Tick(e.cbFlags, QStringLiteral("Устройство активно"), true);
        // Choosing the modem connection makes btnConn open the GSM modem dialog rather than the
        // port dialog.
        t.Next([&](QDialog &m) {
            auto &modem = dynamic_cast<TfmTblGsmModemEdit &>(m);
            SettingsTest::Type(modem.eTel(), QStringLiteral("+79001234567"));
            if (shots) SettingsTest::Shot(m, QStringLiteral("dialog_modem"));
            SettingsTest::Button(m, "btnOk")->click();
        });
        e.btnConn->click();
        SettingsTest::Button(d, "btnOk")->click();
    });
    w.frTerm->btnAdd()->click();
    shot(w, QStringLiteral("section_terminals"));

    SettingsTest::Section(w, 5, kStation);
    t.Next([&](QDialog &d) {
        auto &e = dynamic_cast<TfmTblTankEdit &>(d);
        // Save stays disabled through terminal, number, fuel, height and volume. It is enabled
        // only after the minimum level is filled.
        EXPECT_FALSE(SettingsTest::Button(d, "btnOk")->isEnabled());
        SettingsTest::Choose(e.cbTerminal, QStringLiteral("Колонка 1"));
        SettingsTest::Type(e.edNo, QStringLiteral("1"));
        SettingsTest::Choose(e.cbFuel, QStringLiteral("АИ-95"));
        SettingsTest::Type(e.edHeight, QStringLiteral("40"));
        SettingsTest::Type(e.edVolume, QStringLiteral("30000"));
        EXPECT_FALSE(SettingsTest::Button(d, "btnOk")->isEnabled());
        SettingsTest::Type(e.edMinLevel, QStringLiteral("5"));
        EXPECT_TRUE(SettingsTest::Button(d, "btnOk")->isEnabled());
        SettingsTest::Button(d, "btnOk")->click();
    });
    w.frTank->btnAdd()->click();
    t.Next([&](QDialog &d) {
        auto &c = dynamic_cast<TfmTankCalibration &>(d);
        // The calibration editor expects five lines. Level 0 and the tank height of 40 entered
        // above become the first and last levels, 10 apart.
        EXPECT_EQ(c.LineCount, 5);
        // The OK test expects "0=0;10=1000;20=5000;40=30000". The spaces inside numbers are
        // dropped, and the empty fourth line, level 30, stores no row.
        c.Editor()->setPlainText(QStringLiteral("0\n1 000\n5 000\n\n30 000"));
        SettingsTest::Button(d, "btnOk")->click();
    });
    w.btnGrad->click();
    shot(w, QStringLiteral("section_tanks"));

    SettingsTest::Section(w, 6, kStation);
    t.Next([&](QDialog &d) {
        auto &e = dynamic_cast<TfmTblPumpEdit &>(d);
        SettingsTest::Type(e.edPumpNo, QStringLiteral("1"));
        SettingsTest::Type(e.edNozzleNo, QStringLiteral("2"));
        // The terminal is needed before Save is allowed.
        EXPECT_FALSE(SettingsTest::Button(d, "btnOk")->isEnabled());
        SettingsTest::Choose(e.cbTerminal, QStringLiteral("Колонка 1"));
        EXPECT_TRUE(SettingsTest::Button(d, "btnOk")->isEnabled());
        // The tank shows as its number with the fuel name in brackets.
        SettingsTest::Choose(e.cbTank, QStringLiteral("1 [АИ-95]"));
        SettingsTest::Button(d, "btnOk")->click();
    });
    w.frPump->btnAdd()->click();
    shot(w, QStringLiteral("section_pumps"));

    SettingsTest::Section(w, 7);
    t.Next([&](QDialog &d) {
        auto &e = dynamic_cast<TfmTblUserEdit &>(d);
        SettingsTest::Type(e.edName, QStringLiteral("Оператор"));
        SettingsTest::Type(e.ePsw, QStringLiteral("секрет-1"));
        SettingsTest::Type(e.ePsw2, QStringLiteral("секрет-1"));
        // Positions 0 and 4 are ticked by their own texts, and the user row is expected to store
        // Permissions 1 | 16.
        SettingsTest::Tick(e.cbPermissions, e.cbPermissions->item(0)->text(), true);
        SettingsTest::Tick(e.cbPermissions, e.cbPermissions->item(4)->text(), true);
        SettingsTest::Button(d, "btnOk")->click();
    });
    w.frUser->btnAdd()->click();
    shot(w, QStringLiteral("section_users"));

    // The modem on port 5, the card reader switched off.
    SettingsTest::Section(w, 10);
    // The modem is switched on here. devices.xml is later expected to show enabled=-1 for it.
    w.Form()->cbModemEnabled->setChecked(true);
    SettingsTest::Choose(w.Form()->cbModemConn, QStringLiteral("COM5"));
    SettingsTest::Type(w.Form()->eCusd, QStringLiteral("*100#"));
    shot(w, QStringLiteral("section_modem"));
    SettingsTest::Section(w, 8);
    // With the reader off, the rebuilt devices hold no card reader.
    w.Form()->cbReaderEnabled->setChecked(false);
    shot(w, QStringLiteral("section_cardreader"));
    SettingsTest::Section(w, 11);
    shot(w, QStringLiteral("section_sync"));
}

TEST_F(SiteSetup, OkStoresTheSiteAndTheDevicesFollow)
{
    // Start runs the main window. Its devices must exist and hold no terminals before the new site
    // is entered.
    TfmMain &main = Start();
    ASSERT_TRUE(main.Devices.Exist());
    EXPECT_EQ(main.TerminalCount(), 0);
    RunSettings([&](TfmConfig &w) {
        EnterSite(*this, w, true);
        Button(w, "btnOk")->click();
    });
    // A dialog no handler answered, or any message box, would mean a step went wrong, so both
    // lists are printed when not empty.
    EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty()) << dialogs_.unhandledDialogs.join(",").toStdString();
    EXPECT_TRUE(dialogs_.messageTexts().isEmpty()) << dialogs_.messageTexts().join("\n").toStdString();

    // The database.
    EXPECT_EQ(Count("Azs"), 1);
    EXPECT_EQ(Count("Fuel"), 1);
    EXPECT_EQ(Count("Terminal"), 2);
    EXPECT_EQ(Count("Tank"), 1);
    EXPECT_EQ(Count("Pump"), 1);
    // Bits 1 and 4 come from the two flags ticked in the terminal dialog.
    EXPECT_EQ(Value(R"(select "Flags" from "Terminal" where "Name" = 'Колонка 1')").toInt(), 1 | 4);
    EXPECT_EQ(Value(R"(select "Pid" from "Terminal" where "Name" = 'Колонка GSM')").toString(), "20212");
    EXPECT_EQ(
        Value(
            R"(select list(cast("Level" as integer) || '=' || cast("Volume" as integer), ';') from "TankCalibration")")
            .toString(),
        "0=0;10=1000;20=5000;40=30000");
    // A difference of zero means the pump's terminal is the same one its tank was given.
    EXPECT_EQ(Value(R"(select t."TerminalId" - p."TerminalId" from "Tank" t, "Pump" p where p."TankId" = t."TankId")")
                  .toInt(),
              0);
    const QString hash = Value(R"(select "Psw" from "User" where "Name" = 'Оператор')").toString();
    // The password must be stored as a hash, not as the typed text, and that hash must verify the
    // typed text.
    EXPECT_TRUE(IsPasswordHash(hash)) << hash.toStdString();
    EXPECT_TRUE(VerifyPassword(hash, QStringLiteral("секрет-1")));
    EXPECT_EQ(Value(R"(select "Permissions" from "User")").toInt(), 1 | 16);
    EXPECT_EQ(Value(R"(select "Active" from "User")").toInt(), 1);

    // devices.xml as another reader sees it.
    const int term1 = Value(R"(select "TerminalId" from "Terminal" where "Name" = 'Колонка 1')").toInt();
    const int term2 = Value(R"(select "TerminalId" from "Terminal" where "Name" = 'Колонка GSM')").toInt();
    // devices.xml is read by a separate element-tree reader, one line per element with its path
    // and sorted attributes.
    const QStringList xml = DevicesByElementTree();
    EXPECT_TRUE(xml.contains(QStringLiteral("/devices/terminals/items/item conn=COM3 id=%1").arg(term1)))
        << xml.join("\n").toStdString();
    EXPECT_TRUE(xml.contains(
        QStringLiteral("/devices/terminals/items/item/com baudrate=19200 bits=8 dtr=0 parity=2 rts=0 stopbits=0")));
    EXPECT_TRUE(xml.contains(QStringLiteral("/devices/terminals/items/item conn=modem id=%1").arg(term2)));
    EXPECT_TRUE(xml.contains(QStringLiteral("/devices/terminals/items/item/modem tel=+79001234567")));
    // The modem's port and USSD code as set in section 10.
    EXPECT_TRUE(xml.contains(QStringLiteral("/devices/modem conn=COM5 cusd=*100# enabled=-1")));
    EXPECT_TRUE(xml.contains(QStringLiteral("/devices/cardreader Adr=255 conn=COM2 enabled=0 type=0")));

    // The devices were made again from it.
    EXPECT_FALSE(main.DevicesRecreatePending());
    ASSERT_EQ(main.TerminalCount(), 2);
    QMap<int, TTerminal *> byId;
    // Terminals are matched by their database ids, because their order in the main window is not
    // assumed.
    for (int i = 0; i < main.TerminalCount(); ++i) byId[main.Terminal(i)->TerminalId] = main.Terminal(i);
    ASSERT_TRUE(byId.contains(term1) && byId.contains(term2));
    EXPECT_NE(dynamic_cast<TSulmarTerminal *>(byId[term1]), nullptr);
    EXPECT_NE(dynamic_cast<TKivarTerminal_v212 *>(byId[term2]), nullptr);
    // The test expects two channels for this site.
    EXPECT_EQ(main.Devices.Channels.size(), 2u);
    EXPECT_EQ(main.Devices.CardReader, nullptr);

    // The new user logs in with the password typed in the dialog.
    WaitNoSyncWindow();
    // Destroying the window and clearing the user makes the next Start go through the login
    // dialog, which the handler below answers.
    window_.reset();
    CurrentUser.reset();
    Next([](QDialog &d) {
        d.findChild<QComboBox *>(QStringLiteral("UserNameEdit"))->setCurrentText(QStringLiteral("Оператор"));
        d.findChild<QLineEdit *>(QStringLiteral("PasswordEdit"))->setText(QStringLiteral("секрет-1"));
        d.findChild<QPushButton *>(QStringLiteral("OkBtn"))->click();
    });
    Start();
    // The login succeeds only if the stored hash accepts the password typed in the user dialog.
    ASSERT_NE(CurrentUser, nullptr);
    EXPECT_EQ(CurrentUser->Name, QStringLiteral("Оператор"));
}

TEST_F(SiteSetup, CancelLeavesFilesAndDatabaseAsTheyWere)
{
    Start();
    // Every data file is captured byte for byte before any editing.
    const QMap<QString, QByteArray> before = DataFiles();
    RunSettings([&](TfmConfig &w) {
        EnterSite(*this, w, false);
        // The answer for the confirmation that Cancel asks. An empty queue afterwards shows the
        // confirmation was asked.
        dialogs_.answers.push_back(QMessageBox::Yes);
        Button(w, "btnCancel")->click();
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());
    EXPECT_TRUE(dialogs_.answers.empty());
    // Nothing entered in the dialogs may have reached the files, the tables or the running
    // devices.
    EXPECT_EQ(DataFiles(), before);
    for (const char *table : {"Azs", "Fuel", "Terminal", "Tank", "TankCalibration", "Pump", "User"})
        EXPECT_EQ(Count(table), 0) << table;
    EXPECT_EQ(window_->TerminalCount(), 0);
}

}  // namespace
