// The terminal and user dialogs of the settings window: what they keep and
// what a failed save leaves behind.

#include "core/password.h"
#include "settings/UfmTblPortEdit.h"
#include "settings/UfmTblTermEdit.h"
#include "settings/UfmTblUserEdit.h"
#include "settings/UfrTable.h"
#include "platform/db/dataset.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/dbeditors.h"
#include "platform/ini/inifile.h"
#include "platform/serial/serialportmap.h"
#include "platform/xml/xmltree.h"
#include "tests/gui/settings/settingsfixture.h"
#include "ui_UfmConfig.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

using RecordDialogs = SettingsTest;

QStringList Entries(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
}

// A machine with one UART found (ttyS0; ttyS1's node has no port), a USB
// adapter under its stable name and a USB modem; config.ini maps COM2, COM3
// and COM5. The terminal's box offers those lines with their devices and the
// devices no number stands for; picking one gives it the lowest free number,
// which every box then offers, and OK writes it into [ports].
TEST_F(RecordDialogs, SerialLinesShowTheirDevicesAndADeviceGetsAFreeComNumber)
{
    QTemporaryDir machine;
    const QString dev = machine.filePath("dev"), sys = machine.filePath("sys");
    for (const QString &file : {dev + "/ttyS0", dev + "/ttyS1", dev + "/ttyUSB0", dev + "/ttyACM0",
                                dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"}) {
        QDir().mkpath(QFileInfo(file).path());
        QFile(file).open(QIODevice::WriteOnly);
    }
    for (const auto &[name, type] : {std::pair{"ttyS0", "4\n"}, std::pair{"ttyS1", "0\n"}}) {
        QDir().mkpath(sys + "/" + name);
        QFile f(sys + "/" + name + "/type");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(type);
    }
    SerialPortMap::setRoots(dev, sys);
    const auto restore = qScopeGuard([] { SerialPortMap::setRoots({}, {}); });

    AddStation(1, "Северная");
    AddTerminal(10, 1, "Т-1", "10000");
    WriteData("devices.xml", R"(<devices><terminals><items><item id="10" conn="COM3"/></items></terminals></devices>)");
    Start();
    const QString byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0";
    RunSettings([&](TfmConfig &w) {
        Section(w, 4, "Северная");
        Next([&](QDialog &d) {
            auto &e = dynamic_cast<TfmTblTermEdit &>(d);
            EXPECT_EQ(Entries(e.cbConn),
                      (QStringList{"модем", "COM1: /dev/ttyS0", "COM2: /nonexistent/reader", "COM3: /nonexistent/line3",
                                   "COM5: /nonexistent/modem", QString(), "/dev/ttyACM0 (назначить COM-порт)",
                                   "/dev/ttyUSB0 (назначить COM-порт)", byId + " (назначить COM-порт)"}));
            EXPECT_EQ(e.cbConn->currentText(), "COM3: /nonexistent/line3");
            Choose(e.cbConn, byId + " (назначить COM-порт)");
            EXPECT_EQ(e.cbConn->currentText(), "COM4: " + byId);
            EXPECT_EQ(e.cbConn->currentData().toString(), "COM4");
            EXPECT_EQ(e.cbConn->toolTip(), "COM4: " + byId);  // the box may be narrower than the name
            EXPECT_FALSE(Entries(e.cbConn).contains(byId + " (назначить COM-порт)"));
            Shot(d, "serial_line_chosen");
            e.cbConn->showPopup();
            QCoreApplication::processEvents();
            Shot(*e.cbConn->view()->window(), "serial_line_list");
            e.cbConn->hidePopup();
            Button(d, "btnOk")->click();
        });
        w.frTerm->btnEdit()->click();
        EXPECT_EQ(w.DevicesXml.root()->child("terminals")->child("items")->children().at(0)->attribute("conn"), "COM4");
        // Not yet in config.ini: the settings window writes it with the rest.
        EXPECT_FALSE(IniFile(data_ + "config.ini").valueExists("ports", "com4"));
        Section(w, 10);
        EXPECT_TRUE(Entries(w.Form()->cbModemConn).contains("COM4: " + byId));
        Button(w, "btnOk")->click();
    });
    const IniFile config(data_ + "config.ini");
    EXPECT_EQ(config.readString("ports", "com4"), byId);
    EXPECT_EQ(config.readString("ports", "com3"), "/nonexistent/line3");
}

// Bits the flag captions do not offer keep what they were, bit 0 included.
TEST_F(RecordDialogs, FlagBitsNotOfferedAreKept)
{
    AddStation(1, "Северная");
    AddTerminal(10, 1, "Т-1", "10000", 0x8000 | 0x40 | 0x2 | 0x1);
    AddTerminal(11, 1, "Т-0", "10000", 0x2);
    WriteData("config.ini", "[terminalFlags]\r\n2=Уровнемеры\r\n16=Отпуск\r\n");
    WriteData(
        "devices.xml",
        R"(<devices><terminals><items><item id="10" conn="COM3"><com baudrate="4800"/></item></items></terminals></devices>)");
    Start();
    RunSettings([&](TfmConfig &w) {
        Section(w, 4, "Северная");
        // A terminal switched off is drawn in grey.
        grid::DataSetModel &model = *w.frTerm->Model();
        ASSERT_EQ(model.rowCount(), 2);
        EXPECT_EQ(model.data(model.index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(0x80, 0x80, 0x80));
        EXPECT_NE(model.data(model.index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(0x80, 0x80, 0x80));
        ASSERT_TRUE(w.dsTerminal.locate("TerminalId", 10));
        Next([](QDialog &d) {
            auto &e = dynamic_cast<TfmTblTermEdit &>(d);
            ASSERT_EQ(e.cbFlags->count(), 2);
            EXPECT_EQ(e.cbFlags->item(0)->checkState(), Qt::Checked);
            EXPECT_EQ(e.cbFlags->item(1)->checkState(), Qt::Unchecked);
            Tick(e.cbFlags, "Уровнемеры", false);
            Tick(e.cbFlags, "Отпуск", true);
            // Switched to the modem: the line's settings stay beside it.
            Choose(e.cbConn, "модем");
            Button(d, "btnOk")->click();
        });
        w.frTerm->btnEdit()->click();
        Button(w, "btnOk")->click();
    });
    EXPECT_EQ(Value(R"(select "Flags" from "Terminal" where "TerminalId" = 10)").toInt(), 0x8000 | 0x40 | 0x10 | 0x1);
    EXPECT_EQ(Value(R"(select "Flags" from "Terminal" where "TerminalId" = 11)").toInt(), 0x2);
    const QStringList xml = DevicesByElementTree();
    EXPECT_TRUE(xml.contains("/devices/terminals/items/item conn=modem id=10")) << xml.join("\n").toStdString();
    EXPECT_TRUE(xml.contains("/devices/terminals/items/item/com baudrate=4800"));
}

// A save the database refuses leaves the document's entry as it was; a
// cancelled dialog adds none.
TEST_F(RecordDialogs, FailedSaveLeavesNoChangedEntry)
{
    AddStation(1, "Северная");
    AddTerminal(10, 1, "Т-1", "10000");
    WriteData("devices.xml", R"(<devices><terminals><items><item id="10" conn="COM3"/></items></terminals></devices>)");
    Start();
    RunSettings([&](TfmConfig &w) {
        Section(w, 4, "Северная");
        Next([&](QDialog &d) {
            auto &e = dynamic_cast<TfmTblTermEdit &>(d);
            Choose(e.cbConn, "COM5");
            Type(e.edNetAdr, "70000");  // no small integer
            Button(d, "btnOk")->click();
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(dialogs_.messages.size(), 1u);
            EXPECT_EQ(e.FindItem(10)->attribute("conn"), "COM3");
            Button(d, "btnCancel")->click();
        });
        w.frTerm->btnEdit()->click();
        EXPECT_EQ(w.DevicesXml.root()->child("terminals")->child("items")->children().size(), 1u);
        // A new terminal cancelled: no entry at all.
        Next([&](QDialog &d) {
            auto &e = dynamic_cast<TfmTblTermEdit &>(d);
            Type(e.edName, "Т-2");
            Button(d, "btnCancel")->click();
        });
        w.frTerm->btnAdd()->click();
        EXPECT_EQ(w.DevicesXml.root()->child("terminals")->child("items")->children().size(), 1u);
        Shot(w, "section_terminals_after_failed_save");
        Button(w, "btnOk")->click();
    });
    EXPECT_EQ(DevicesByElementTree().filter("/item ").size(), 1);
    EXPECT_TRUE(DevicesByElementTree().contains("/devices/terminals/items/item conn=COM3 id=10"));
}

// The stored hash never reaches a box; untouched boxes keep it; different
// texts refuse the save; cleared boxes leave no password.
TEST_F(RecordDialogs, UserPasswordIsHashedAndKept)
{
    const QString stored = HashPassword("старый");
    Exec(R"(insert into "User" ("UserId", "Active", "Name", "Psw", "Permissions") values (1, 0, 'Иван', :psw, -1))",
         {{"psw", stored}});
    Start();
    RunSettings([&](TfmConfig &w) {
        Section(w, 7);
        Next([&](QDialog &d) {
            auto &e = dynamic_cast<TfmTblUserEdit &>(d);
            EXPECT_FALSE(e.ePsw->text().contains("argon"));
            EXPECT_EQ(e.ePsw->text(), TfmTblUserEdit::kUnchangedPassword);
            for (int i = 0; i < e.cbPermissions->count(); ++i)
                EXPECT_EQ(e.cbPermissions->item(i)->checkState(), Qt::Checked) << i;
            EXPECT_EQ(e.cbActive->currentText(), "отключен");
            Shot(d, "dialog_user");
            Button(d, "btnOk")->click();
        });
        w.frUser->btnEdit()->click();
        EXPECT_EQ(w.dsUser.value("Psw").toString(), stored);
        Next([&](QDialog &d) {
            auto &e = dynamic_cast<TfmTblUserEdit &>(d);
            Type(e.ePsw, "новый");
            Type(e.ePsw2, "новый2");
            Button(d, "btnOk")->click();
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(dialogs_.messageTexts().value(0), "Пароль и подтверждение пароля не совпадают");
            Type(e.ePsw2, "новый");
            Button(d, "btnOk")->click();
        });
        w.frUser->btnEdit()->click();
        Button(w, "btnOk")->click();
    });
    const QString hash = Value(R"(select "Psw" from "User")").toString();
    EXPECT_NE(hash, stored);
    EXPECT_TRUE(VerifyPassword(hash, "новый"));
    EXPECT_EQ(Value(R"(select "Permissions" from "User")").toInt(), 63);

    RunSettings([&](TfmConfig &w) {
        Section(w, 7);
        Next([&](QDialog &d) {
            auto &e = dynamic_cast<TfmTblUserEdit &>(d);
            Type(e.ePsw, "");
            Type(e.ePsw2, "");
            Button(d, "btnOk")->click();
        });
        w.frUser->btnEdit()->click();
        Button(w, "btnOk")->click();
    });
    EXPECT_TRUE(Value(R"(select "Psw" from "User")").isNull());
}

// The port dialog shows the defaults for an element without attributes and
// leaves it alone on Cancel; "По умолчанию" selects them again.
TEST_F(RecordDialogs, PortDialogDefaults)
{
    XmlElement com("com");
    Next([](QDialog &d) {
        auto &p = dynamic_cast<TfmTblPortEdit &>(d);
        const char *shown[] = {"9600", "8", "NO", "1", "DISABLE", "DISABLE"};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(p.Box(i)->currentText(), shown[i]) << i;
        Choose(p.Box(0), "115200");
        p.Box(1)->setCurrentIndex(-1);
        EXPECT_FALSE(Button(d, "btnOk")->isEnabled());
        Button(d, "btnDef")->click();
        EXPECT_TRUE(Button(d, "btnOk")->isEnabled());
        EXPECT_EQ(p.Box(0)->currentText(), "9600");
        Button(d, "btnCancel")->click();
    });
    EXPECT_FALSE(TfmTblPortEdit::Execute(nullptr, "COM1", com));
    EXPECT_TRUE(com.attributes().empty());
}

}  // namespace
