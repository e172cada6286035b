#include "terminal/ui/UfmTermSync.h"
#include "terminal/channel.h"
#include "terminal/ui/devicemanager.h"
#include "terminal/kivar/kivarterminal.h"
#include "terminal/sulmar/sulmarterminal.h"
#include "terminal/terminal.h"
#include "tests/support/loggedmessages.h"
#include "tests/gui/mainwin/mainwinfixture.h"
#include "tests/support/badfiles.h"
#include "platform/dialogs/dialogs.h"

#include "platform/text/textdecode.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <optional>
#include <sys/stat.h>

#include <typeinfo>

namespace {

// The devices' own lines point nowhere: nothing here opens a port but the
// card reader, which then shows its error.
QString Config(const QString &sync) { return QStringLiteral("[ports]\r\ncom2=/nonexistent/reader\r\n") + sync; }

const QString kNoSync = QStringLiteral("[sync]\r\nenabled=0\r\n");

QString Devices(const QString &items, const QString &rest = {})
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Devices><TERMINALS><items>") + items +
           QStringLiteral("</items></TERMINALS>") + rest + QStringLiteral("</Devices>");
}

QString Item(int id, const QString &conn, const QString &inner = {})
{
    return QStringLiteral("<item id=\"%1\" conn=\"%2\">%3</item>").arg(id).arg(conn, inner);
}

const char *ClassOf(const TTerminal *t)
{
    if (dynamic_cast<const TSulmarTerminal *>(t)) return "TSulmarTerminal";
    if (dynamic_cast<const TKivarTerminal_v105 *>(t)) return "TKivarTerminal_v105";
    if (dynamic_cast<const TKivarTerminal_v212 *>(t)) return "TKivarTerminal_v212";
    return typeid(*t).name();
}

using DeviceSetup = MainWinTest;

TEST_F(DeviceSetup, ClassesByPidSharedLinksAndSkippedRows)
{
    AddStation(101, QStringLiteral("Южная"));
    AddStation(102, QStringLiteral("Северная"));
    // Station "Северная" comes first; within a station, names without
    // regard to case.
    AddTerminal(1, 102, "b sulmar", "10000");
    AddTerminal(2, 102, "A kivar", "20105");
    AddTerminal(3, 101, "c far port", "20212");
    AddTerminal(4, 101, "d modem", "29999");
    AddTerminal(5, 101, "e port of the modem", "20000");
    AddTerminal(6, 101, "f no family", "30000");
    AddTerminal(7, 101, "g no family", "9999");
    AddTerminal(8, 101, "h bad pid", "2O105");
    AddTerminal(9, 101, "i no item", "10000");
    AddTerminal(10, 101, "j inactive", "10000", 0x1E);
    AddTerminal(11, 101, "k lower-case port", "10000");
    AddTerminal(12, 101, "l port without number", "10000");
    AddTerminal(13, 102, "m no link", "10000");
    WriteData("config.ini", Config(kNoSync));
    WriteData("devices.xml", Devices(Item(1, "COM3", "<com baudrate=\"19200\"/>") + Item(2, "COM3") +
                                         Item(3, "COM1234") + Item(4, "modem", "<modem tel=\"+79001234567\"/>") +
                                         Item(5, "COM5") + Item(6, "COM3") + Item(7, "COM3") + Item(8, "COM3") +
                                         Item(10, "COM3") + Item(11, "com3") + Item(12, "COM") + Item(13, "") +
                                         // Only the first item of an id counts.
                                         Item(1, "COM9"),
                                     "<modem conn=\"COM5\" cusd=\"*100#\"><com baudrate=\"4800\"/></modem>"
                                     "<cardreader conn=\"COM2\" adr=\"7\"/>"));

    TfmMain &w = Start();
    ASSERT_TRUE(w.Devices.Exist());
    ASSERT_EQ(w.TerminalCount(), 5);
    const QList<std::pair<int, QString>> expected = {{2, "TKivarTerminal_v105"},
                                                     {1, "TSulmarTerminal"},
                                                     {3, "TKivarTerminal_v212"},
                                                     {4, "TKivarTerminal_v212"},
                                                     {5, "TKivarTerminal_v212"}};
    for (int i = 0; i < w.TerminalCount(); ++i) {
        EXPECT_EQ(w.Terminal(i)->TerminalId, expected[i].first) << i;
        EXPECT_STREQ(ClassOf(w.Terminal(i)), expected[i].second.toLatin1().constData()) << i;
    }
    // One link per port: port 3 shared, "COM1234" is port 123, and the
    // direct line on port 5 shares the modem's link, the first on that port.
    ASSERT_EQ(w.Devices.Channels.size(), 3u);
    EXPECT_EQ(w.Terminal(0)->Channel, w.Terminal(1)->Channel);
    EXPECT_EQ(w.Terminal(0)->Channel->PortNo, 3);
    EXPECT_EQ(w.Terminal(2)->Channel->PortNo, 123);
    auto *modem = dynamic_cast<TModemChannel *>(w.Terminal(3)->Channel);
    ASSERT_TRUE(modem);
    EXPECT_EQ(modem->PortNo, 5);
    EXPECT_EQ(modem->Cusd, QStringLiteral("*100#"));
    EXPECT_EQ(w.Terminal(4)->Channel, modem);
    EXPECT_EQ(w.Terminal(3)->Tel, QStringLiteral("+79001234567"));
    EXPECT_EQ(w.Terminal(1)->PortSettings.BaudRate, 19200u);

    // A terminal indicator each, and the card reader, enabled by default.
    ASSERT_TRUE(w.Devices.CardReader);
    EXPECT_EQ(w.Devices.CardReader->Reader->PortNo, 2);
    EXPECT_EQ(w.Devices.CardReader->Reader->Address, 7);
    EXPECT_EQ(w.Devices.DeviceManager->Count(), 6);

    // The two bad rows are skipped with a warning each; the rest are silent.
    ASSERT_EQ(dialogs_.messages.size(), 1u) << dialogs_.messageTexts().join('\n').toStdString();
    EXPECT_EQ(dialogs_.messages[0].kind, DialogService::Kind::Warning);
    const QStringList lines = dialogs_.messages[0].text.split('\n');
    ASSERT_EQ(lines.size(), 2) << dialogs_.messages[0].text.toStdString();
    EXPECT_TRUE(lines[0].contains("h bad pid") && lines[0].contains("2O105")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("l port without number")) << lines[1].toStdString();
    EXPECT_EQ(w.tmAutoSync->Interval(), kNeverInterval);

    // Taken down and made again from the same settings.
    w.FreeDevices();
    EXPECT_FALSE(w.Devices.Exist());
    EXPECT_EQ(w.TerminalCount(), 0);
    EXPECT_TRUE(w.Devices.Channels.empty());
    w.CreateDevices();
    EXPECT_EQ(w.TerminalCount(), 5);
    EXPECT_EQ(w.Devices.Channels.size(), 3u);
}

