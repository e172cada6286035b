/*
 * Exercises the localizer: how a strings file (key=value) and a resource strings file
 * (number,text) are parsed, how the language is taken from config.ini in the application data
 * folder, how Translate looks texts up, which language and profile names are refused, how a
 * profile file falls back to the default folder, the Russian plural forms and the interface
 * locale. The Localizer fixture builds a temporary data folder with an RU language and two
 * profiles, and drops the localizer after each test so the next one reads its config anew.
 */
#include "core/globals.h"
#include "core/localize.h"
#include "platform/base/exception.h"
#include "platform/text/cp1251.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class Localizer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every path the localizer builds is taken relative to this temporary folder.
        SetAppDataDir(dir.path());
        QDir(dir.path()).mkpath("perspectives/RU/default");
        QDir(dir.path()).mkpath("perspectives/RU/north");
        // The RU language's two string files exist but are empty, so a start with RU finds them,
        // while a language without its folder, such as EN in MissingTranslationFileFailsTheStart,
        // must throw.
        put("perspectives/RU/rcstrings.txt", "");
        put("perspectives/RU/strings.txt", "");
    }
    // Localizator() builds its instance on first call, as the "no instance yet" check shows, so
    // without this reset a later test would see an earlier test's language.
    void TearDown() override { ResetLocalizator(); }

    void put(const QString &name, const QByteArray &content)
    {
        QFile f(dir.filePath(name));
        // An ASSERT inside this helper only returns from put, not from the test; the test then
        // fails later on the missing content.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Cleaned so it compares equal to FilePath's result whatever mix of separators or ".." each
    // side carries.
    QString pathOf(const QString &name) const { return QDir::cleanPath(dir.filePath(name)); }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(Localizer, StringsFileRules)
{
    const QByteArray text = cp1251::fromUnicode(QStringLiteral(
        "Отмена=Cancel\r\nДа = Yes\r\nНет=\r\nA=B=C\r\nбез знака\r\n=пусто\r\nX=first\r\nX=second\r\nY=  spaced \t\r\n"));
    QHash<QString, QString> table;
    // The same table is used in all three rounds; since each round yields the same keys, the size
    // of 5 holds whether or not LoadStrings clears it first.
    for (const QByteArray &ends : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        QByteArray content = text;
        content.replace("\r\n", ends);
        // Dropping the final line end checks that a last line without one is still read.
        content.chop(ends.size());  // the last line without a line end
        put("s.txt", content);
        TLocalizator::LoadStrings(dir.filePath("s.txt"), table);
        EXPECT_EQ(table.value(QStringLiteral("Отмена")), "Cancel");
        EXPECT_FALSE(table.contains(QStringLiteral("Да")));
        EXPECT_EQ(table.value(QStringLiteral("Да ")), "Yes");
        EXPECT_FALSE(table.contains(QStringLiteral("Нет")));
        EXPECT_EQ(table.value("A"), "B=C");
        EXPECT_EQ(table.value("X"), "second");
        EXPECT_EQ(table.value("Y"), "spaced");
        EXPECT_EQ(table.size(), 5);
    }
}

TEST_F(Localizer, ResStringsFileRules)
{
    // Only two lines give an entry: the quotes around the text of 65432 are stripped and the
    // spaces around "plain" trimmed, while the lines for 0, the non-numeric x and 12 are left out.
    put("rc.txt", cp1251::fromUnicode(QStringLiteral("0,text\nx,text\n65432,\"Выход\"\n12,a\n7,  plain  \n")));
    QHash<QString, QString> table;
    TLocalizator::LoadResStrings(dir.filePath("rc.txt"), table);
    EXPECT_EQ(table.size(), 2);
    EXPECT_EQ(table.value("65432"), QStringLiteral("Выход"));
    EXPECT_EQ(table.value("7"), "plain");
}

TEST_F(Localizer, LanguageFromConfigAndTranslate)
{
    // The code is written in lower case here, yet the language comes out as "RU".
    put("config.ini", "[custom]\r\nlng=ru\r\n");
    put("perspectives/RU/strings.txt", cp1251::fromUnicode(QStringLiteral("Нет прав=No rights\n")));
    EXPECT_EQ(Translate(QStringLiteral("Нет прав")), QStringLiteral("Нет прав"));  // no instance yet
    EXPECT_EQ(Localizator().Language, "RU");
    EXPECT_EQ(Translate(QStringLiteral("Нет прав")), "No rights");
    // A text with no entry comes back unchanged.
    EXPECT_EQ(Translate(QStringLiteral("Нет")), QStringLiteral("Нет"));
}

TEST_F(Localizer, EmptyLanguageLoadsNothing)
{
    // With an empty language no strings file is read and a file path sits directly under
    // perspectives, with no language folder.
    put("config.ini", "[custom]\r\nlng=\r\n");
    TLocalizator &l = Localizator();
    EXPECT_EQ(l.Language, "");
    EXPECT_TRUE(l.Strings.isEmpty());
    EXPECT_EQ(QDir::cleanPath(l.FilePath("x.txt", false)), pathOf("perspectives/x.txt"));
}

TEST_F(Localizer, MissingTranslationFileFailsTheStart)
{
    put("config.ini", "[custom]\r\nlng=EN\r\n");
    EXPECT_THROW(Localizator(), Exception);
}

TEST_F(Localizer, UnsafeNamesAreRefused)
{
    // Path separators, "..", spaces and dots in a language name are each refused.
    for (const char *bad : {"../RU", "RU/x", "a b", "..", "R.U"}) {
        put("config.ini", QByteArray("[custom]\r\nlng=") + bad + "\r\n");
        EXPECT_THROW(Localizator(), Exception) << bad;
        // Reset after every refused name so the next round builds a fresh instance.
        ResetLocalizator();
    }
    // An empty config gives RU, and the profile name is then checked on its own: letters, digits,
    // '-' and '_' pass, "../../etc" throws.
    put("config.ini", "");
    EXPECT_THROW(Localizator().SetPerspective("../../etc"), Exception);
    EXPECT_NO_THROW(Localizator().SetPerspective("north-2_b"));
}

TEST_F(Localizer, ProfileFallsBackToDefault)
{
    put("config.ini", "");
    put("perspectives/RU/north/report_sum.fr3", "n");
    TLocalizator &l = Localizator();
    l.SetPerspective("north");
    // With true the profile folder is looked in first; report_detail.fr3 does not exist there, so
    // the default folder's path is given even though that file does not exist either, while false
    // gives the language folder itself.
    EXPECT_EQ(QDir::cleanPath(l.FilePath("report_sum.fr3", true)), pathOf("perspectives/RU/north/report_sum.fr3"));
    EXPECT_EQ(QDir::cleanPath(l.FilePath("report_detail.fr3", true)),
              pathOf("perspectives/RU/default/report_detail.fr3"));
    EXPECT_EQ(QDir::cleanPath(l.FilePath("strings.txt", false)), pathOf("perspectives/RU/strings.txt"));
}

// Counts take the Russian word's form by their last two digits.
TEST(PluralForm, RussianFormsByTheLastDigits)
{
    // Trace: 112 ends in 12, which like 11 to 14 takes "строк"; 1002 ends in 02, so "строки"; 21
    // and 101 end in 1 outside 11, so "строка"; -1 also gives "строка".
    const struct {
        qint64 count;
        const char *form;
    } cases[] = {{0, "строк"},   {1, "строка"},  {2, "строки"},    {4, "строки"},  {5, "строк"},   {11, "строк"},
                 {12, "строк"},  {14, "строк"},  {20, "строк"},    {21, "строка"}, {22, "строки"}, {101, "строка"},
                 {111, "строк"}, {112, "строк"}, {1002, "строки"}, {-1, "строка"}};
    for (const auto &c : cases)
        EXPECT_EQ(PluralForm(c.count, "строка", "строки", "строк"), QString::fromUtf8(c.form)) << c.count;
}

// The interface language decides the default locale unless the system's
// speaks it; Qt's own texts load with it.
TEST(InterfaceLanguage, TheSystemLocaleStaysOnlyWhenItSpeaksTheLanguage)
{
    // The default locale is process-wide; it is saved here and restored at the end so later tests
    // do not run under the one set here.
    const QLocale before;
    ApplyInterfaceLanguage("RU");
    if (QLocale::system().language() == QLocale::Russian)
        EXPECT_EQ(QLocale(), QLocale::system());
    else
        EXPECT_EQ(QLocale().language(), QLocale::Russian);
    // Holds in both branches, since a Russian system locale also writes a comma.
    EXPECT_EQ(QLocale().decimalPoint(), ",");
    // An unknown code leaves the locale as it was.
    const QLocale now;
    // A code with no known language must leave the default locale as it was.
    ApplyInterfaceLanguage("QQ");
    EXPECT_EQ(QLocale(), now);
    QLocale::setDefault(before);
}
