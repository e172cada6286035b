// Every reader of a settings file takes what an operator's editor may have
// saved (UTF-8 or UTF-16 with a byte-order mark, code page 1251 without)
// and refuses at once, naming the file and the cause, what is no text or no
// regular file at all: a named pipe, a folder, a device linked in its place.
// A reader that waited on a pipe would hang the test here.

#include "core/localize.h"
#include "platform/base/exception.h"
#include "platform/ini/inifile.h"
#include "platform/report/report.h"
#include "platform/report/uitexts.h"
#include "platform/text/cp1251.h"
#include "platform/text/textdecode.h"
#include "platform/xml/xmltree.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

using textdecode::Encoding;

// What a reader made of a file: the one value it was asked for, or the
// message of its refusal.
struct Outcome {
    bool read = false;
    QString value;
    QString error;
};

struct Reader {
    const char *name;
    // The file's text; each reader asks for one value of it.
    QString text;
    QString expected;
    std::function<Outcome(const QString &path)> read;
    // Whether the refusal names the file itself (the report texts' reader
    // leaves that to its caller).
    bool namesTheFile = true;
};

// Turns a reader's exception into a refusal that carries the message under test.
Outcome Refused(const Exception &e) { return {false, {}, e.message()}; }

// Each text holds Cyrillic letters, so a file decoded in the wrong encoding yields a different
// value and the check catches it.
std::vector<Reader> Readers()
{
    return {
        {"Ini", QStringLiteral("[database]\r\ndbname=сервер:/srv/база.fdb\r\n"), QStringLiteral("сервер:/srv/база.fdb"),
         [](const QString &path) {
             // Building an IniFile does not throw on a bad file (see
             // AnUnreadIniFileIsNotWrittenOver); the refusal only comes from requireReadable.
             const IniFile ini(path);
             try {
                 ini.requireReadable();
             } catch (const Exception &e) {
                 return Refused(e);
             }
             return Outcome{true, ini.readString(QStringLiteral("database"), QStringLiteral("dbname")), {}};
         }},
        {"DevicesXml", QStringLiteral("<devices><modem cusd=\"*100# баланс\"/></devices>\r\n"),
         QStringLiteral("*100# баланс"),
         [](const QString &path) {
             XmlDocument doc;
             try {
                 doc.load(path);
             } catch (const Exception &e) {
                 return Refused(e);
             }
             // A missing modem element reads as "?", a wrong value the check reports, rather than
             // a null dereference.
             const XmlElement *modem = doc.root()->child(QStringLiteral("modem"));
             return Outcome{true, modem ? modem->attribute(QStringLiteral("cusd")) : QStringLiteral("?"), {}};
         }},
        {"LanguageFile", QStringLiteral("Отмена=Отказ\r\n"), QStringLiteral("Отказ"),
         [](const QString &path) {
             QHash<QString, QString> table;
             try {
                 TLocalizator::LoadStrings(path, table);
             } catch (const Exception &e) {
                 return Refused(e);
             }
             return Outcome{true, table.value(QStringLiteral("Отмена")), {}};
         }},
        {"ReportTexts", QStringLiteral("Печать=Вывод\n"), QStringLiteral("Вывод"),
         [](const QString &path) {
             QString cause;
             // This reader reports failure through the returned flag and its cause, not by
             // throwing, and its cause does not carry the file's path.
             if (!report::loadUiTexts(path, &cause)) return Outcome{false, {}, cause};
             const QString value = report::uiText(QStringLiteral("Печать"));
             // The value is taken first; loading again with an empty path keeps this file's texts
             // from staying loaded for the next case.
             report::loadUiTexts(QString());
             return Outcome{true, value, {}};
         },
         false},
    };
}