TEST_F(DeviceSetup, BadCardReaderPortSkipsOnlyTheReader)
{
    AddStation(101, QStringLiteral("Южная"));
    AddTerminal(1, 101, "sulmar", "10000");
    WriteData("config.ini", Config(QStringLiteral("[sync]\r\nenabled=0\r\n")));
    WriteData("devices.xml", Devices(Item(1, "COM3"), "<cardreader enabled=\"True\" conn=\"COMx\"/>"));
    TfmMain &w = Start();
    EXPECT_EQ(w.TerminalCount(), 1);
    EXPECT_FALSE(w.Devices.CardReader);
    EXPECT_EQ(w.Devices.DeviceManager->Count(), 1);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_TRUE(dialogs_.messages[0].text.contains("COMx")) << dialogs_.messages[0].text.toStdString();
}

TEST_F(DeviceSetup, ModemTerminalWithoutModemElementIsSkipped)
{
    AddStation(101, QStringLiteral("Южная"));
    AddTerminal(1, 101, "modem", "10000");
    AddTerminal(2, 101, "serial", "10000");
    WriteData("config.ini", Config(kNoSync));
    WriteData("devices.xml", Devices(Item(1, "modem") + Item(2, "COM4"), "<cardreader enabled=\"0\" conn=\"COM2\"/>"));
    TfmMain &w = Start();
    ASSERT_EQ(w.TerminalCount(), 1);
    EXPECT_EQ(w.Terminal(0)->TerminalId, 2);
    EXPECT_FALSE(w.Devices.CardReader);
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
}

