// Every kind of file the program reads from a path, given what is no file
// it could read: each reader refuses it at once through the one opener,
// naming the file and saying the cause in Russian whatever the system's
// error was, and leaves no thread behind. A reader that waited on the pipe
// would hang the test here.

#include "core/localize.h"
#include "platform/base/exception.h"
#include "platform/base/readfile.h"
#include "platform/ini/inifile.h"
#include "platform/report/listrows.h"
#include "platform/report/report.h"
#include "platform/report/uitexts.h"
#include "platform/xlsx/templatefill.h"
#include "platform/xlsx/workbook.h"
#include "platform/xml/xmltree.h"
#include "tests/support/badfiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using badfiles::Bad;

struct FileKind {
    const char *name;
    // Reads the file as the program does: empty when it was taken, else
    // the message of its refusal.
    std::function<QString(const QString &path)> read;
    // How every refusal of the file begins: it names the file. Empty for
    // the reader that leaves naming it to its caller.
    std::function<QString(const QString &path)> lead;
    // An empty file: nullptr when it is taken as empty, else a piece of
    // its refusal.
    const char *empty;
};

template <typename Read>
std::function<QString(const QString &)> Refusal(Read read)
{
    return [read](const QString &path) {
        try {
            read(path);
            return QString();
        } catch (const Exception &e) {
            return e.message();
        }
    };
}

std::function<QString(const QString &)> Lead(const char *format)
{
    return [format](const QString &path) { return QString::fromUtf8(format).arg(path); };
}

const FileKind kKinds[] = {
    // config.ini, desktop.ini, the page files and cardreader.msg.
    {"SettingsFile", Refusal([](const QString &path) { IniFile(path).requireReadable(); }),
     Lead("Не удалось прочитать файл настроек «%1».\n\n"), nullptr},
    {"DevicesXml", Refusal([](const QString &path) { XmlDocument().load(path); }),
     Lead("Не удалось прочитать файл настроек «%1».\n\n"), "XML: документ оборван"},
    {"LanguageFile", Refusal([](const QString &path) {
         QHash<QString, QString> table;
         TLocalizator::LoadStrings(path, table);
     }),
     Lead("Не удалось открыть файл языка «%1».\n\n"), nullptr},
    {"ReportTexts",
     [](const QString &path) {
         QString cause;
         if (report::loadUiTexts(path, &cause)) cause.clear();
         report::loadUiTexts(QString());
         return cause;
     },
     {},
     nullptr},
    {"ReportTemplate", Refusal([](const QString &path) { report::Report().loadFromFile(path); }),
     Lead("Не удалось открыть шаблон отчета %1: "), "Ошибка в шаблоне отчета"},
    {"StoredDocument",
     Refusal([](const QString &path) { report::Report().loadFromFile(path, report::Report::Source::StoredDocument); }),
     Lead("Не удалось открыть документ %1: "), "Ошибка в шаблоне отчета"},
    {"WorkbookTemplate", Refusal([](const QString &path) {
         report::ListRows rows({"CardNo"}, {{"1"}});
         QTemporaryDir out;
         xlsx::fillTemplate(path, rows, {}, out.filePath(QStringLiteral("out.xlsx")));
     }),
     Lead("Не удалось открыть файл %1: "), "поврежден или не является книгой Excel"},
    {"ImportWorkbook", Refusal([](const QString &path) {
         xlsx::readFirstSheet(path, {2, 3});
     }),
     Lead("Не удалось открыть файл %1: "), "поврежден или не является книгой Excel"},
};

class FileKinds : public ::testing::TestWithParam<badfiles::Case> {};

TEST_P(FileKinds, EachReaderRefusesAtOnceNamingTheFileAndCause)
{
    const badfiles::Case &c = GetParam();
    for (const FileKind &kind : kKinds) {
        SCOPED_TRACE(kind.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file"));
        ASSERT_TRUE(badfiles::make(c.bad, path));
        const int threads = badfiles::threadCount();
        QString message;
        {
            const badfiles::WithoutReadOverride unprivileged;
            message = kind.read(path);
        }
        EXPECT_TRUE(badfiles::threadsBackTo(threads));
        if (c.bad == Bad::Empty && !kind.empty) {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            continue;
        }
        const QString cause = c.bad == Bad::Empty ? QString::fromUtf8(kind.empty) : badfiles::cause(c.bad);
        ASSERT_FALSE(message.isEmpty()) << "read";
        EXPECT_TRUE(message.contains(cause)) << message.toStdString();
        // The opener's refusal begins with the file; what is read and found
        // wanting names it too.
        if (c.bad == Bad::Empty) {
            EXPECT_TRUE(message.contains(path)) << message.toStdString();
        } else if (kind.lead) {
            EXPECT_TRUE(message.startsWith(kind.lead(path))) << message.toStdString();
        }
        // The system's own English never stands in for the cause.
        for (const char *english : {"No such device", "Permission denied", "Too many levels", "Is a directory"})
            EXPECT_FALSE(message.contains(QLatin1String(english))) << message.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FileKinds, ::testing::ValuesIn(badfiles::all()),
                         [](const auto &info) { return std::string(info.param.name); });

// A regular file is read, through a link too; a link to nothing is no
// file at all, as a missing one.
TEST(Opener, ReadsARegularFileAndTakesALinkToNothingAsMissing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file.ini"));
    const QByteArray text = "[a]\r\nb=1\r\n" + QByteArray(2038, ';');
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    const QString link = dir.filePath(QStringLiteral("link.ini"));
    ASSERT_TRUE(QFile::link(file, link));
    const readfile::Kind kind{2048, u"файл настроек"};
    EXPECT_EQ(readfile::read(link, kind), text);
    const QString dangling = dir.filePath(QStringLiteral("dangling.ini"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nothing.ini")), dangling));
    EXPECT_EQ(readfile::read(dangling, kind), std::nullopt);
    EXPECT_EQ(readfile::open(dir.filePath(QStringLiteral("nothing.ini")), kind), nullptr);
    // Its bound is the kind's: one byte more is refused with the kind said.
    try {
        readfile::read(file, {2047, u"файл настроек"});
        ADD_FAILURE() << "read";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Файл больше 1 КБ: это не файл настроек."));
    }
}

// The device's reads stop once the reader's cancel is set: a thread that
// reads through it ends at its next read.
TEST(Opener, ReadsStopOnceCancelled)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("book.xlsx"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(200000, 'x'));
    }
    std::atomic<bool> cancel = false;
    const auto device = readfile::open(file, {1 << 20, u"книга Excel для импорта"}, &cancel);
    ASSERT_TRUE(device);
    char buffer[100];
    EXPECT_EQ(device->read(buffer, sizeof buffer), qint64(sizeof buffer));
    cancel = true;
    // What the device had buffered aside, a read past it fails.
    QByteArray rest;
    qint64 got;
    while ((got = device->read(buffer, sizeof buffer)) > 0) rest.append(buffer, got);
    EXPECT_EQ(got, -1);
    EXPECT_LT(rest.size(), 200000 - 100);
    EXPECT_EQ(device->errorString(), QStringLiteral("Чтение файла прервано."));
}

}  // namespace
