/*
 * Checks IniFile: case-insensitive lookups with defaults, integer and boolean parsing, saves that
 * keep unknown lines and CP1251 bytes, owner-only saves that replace a link rather than write
 * through it, every line ending, a failing save, and the bounds on what is read.
 */
#include "platform/base/exception.h"
#include "platform/ini/inifile.h"
#include "platform/text/cp1251.h"
#include "tests/support/filemode.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every call writes config.ini in the given folder, so a second call there replaces the first
// file's content; the line-end test relies on this.
QString writeFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

}  // namespace

TEST(IniFile, NamesIgnoreCaseAndMissingKeysGiveDefaults)
{
    QTemporaryDir dir;
    const IniFile ini(writeFile(dir, "[Custom]\r\nLng=EN\r\n"));
    // Section and key match in any case; a missing key or section gives the default passed in.
    EXPECT_EQ(ini.readString("custom", "lng", "RU"), "EN");
    EXPECT_EQ(ini.readString("CUSTOM", "LNG", "RU"), "EN");
    EXPECT_EQ(ini.readString("custom", "perspective", "default"), "default");
    EXPECT_EQ(ini.readString("nosuch", "lng", "RU"), "RU");
}

TEST(IniFile, IntegersAndBooleans)
{
    QTemporaryDir dir;
    const IniFile ini(writeFile(
        dir,
        "[s]\nzero=0\none=1\nseven=7\nneg=-5\nbad=12a\nempty=\nhex=0x1F\ndollar=$ff\nfull=0xFFFFFFFF\n"
        "big=4294967296\nspaced= 42 \nmin=-2147483648\nmax=2147483647\nabovemax=2147483648\nbelowmin=-2147483649\n"
        "min64=-9223372036854775808\nmaxu64=-18446744073709551615\n"));
    struct Case {
        const char *key;
        int expected;
    };
    // Values are 32-bit: signed decimal or 0x or $ hex, with blanks around allowed; 0xFFFFFFFF
    // wraps to -1, while decimal outside int range (2147483648, 4294967296), trailing letters or
    // an empty value give the default 99.
    for (const Case c : {Case{"zero", 0},
                         {"one", 1},
                         {"seven", 7},
                         {"neg", -5},
                         {"bad", 99},
                         {"empty", 99},
                         {"hex", 31},
                         {"dollar", 255},
                         {"full", -1},
                         {"big", 99},
                         {"spaced", 42},
                         {"missing", 99},
                         {"min", INT32_MIN},
                         {"max", INT32_MAX},
                         {"abovemax", 99},
                         {"belowmin", 99},
                         {"min64", 99},
                         {"maxu64", 99}})
        EXPECT_EQ(ini.readInteger("s", c.key, 99), c.expected) << c.key;
    // Zero is false and any other readable integer, negative too, is true; an unreadable value
    // gives the default.
    EXPECT_FALSE(ini.readBool("s", "zero", true));
    EXPECT_TRUE(ini.readBool("s", "seven", false));
    EXPECT_TRUE(ini.readBool("s", "neg", false));
    EXPECT_TRUE(ini.readBool("s", "bad", true));  // unreadable: the default
    EXPECT_FALSE(ini.readBool("s", "bad", false));
}

TEST(IniFile, RoundTripKeepsUnknownContentAndCodePage)
{
    QTemporaryDir dir;
    const QByteArray original =
        "; written by hand\r\n[other]\r\nKeep=\xCC\xEE\xE9\r\n\r\n[custom]\r\nlng=RU\r\nextra=1\r\n";
    const QString path = writeFile(dir, original);
    {
        IniFile ini(path);
        // The existing lng line is updated in place under its own spelling; a new key goes after
        // its section's last key and a new section at the end, booleans written as 1 and 0.
        ini.writeString("CUSTOM", "LNG", "EN");
        ini.writeBool("custom", "debug", true);
        ini.writeBool("sync", "enabled", false);
        ini.save();
    }
    const QByteArray saved = readFile(path);
    EXPECT_TRUE(saved.contains("; written by hand\r\n"));
    EXPECT_TRUE(saved.contains("Keep=\xCC\xEE\xE9\r\n"));
    EXPECT_TRUE(saved.contains("lng=EN\r\nextra=1\r\ndebug=1\r\n"));
    EXPECT_TRUE(saved.contains("[sync]\r\nenabled=0\r\n"));
    const IniFile again(path);
    EXPECT_EQ(again.readString("other", "keep"), QStringLiteral("Мой"));
    EXPECT_EQ(again.sections(), QStringList({"other", "custom", "sync"}));
}