TEST_F(DeviceSetup, MissingDevicesFileIsAnErrorAndLeavesNoDevice)
{
    QFile::remove(data_ + "devices.xml");
    WriteData("config.ini", Config(QStringLiteral("[sync]\r\nenabled=1\r\nperiod=5\r\n")));
    TfmMain &w = Start();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].kind, DialogService::Kind::Error);
    EXPECT_TRUE(dialogs_.messages[0].text.contains("devices.xml")) << dialogs_.messages[0].text.toStdString();
    EXPECT_TRUE(w.Devices.Exist());
    EXPECT_EQ(w.TerminalCount(), 0);
    // No interval and no first run, but the rest of the start-up ran: the
    // timer is on, so devices made again from a mended file run at once.
    EXPECT_EQ(w.tmAutoSync->Interval(), kNeverInterval);
    EXPECT_FALSE(fmTermSync);
    EXPECT_TRUE(w.tmAutoSync->Enabled());
    WriteData("devices.xml", Devices({}, "<cardreader enabled=\"0\"/>"));
    w.SettingsAccepted();
    EXPECT_EQ(w.tmAutoSync->Interval(), 300000u);
    ASSERT_TRUE(WaitNoSyncWindow());
    EXPECT_TRUE(w.tmAutoSync->Armed());
}

TEST_F(DeviceSetup, DevicesFileNestedTooDeepIsAClearErrorAtEveryStart)
{
    QByteArray deep;
    for (int i = 0; i < 1000000; ++i) deep += "<a>";
    QFile f(data_ + "devices.xml");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(deep);
    f.close();
    WriteData("config.ini", Config(QStringLiteral("[sync]\r\nenabled=1\r\nperiod=5\r\n")));
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        dialogs_.messages.clear();
        TfmMain &w = Start();
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_TRUE(dialogs_.messages[0].text.contains("devices.xml")) << dialogs_.messages[0].text.toStdString();
        EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral("вложенность элементов глубже")))
            << dialogs_.messages[0].text.toStdString();
        EXPECT_TRUE(w.tmAutoSync->Enabled());
        window_.reset();
    }
}

