// The settings window's own settings and its OK: checked before anything is
// stored, and stored all together.

#include "settings/UfmTblAzsEdit.h"
#include "settings/UfmTblPortEdit.h"
#include "settings/UfrTable.h"
#include "platform/grid/dbeditors.h"
#include "tests/gui/settings/settingsfixture.h"
#include "ui_UfmConfig.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

using SettingsWindow = SettingsTest;

void AddStationInWindow(SettingsTest &t, TfmConfig &w, const QString &name)
{
    // Helper shared by two tests: it adds one station through the window's own edit dialog, so the
    // new row sits only in the window's open transaction until OK stores it.
    SettingsTest::Section(w, 3);
    // The dialog handler must be queued before the add button is clicked, because that click is
    // what opens the dialog and the handler has to be waiting for it.
    t.Next([name](QDialog &d) {
        SettingsTest::Type(dynamic_cast<TfmTblAzsEdit &>(d).edName, name);
        SettingsTest::Button(d, "btnOk")->click();
    });
    w.frAzs->btnAdd()->click();
}

// An OK that cannot store everything stores nothing: the window stays open
// with the error shown, the database and the files as they were.
TEST_F(SettingsWindow, FailedOkStoresNothing)
{
    // Each case breaks one condition OK depends on (spoil) and later restores it (mend), so the
    // same window can be tried first failing, then succeeding.
    struct Case {
        const char *name;
        std::function<void(SettingsTest &, TfmConfig &)> spoil, mend;
    };
    const QString devices = data_ + "devices.xml";
    const Case cases[] = {
        {"empty period",
         [](SettingsTest &, TfmConfig &w) {
             w.Form()->cbSyncEnabled->setChecked(true);
             w.Form()->sePeriod->findChild<QLineEdit *>()->setText(QString());
         },
         [](SettingsTest &, TfmConfig &w) { w.Form()->sePeriod->setValue(5); }},
        {"devices.xml cannot be written",
         [devices](SettingsTest &, TfmConfig &) {
             // Moving the file aside and putting a directory under its name makes writing
             // devices.xml fail, while the window has already read the file.
             QFile::rename(devices, devices + ".away");
             QDir().mkdir(devices);
         },
         [devices](SettingsTest &, TfmConfig &) {
             // The order is the reverse of spoil: the directory has to go before the file can be
             // renamed back to its name.
             QDir().rmdir(devices);
             QFile::rename(devices + ".away", devices);
         }},
    };
    Start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.messages.clear();
        // Snapshot of every data file, taken before the window opens, so both the failed and the
        // successful OK can be measured against it.
        const QMap<QString, QByteArray> before = DataFiles();
        RunSettings([&](TfmConfig &w) {
            // A station and a modem change give OK work in both stores, the database and
            // devices.xml, so a partial store would show in one of them.
            AddStationInWindow(*this, w, QStringLiteral("Южная"));
            w.Form()->cbModemEnabled->setChecked(true);
            // Writing the case name into the field makes devices.xml differ from the snapshot once
            // it is stored.
            w.Form()->eCusd->setText(QString::fromUtf8(c.name));
            c.spoil(*this, w);
            Button(w, "btnOk")->click();
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(dialogs_.messages.size(), 1u);
            // No station row after the failed OK shows the insert was not committed even though
            // the window's transaction had it.
            EXPECT_EQ(Count("Azs"), 0);
            c.mend(*this, w);
            // Checked after mend, so the restored devices.xml is compared too: the failed OK left
            // every file byte for byte as it was.
            EXPECT_EQ(DataFiles(), before);
            // Once mended, the same window stores everything.
            Button(w, "btnOk")->click();
            EXPECT_FALSE(w.isVisible());
        });
        EXPECT_EQ(Count("Azs"), 1);
        EXPECT_NE(DataFiles(), before);
        ASSERT_TRUE(QFile::exists(devices));
        // Removes the stored station so the next case again starts from zero and its Count checks
        // hold.
        Exec(R"(delete from "Azs")");
    }
}