// The file's bytes in an encoding, with the declaration an XML document of
// that encoding carries.
QByteArray Saved(const Reader &reader, Encoding encoding)
{
    QString text = reader.text;
    // Only the XML reader gets a declaration, naming the same encoding the bytes are written in;
    // both UTF-16 orders declare "UTF-16" and leave the order to the byte-order mark.
    if (QLatin1String(reader.name) == QLatin1String("DevicesXml")) {
        const char *declared = encoding == Encoding::Cp1251 ? "windows-1251"
                               : encoding == Encoding::Utf8 ? "UTF-8"
                                                            : "UTF-16";
        text = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\r\n").arg(QLatin1String(declared)) + text;
    }
    // For UTF-8 and UTF-16 the bytes begin with a byte-order mark, which the Utf16WithoutMark case
    // removes with mid(2); code page 1251 has none.
    return textdecode::encode(text, encoding);
}

// One way of putting a file at a path; each case is run against all four readers.
struct FileCase {
    const char *name;
    // Puts the file at the path, for the reader.
    std::function<void(const QString &path, const Reader &reader)> make;
    // Empty: read right. Otherwise what its refusal says.
    const char *refusal;
};
// GoogleTest prints a failing parameter with this, so the case's name shows instead of raw bytes.
void PrintTo(const FileCase &c, std::ostream *os) { *os << c.name; }

void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncate so a rewrite never keeps bytes of a longer earlier content; an ASSERT here only
    // ends Write, not the test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Encodes the reader's own text, so one case serves all four readers with their different formats.
std::function<void(const QString &, const Reader &)> SavedAs(Encoding encoding)
{
    return [encoding](const QString &path, const Reader &reader) { Write(path, Saved(reader, encoding)); };
}

std::function<void(const QString &, const Reader &)> Bytes(const QByteArray &bytes)
{
    // The same bytes for every reader, whatever its text.
    return [bytes](const QString &path, const Reader &) { Write(path, bytes); };
}

std::function<void(const QString &, const Reader &)> LinkTo(const char *target)
{
    // A symbolic link, so a reader has to see through it to the device it points at; the target is
    // a string literal and outlives the lambda.
    return [target](const QString &path, const Reader &) { ASSERT_TRUE(QFile::link(QLatin1String(target), path)); };
}

QByteArray RandomBytes()
{
    // The fixed seed gives the same 4096 bytes on every run, so a failure repeats.
    QRandomGenerator random(1251);
    QByteArray bytes(4096, Qt::Uninitialized);
    for (char &b : bytes) b = char(random.bounded(256));
    return bytes;
}

class SettingsFileRead : public ::testing::TestWithParam<FileCase> {};