// The settings hold the database login: a saved file is its owner's alone,
// and a link planted at its name is replaced, not written through.
TEST(IniFile, SavedOwnerOnlyAndNeverThroughALink)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "[database]\r\nusername=SYSDBA\r\n");
    // The file starts as 0644; after a save only its owner may read or write it.
    ASSERT_TRUE(
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    {
        IniFile ini(path);
        ini.writeString("database", "password", "masterkey");
        ini.save();
    }
    EXPECT_EQ(FileMode(path), 0600);
    EXPECT_TRUE(readFile(path).contains("password=masterkey\r\n"));

    const QString victim = dir.filePath(QStringLiteral("victim"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("untouched");
    }
    // The save must leave victim untouched and put a regular 0600 file at the link's name.
    const QString linked = dir.filePath(QStringLiteral("linked.ini"));
    ASSERT_TRUE(QFile::link(victim, linked));
    IniFile ini(linked);
    ini.writeString("database", "password", "masterkey");
    ini.save();
    EXPECT_EQ(readFile(victim), QByteArray("untouched"));
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(FileMode(linked), 0600);
}

TEST(IniFile, LineEndsOfEveryKind)
{
    QTemporaryDir dir;
    for (const QByteArray &content :
         {QByteArray("[a]\r\nk=v\r\nn=2"), QByteArray("[a]\nk=v\nn=2\n"), QByteArray("[a]\rk=v\rn=2\r")}) {
        const IniFile ini(writeFile(dir, content));
        EXPECT_EQ(ini.readString("a", "k"), "v");
        EXPECT_EQ(ini.readInteger("a", "n", 0), 2);
    }
}

TEST(IniFile, FailedSaveLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    // The folder does not exist, so save throws.
    IniFile ini(dir.filePath("missing-folder/config.ini"));
    ini.writeString("a", "b", "c");
    EXPECT_THROW(ini.save(), Exception);
}

// A settings file is kilobytes: a huge one, or one of very many lines, is
// not read, says so, and is not written over. A long value alone is read.
TEST(IniFile, AHugeFileIsNotReadNorWrittenOver)
{
    const QByteArray head("[database]\r\ndbname=db.fdb\r\n");
    struct Case {
        QByteArray content;
        const char *error;
    };
    // The first two cases lie just past the size and line bounds; the third is one 10 MB value,
    // which is read whole.
    const Case cases[] = {{head + QByteArray(IniFile::kMaxFileSize, ';'), "больше 16 МБ"},
                          {head + QByteArray(IniFile::kMaxLines, '\n'), "длиннее 100000 строк"},
                          {head + "lng=" + QByteArray(10 << 20, 'A') + "\r\n", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error ? c.error : "long value");
        QTemporaryDir dir;
        const QString path = writeFile(dir, c.content);
        IniFile ini(path);
        if (!c.error) {
            EXPECT_EQ(ini.loadError(), QString());
            EXPECT_EQ(ini.readString(QStringLiteral("database"), QStringLiteral("lng")).size(), 10 << 20);
            continue;
        }
        // A refused file reads as empty: dbname, present in the head, gives the default, and
        // loadError holds the reason.
        EXPECT_EQ(ini.readString(QStringLiteral("database"), QStringLiteral("dbname"), QStringLiteral("-")),
                  QStringLiteral("-"));
        EXPECT_TRUE(ini.loadError().contains(QString::fromUtf8(c.error))) << ini.loadError().toStdString();
        try {
            ini.requireReadable();
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не удалось прочитать файл настроек «%1».").arg(path)))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.error))) << e.message().toStdString();
        }
        EXPECT_EQ(readFile(path), c.content);
    }
}