// A card reader entry without "enabled" is on, as the device set-up reads
// it; the period box shows whatever period is stored; a plain OK writes
// both back as they were.
TEST_F(SettingsWindow, PlainOkKeepsWhatIsStored)
{
    // The reader entry carries no enabled attribute; the modem entry carries none at all, so every
    // modem value comes from defaults.
    WriteData("devices.xml", R"(<devices><cardreader conn="COM4" adr="7"/><modem/></devices>)");
    WriteData("config.ini", "[sync]\r\nenabled=1\r\nperiod=45\r\n[ports]\r\ncom4=/nonexistent/reader\r\n");
    Start();
    RunSettings([&](TfmConfig &w) {
        EXPECT_TRUE(w.Form()->cbReaderEnabled->isChecked());
        // The combo text joins the port name with the path mapped to it under [ports] in
        // config.ini.
        EXPECT_EQ(w.Form()->cbReaderConn->currentText(), "COM4: /nonexistent/reader");
        EXPECT_EQ(w.Form()->eReaderAdr->text(), "7");
        EXPECT_EQ(w.Form()->sePeriod->value(), 45);
        EXPECT_TRUE(w.Form()->sePeriod->isEnabled());
        // A typed period is kept to 0 ... 10 (or the stored one).
        w.Form()->sePeriod->findChild<QLineEdit *>()->setText("300");
        // 300 is above the box's range and is not accepted; 45 is accepted only because it is the
        // stored period.
        EXPECT_FALSE(w.Form()->sePeriod->hasAcceptableInput());
        w.Form()->sePeriod->findChild<QLineEdit *>()->setText("45");
        // The section shows when its node is chosen, "Устройства" itself too.
        Section(w, 8);
        // Section 8 is the card reader page, and the header follows the chosen node.
        EXPECT_EQ(w.Form()->pnlContent->currentWidget(), w.Form()->pgCardReader);
        EXPECT_EQ(w.Form()->lContentHeader->text(), "Карты");
        Button(w, "btnOk")->click();
    });
    const QStringList xml = DevicesByElementTree();
    // The reader entry is written back with enabled and type stated outright, although the file
    // had neither.
    EXPECT_TRUE(xml.contains("/devices/cardreader Adr=7 conn=COM4 enabled=-1 type=0")) << xml.join("\n").toStdString();
    // The elements the window needs were made.
    EXPECT_TRUE(xml.contains("/devices/terminals/items"));
    // With no attributes in the file the modem is written as COM1, empty cusd and disabled.
    EXPECT_TRUE(xml.contains("/devices/modem conn=COM1 cusd= enabled=0"));
    QFile config(data_ + "config.ini");
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray text = config.readAll();
    // config.ini keeps the sync values and the port mapping after the plain OK.
    EXPECT_TRUE(text.contains("enabled=1")) << text.toStdString();
    EXPECT_TRUE(text.contains("period=45")) << text.toStdString();
    EXPECT_TRUE(text.contains("com4=/nonexistent/reader"));
}

// A missing devices.xml is made only by OK.
TEST_F(SettingsWindow, MissingDevicesFileIsWrittenOnlyByOk)
{
    Start();
    const QString devices = data_ + "devices.xml";
    // Removed after Start so the window itself is opened with no devices.xml present.
    ASSERT_TRUE(QFile::remove(devices));
    RunSettings([&](TfmConfig &w) {
        // Opening the window alone must not create the file; Cancel must not either.
        EXPECT_FALSE(QFile::exists(devices));
        Button(w, "btnCancel")->click();
    });
    EXPECT_FALSE(QFile::exists(devices));
    RunSettings([&](TfmConfig &w) {
        // Visiting the modem section is the only change; OK then writes the whole default tree,
        // reader com element included.
        Section(w, 10);
        Button(w, "btnOk")->click();
    });
    const QStringList xml = DevicesByElementTree();
    EXPECT_TRUE(xml.contains("/devices/terminals/items")) << xml.join("\n").toStdString();
    EXPECT_TRUE(xml.contains("/devices/modem conn=COM1 cusd= enabled=0"));
    EXPECT_TRUE(xml.contains("/devices/cardreader/com"));
}