TEST_P(SettingsFileRead, IsReadRightOrRefusedNamingTheFileAndCause)
{
    const FileCase &c = GetParam();
    // Each reader gets its own temporary folder, so a pipe or folder made for one does not meet
    // the next.
    for (const Reader &reader : Readers()) {
        SCOPED_TRACE(reader.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings"));
        c.make(path, reader);
        const Outcome outcome = reader.read(path);
        // A case without a refusal must read the reader's expected value.
        if (!c.refusal) {
            EXPECT_TRUE(outcome.read) << outcome.error.toStdString();
            EXPECT_EQ(outcome.value, reader.expected);
            continue;
        }
        EXPECT_FALSE(outcome.read) << outcome.value.toStdString();
        EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(c.refusal))) << outcome.error.toStdString();
        // A reader that names the file starts its message with "Не удалось " and gives the path in
        // «».
        if (reader.namesTheFile) {
            EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("Не удалось ")) &&
                        outcome.error.contains(QStringLiteral("«%1»").arg(path)))
                << outcome.error.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileRead,
    ::testing::Values(
        FileCase{"Cp1251", SavedAs(Encoding::Cp1251), nullptr},
        FileCase{"Utf8WithMark", SavedAs(Encoding::Utf8), nullptr},
        FileCase{"Utf16LEWithMark", SavedAs(Encoding::Utf16LE), nullptr},
        FileCase{"Utf16BEWithMark", SavedAs(Encoding::Utf16BE), nullptr},
        FileCase{"RandomBytes", Bytes(RandomBytes()), "не является текстом"},
        FileCase{"Nuls", Bytes(QByteArray("[a]\r\nb=1\r\n\0\0\0\0", 13)),
                 "не является текстом: в строке 3 символ с кодом 0"},
        FileCase{"Utf16WithoutMark",
                 [](const QString &path, const Reader &) {
                     // mid(2) drops the mark, leaving UTF-16LE bytes a reader must refuse rather
                     // than guess.
                     Write(path,
                           textdecode::encode(QStringLiteral("[database]\r\ndbname=x\r\n"), Encoding::Utf16LE).mid(2));
                 },
                 "в UTF-16 без метки порядка байтов"},
        FileCase{"Utf16OfAnOddLength", Bytes(QByteArray("\xFF\xFE[\0a\0]", 7)), "с нечётным числом байтов"},
        FileCase{"BadUtf8AfterTheMark", Bytes("\xEF\xBB\xBF[a]\r\nb=\xC0\xC0\r\n"),
                 "не является текстом в кодировке UTF-8"},
        FileCase{"NamedPipe",
                 [](const QString &path, const Reader &) {
                     // Opening a pipe with no writer blocks, so a reader that opened before
                     // checking the file's type would hang the test here.
                     ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                 },
                 "Это не файл, а именованный канал (FIFO)."},
        FileCase{"Folder", [](const QString &path, const Reader &) { ASSERT_TRUE(QDir().mkpath(path)); },
                 "Это не файл, а папка."},
        FileCase{"LinkToDevZero", LinkTo("/dev/zero"), "Это не файл, а устройство."},
        FileCase{"LinkToDevNull", LinkTo("/dev/null"), "Это не файл, а устройство."}),
    [](const auto &info) { return std::string(info.param.name); });

// An XML document follows its own declaration and, without a byte-order
// mark, the XML rules' look at its first bytes.
TEST(SettingsFileRead, DevicesXmlFollowsItsDeclaration)
{
    const QString body = QStringLiteral("<devices><modem cusd=\"баланс\"/></devices>");
    // Prepends a declaration naming the given encoding to the same body.
    const auto declared = [&body](const char *encoding) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(QLatin1String(encoding)) + body;
    };
    // Drops the first two bytes, the UTF-16 byte-order mark.
    const auto withoutMark = [](const QByteArray &bytes) { return bytes.mid(2); };
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *refusal;
    };
    const Case cases[] = {
        {"Utf16LEWithoutMark", withoutMark(textdecode::encode(declared("UTF-16"), Encoding::Utf16LE)), nullptr},
        {"Utf16BEWithoutMark", withoutMark(textdecode::encode(declared("UTF-16"), Encoding::Utf16BE)), nullptr},
        {"Utf8Declared", declared("utf-8").toUtf8(), nullptr},
        {"NoDeclarationIsCodePage1251", cp1251::fromUnicode(body), nullptr},
        {"Koi8Declared",
         QByteArray("<?xml version=\"1.0\" encoding=\"KOI8-R\"?><devices><modem cusd=\"") +
             QByteArray("\xC2\xC1\xCC\xC1\xCE\xD3") + "\"/></devices>",
         nullptr},
        {"Utf16DeclaredButOneByteEach", declared("UTF-16").toLatin1(), "объявлен в кодировке utf-16"},
        {"UnknownEncoding", declared("x-no-such").toLatin1(), "Кодировка документа «x-no-such» не поддерживается."},
        {"BadUtf8", QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><devices cusd=\"\xC0\xC0\"/>"),
         "не является текстом в кодировке UTF-8"},
        {"Unclosed", QByteArray("<devices>\n  <modem>\n</devices>"), "XML: документ составлен с ошибкой (3:"},
        {"Empty", QByteArray(), "XML: документ оборван ("},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("devices.xml"));
        Write(path, c.bytes);
        XmlDocument doc;
        try {
            doc.load(path);
            // A case that should be refused but loads fails here and skips the element checks.
            EXPECT_FALSE(c.refusal) << "loaded";
            if (c.refusal) continue;
            const XmlElement *modem = doc.root()->child(QStringLiteral("modem"));
            ASSERT_TRUE(modem);
            EXPECT_EQ(modem->attribute(QStringLiteral("cusd")), QStringLiteral("баланс"));
        } catch (const Exception &e) {
            // ASSERT ends the whole test at the first unexpected refusal, not only this case.
            ASSERT_TRUE(c.refusal) << e.message().toStdString();
            // Every refusal opens with the same heading naming the file, before its cause.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не удалось прочитать файл настроек «%1».").arg(path)))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.refusal))) << e.message().toStdString();
        }
    }
}