// devices.xml as a Windows editor saves "Unicode" text: UTF-16 with its
// mark and its declaration, read as the program's own.
TEST_F(DeviceSetup, Utf16DevicesFileIsRead)
{
    AddStation(101, QStringLiteral("Южная"));
    AddTerminal(1, 101, "sulmar", "10000");
    WriteData("config.ini", Config(kNoSync));
    const QString text = Devices(Item(1, "COM3"), "<cardreader enabled=\"0\"/>")
                             .replace(QStringLiteral("windows-1251"), QStringLiteral("UTF-16"));
    for (const textdecode::Encoding encoding : {textdecode::Encoding::Utf16LE, textdecode::Encoding::Utf16BE}) {
        SCOPED_TRACE(textdecode::name(encoding).toStdString());
        QFile f(data_ + "devices.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(textdecode::encode(text, encoding));
        f.close();
        dialogs_.messages.clear();
        TfmMain &w = Start();
        EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
        EXPECT_EQ(w.TerminalCount(), 1);
        window_.reset();
    }
}

// What stands in the place of devices.xml or of the card reader's texts
// but is no file the program can read is refused at once, with its name and
// cause, in a box and in the log: the start goes on, and the timer runs.
// Without its texts the card reader is made all the same, only the texts of
// its codes are missing.
TEST_F(DeviceSetup, DeviceFilesThatCannotBeReadAreRefusedAtOnce)
{
    struct File {
        const char *name;
        const char *refusal;  // how the box begins
        const char *empty;    // what an empty file gives; nullptr: taken without a word
    };
    const File files[] = {
        {"devices.xml", "Не удалось прочитать файл настроек «%1».", "XML: документ оборван"},
        {"cardreader.msg", "Не удалось прочитать файл текстов считывателя карт «%1»: считыватель работает без них.",
         nullptr},
    };
    for (const File &file : files) {
        for (const badfiles::Case &c : badfiles::all()) {
            SCOPED_TRACE(testing::Message() << file.name << ": " << c.name);
            WriteData("config.ini", Config(QStringLiteral("[sync]\r\nenabled=1\r\nperiod=5\r\n")));
            WriteData("devices.xml", Devices({}, "<cardreader enabled=\"1\" conn=\"COM2\"/>"));
            const QString path = data_ + file.name;
            QFile::remove(path);
            ASSERT_TRUE(badfiles::make(c.bad, path));
            CardReaderMessages().clear();
            dialogs_.messages.clear();
            const QString cause = c.bad == badfiles::Bad::Empty ? QString::fromUtf8(file.empty ? file.empty : "")
                                                                : badfiles::cause(c.bad);
            std::optional<testsupport::LoggedMessages> logged;
            TfmMain *w = nullptr;
            if (c.bad != badfiles::Bad::Unreadable) {
                logged.emplace();
                w = &Start();
            } else {
                // Root reads a file whatever its mode: the devices are made
                // again by a thread that has given up that right. (The
                // database engine's own threads keep it.)
                w = &Start();
                dialogs_.messages.clear();
                CardReaderMessages().clear();
                w->FreeDevices();
                logged.emplace();
                const badfiles::WithoutReadOverride unprivileged;
                // As the start makes them: a failure is said in the box.
                ShowingErrors(w, [w] { w->CreateDevices(); });
            }
            if (cause.isEmpty()) {
                EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
            } else {
                ASSERT_EQ(dialogs_.messages.size(), 1u) << dialogs_.messageTexts().join('\n').toStdString();
                const QString text = dialogs_.messages[0].text;
                EXPECT_TRUE(text.startsWith(QString::fromUtf8(file.refusal).arg(path))) << text.toStdString();
                EXPECT_TRUE(text.contains(cause)) << text.toStdString();
                const QString said = logged->lines.join(u'\n');
                EXPECT_TRUE(said.contains(path) && said.contains(cause)) << said.toStdString();
            }
            EXPECT_FALSE(w->StartStopped());
            if (c.bad != badfiles::Bad::Unreadable) {
                EXPECT_TRUE(w->tmAutoSync->Enabled());
            }
            if (QLatin1String(file.name) == QLatin1String("cardreader.msg")) {
                EXPECT_TRUE(w->Devices.CardReader);
                EXPECT_TRUE(CardReaderMessages().isEmpty());
            }
            window_.reset();
            QFile::remove(path);
            QDir(path).removeRecursively();
        }
    }
}

TEST_F(DeviceSetup, SecondCreateChangesNothing)
{
    AddStation(101, QStringLiteral("Южная"));
    AddTerminal(1, 101, "sulmar", "10000");
    WriteData("config.ini", Config(kNoSync));
    WriteData("devices.xml", Devices(Item(1, "COM3")));
    TfmMain &w = Start();
    ASSERT_EQ(w.TerminalCount(), 1);
    TTerminal *before = w.Terminal(0);

    AddTerminal(2, 101, "sulmar 2", "10000");
    WriteData("config.ini", Config(QStringLiteral("[sync]\r\nenabled=1\r\nperiod=7\r\n")));
    WriteData("devices.xml", Devices(Item(1, "COM3") + Item(2, "COM3")));
    w.CreateDevices();
    ASSERT_EQ(w.TerminalCount(), 1);
    EXPECT_EQ(w.Terminal(0), before);
    EXPECT_EQ(w.tmAutoSync->Interval(), kNeverInterval);
    EXPECT_FALSE(fmTermSync);
}

// The interval from config.ini [sync] and whether the set-up starts a run.
struct IntervalCase {
    const char *name;
    const char *sync;
    uint32_t interval;
    bool firstRun;
};

void PrintTo(const IntervalCase &c, std::ostream *os) { *os << c.name; }

class SyncInterval : public MainWinTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(SyncInterval, SetsTheTimerAndStartsTheFirstRun)
{
    const IntervalCase &c = GetParam();
    WriteData("config.ini", Config(QString::fromLatin1(c.sync)));
    WriteData("devices.xml", Devices({}, "<cardreader enabled=\"0\"/>"));
    TfmMain &w = Start();
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
    EXPECT_EQ(w.tmAutoSync->Interval(), c.interval);
    // The run without a terminal ends at once and its hidden window goes.
    EXPECT_EQ(fmTermSync != nullptr, c.firstRun);
    if (fmTermSync) {
        EXPECT_FALSE(fmTermSync->isVisible());
    }
    ASSERT_TRUE(WaitNoSyncWindow());
    EXPECT_TRUE(w.tmAutoSync->Enabled());
    // Only a real period ever ticks: 0 and the never value stay quiet.
    EXPECT_EQ(w.tmAutoSync->Armed(), c.interval != 0 && c.interval != kNeverInterval);
    // A tick with the never value starts nothing.
    w.tmAutoSyncTimer();
    EXPECT_EQ(fmTermSync != nullptr, c.interval != kNeverInterval);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncInterval,
    ::testing::Values(IntervalCase{"Every5Minutes", "[sync]\r\nenabled=1\r\nperiod=5\r\n", 300000, true},
                      IntervalCase{"DefaultPeriod", "[SYNC]\r\nEnabled=-1\r\n", 1800000, true},
                      IntervalCase{"Off", "[sync]\r\nenabled=0\r\nperiod=5\r\n", kNeverInterval, false},
                      IntervalCase{"NoSection", "", kNeverInterval, false},
                      IntervalCase{"ZeroPeriod", "[sync]\r\nenabled=1\r\nperiod=0\r\n", 0, true},
                      IntervalCase{"NegativePeriod", "[sync]\r\nenabled=1\r\nperiod=-3\r\n", kNeverInterval, false}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