// A devices.xml the reader cannot parse keeps the window shut: OK would
// replace the operator's file with an empty one.
TEST_F(SettingsWindow, UnreadableDevicesFileIsLeftAlone)
{
    Start();
    // A truncated document that fails to parse; it is written after Start so only the settings
    // window meets it.
    WriteData("devices.xml", "<devices><terminals>");
    const QMap<QString, QByteArray> before = DataFiles();
    window_->acConfig->trigger();
    // The window refuses to open: one message is shown and no settings run is needed.
    EXPECT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(DataFiles(), before);
}

// The modem's line settings go into its "com" element, made when missing.
TEST_F(SettingsWindow, ModemPortSettings)
{
    WriteData("devices.xml", R"(<devices><modem conn="COM5"/></devices>)");
    Start();
    RunSettings([&](TfmConfig &w) {
        Section(w, 10);
        // The modem's conn value is shown with the path mapped to COM5.
        EXPECT_EQ(w.Form()->cbModemConn->currentText(), "COM5: /nonexistent/modem");
        Next([](QDialog &d) {
            auto &p = dynamic_cast<TfmTblPortEdit &>(d);
            // All six boxes have a selection although the modem has no com element yet, so
            // defaults fill them.
            for (int i = 0; i < 6; ++i) EXPECT_GE(p.Box(i)->currentIndex(), 0);
            EXPECT_EQ(p.Box(0)->currentText(), "9600");
            // Stop bits shown as 1 end up stored as stopbits=0 in the check below.
            EXPECT_EQ(p.Box(3)->currentText(), "1");
            // Box 4 set to ENABLE is the one change; in the stored element it appears as dtr=1.
            Choose(p.Box(4), "ENABLE");
            Button(d, "btnOk")->click();
        });
        Button(w, "btnModemConn")->click();
        Button(w, "btnOk")->click();
    });
    EXPECT_TRUE(
        DevicesByElementTree().contains("/devices/modem/com baudrate=9600 bits=8 dtr=1 parity=0 rts=0 stopbits=0"));
}

// The clean-up runs in the window's transaction: Cancel takes it back.
TEST_F(SettingsWindow, CleanUpIsPermanentOnlyWithOk)
{
    // One tank with two book states, both dated before the clean-up date used below.
    Exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (1, 1, 'ДТ'))");
    Exec(R"(insert into "Azs" ("AzsId", "Name") values (2, 'А'))");
    Exec(
        R"(insert into "Tank" ("TankId", "AzsId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel") values (3, 2, 1, 100, 100, 0))");
    Exec(R"(insert into "TankState" ("TankStateId", "TankId", "Date", "Kind") values (4, 3, '2020-01-01', 'book'))");
    Exec(R"(insert into "TankState" ("TankStateId", "TankId", "Date", "Kind") values (5, 3, '2020-02-01', 'book'))");
    Start();
    // Cancel runs first, so both rows are still there when the OK run tries again.
    for (const bool ok : {false, true}) {
        dialogs_.messages.clear();
        dialogs_.answers.push_back(QMessageBox::Yes);
        // The clean-up counts as a change, so Cancel asks before leaving; the answer order matters
        // because answers are used in sequence.
        if (!ok) dialogs_.answers.push_back(QMessageBox::Yes);  // Cancel's question
        RunSettings([&](TfmConfig &w) {
            w.Form()->deClear->setDate(QDate(2021, 1, 1));
            Button(w, "SpeedButton1")->click();
            Button(w, ok ? "btnOk" : "btnCancel")->click();
        });
        ASSERT_EQ(dialogs_.messages.size(), ok ? 1u : 2u);
        EXPECT_EQ(dialogs_.messages.front().text, "Удалить данные до 01.01.2021 ?");
        // OK leaves one of the two rows; Cancel leaves both, since it rolled the clean-up back.
        EXPECT_EQ(Count("TankState"), ok ? 1 : 2);
    }
}