// A file saved by the operator's editor as Unicode is written back as it
// was found, so that editor reads it again as it saved it.
TEST(SettingsFileRead, AnIniFileIsWrittenBackInItsEncoding)
{
    // Code page 1251 without a mark, UTF-8 and both UTF-16 orders with one.
    for (const Encoding encoding : {Encoding::Cp1251, Encoding::Utf8, Encoding::Utf16LE, Encoding::Utf16BE}) {
        SCOPED_TRACE(textdecode::name(encoding).toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        Write(path, textdecode::encode(QStringLiteral("[custom]\r\nperspective=север\r\n"), encoding));
        IniFile ini(path);
        // A new section and key are added, so save has to write out text beyond what was read.
        ini.writeInteger(QStringLiteral("sync"), QStringLiteral("period"), 5);
        ini.save();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The new section follows the old content, with the same line ends and in the file's own
        // encoding.
        EXPECT_EQ(
            f.readAll(),
            textdecode::encode(QStringLiteral("[custom]\r\nperspective=север\r\n[sync]\r\nperiod=5\r\n"), encoding));
    }
}

// A file that could not be read is not written over: what it held stays.
TEST(SettingsFileRead, AnUnreadIniFileIsNotWrittenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("desktop.ini"));
    // 21 bytes: the 18 of "[mainform]\r\nwidth=" and three control bytes, the first a NUL, which
    // is why the size is given explicitly.
    const QByteArray garbage("[mainform]\r\nwidth=\0\x01\x02", 21);
    Write(path, garbage);
    IniFile ini(path);
    // The constructor records the failed read instead of throwing.
    ASSERT_FALSE(ini.loadError().isEmpty());
    ini.writeInteger(QStringLiteral("mainform"), QStringLiteral("width"), 700);
    try {
        // The write itself is accepted in memory; only save refuses, with the read failure's
        // heading.
        ini.save();
        ADD_FAILURE() << "saved";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не удалось прочитать файл настроек «%1».").arg(path)))
            << e.message().toStdString();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file still holds its bytes, unchanged.
    EXPECT_EQ(f.readAll(), garbage);
}

// The site profile's report templates: what is no regular file is refused
// at once, naming the file.
TEST(SettingsFileRead, AReportTemplateThatIsNoFileIsRefused)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.fr3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString device = dir.filePath(QStringLiteral("zero.fr3"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    // A named pipe and a link to a device, each with the word its refusal must contain.
    for (const auto &[path, cause] : {std::pair{pipe, "именованный канал"}, std::pair{device, "устройство"}}) {
        report::Report r;
        try {
            r.loadFromFile(path);
            ADD_FAILURE() << "loaded " << path.toStdString();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(cause))) << e.message().toStdString();
        }
    }
    report::Report r;
    // A missing template is not an exception: loadFromFile only returns false, unlike a path that
    // is no regular file.
    EXPECT_FALSE(r.loadFromFile(dir.filePath(QStringLiteral("missing.fr3"))));
}

}  // namespace