// Cancel and the close box ask before changes go; No keeps the window with
// them. Esc does nothing at all.
TEST_F(SettingsWindow, CancelAndTheCloseBoxAskBeforeChangesGo)
{
    Start();
    const QMap<QString, QByteArray> files = DataFiles();
    struct Case {
        const char *name;
        std::function<void(TfmConfig &)> change;
        std::function<void(TfmConfig &)> leave;
    };
    const auto station = [this](TfmConfig &w) { AddStationInWindow(*this, w, QStringLiteral("АЗС Восток")); };
    const auto period = [](TfmConfig &w) {
        w.Form()->cbSyncEnabled->setChecked(true);
        w.Form()->sePeriod->setValue(w.Form()->sePeriod->value() + 5);
    };
    const auto cancel = [](TfmConfig &w) { Button(w, "btnCancel")->click(); };
    const auto closeBox = [](TfmConfig &w) { w.close(); };
    const Case cases[] = {
        {"station, Cancel", station, cancel},
        {"station, close box", station, closeBox},
        {"sync period, Cancel", period, cancel},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.messages.clear();
        // Answers are used in order: No for the first leave, Yes for the second.
        dialogs_.answers.push_back(QMessageBox::No);
        dialogs_.answers.push_back(QMessageBox::Yes);
        int asked = -1;
        RunSettings([&](TfmConfig &w) {
            c.change(w);
            const size_t before = dialogs_.messages.size();
            // Esc must neither close the window nor ask anything, which the unchanged message
            // count shows.
            QTest::keyClick(&w, Qt::Key_Escape);
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(dialogs_.messages.size(), before);
            c.leave(w);  // answered No
            EXPECT_TRUE(w.isVisible());
            EXPECT_TRUE(w.HasChanges());
            // Counts only the question raised by the first leave; each leave should ask exactly
            // once.
            asked = int(dialogs_.messages.size() - before);
            c.leave(w);  // answered Yes
            EXPECT_FALSE(w.isVisible());
        });
        EXPECT_EQ(asked, 1);
        ASSERT_FALSE(dialogs_.messages.empty());
        EXPECT_EQ(dialogs_.messages.back().text, "Изменения не сохранены. Закрыть окно без сохранения?");
        // Both queued answers used and no dialog left unanswered means each leave asked once.
        EXPECT_TRUE(dialogs_.answers.empty());
        EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());
        EXPECT_EQ(Count("Azs"), 0);
        // Leaving without saving undoes the station and touches no file.
        EXPECT_EQ(DataFiles(), files);
    }
}

// Without a change nothing is asked.
TEST_F(SettingsWindow, CancelWithoutChangesAsksNothing)
{
    // A station and tank give the tree pages real data to load, which must not count as a change.
    Exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (1, 1, 'ДТ'))");
    Exec(R"(insert into "Azs" ("AzsId", "Name") values (2, 'А'))");
    Exec(
        R"(insert into "Tank" ("TankId", "AzsId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel") values (3, 2, 1, 100, 100, 0))");
    Start();
    for (const bool closeBox : {false, true}) {
        dialogs_.messages.clear();
        RunSettings([&](TfmConfig &w) {
            // Every node of the tree shown once.
            for (QTreeWidgetItemIterator it(w.Form()->tv); *it; ++it) w.Form()->tv->setCurrentItem(*it);
            EXPECT_FALSE(w.HasChanges());
            if (closeBox)
                w.close();
            else
                Button(w, "btnCancel")->click();
            EXPECT_FALSE(w.isVisible());
        });
        // On failure the texts of any unexpected questions are printed, joined by '|'.
        EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('|').toStdString();
    }
}

}  // namespace
