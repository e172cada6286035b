#include "platform/text/cp1251.h"
#include "platform/text/textcut.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(Cp1251, EveryByteSurvivesTheRoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(char(b));
    const QString text = cp1251::toUnicode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(cp1251::fromUnicode(text), all);
    // Every byte has a character of its own.
    QSet<QChar> distinct(text.begin(), text.end());
    EXPECT_EQ(distinct.size(), 256);
}

TEST(Cp1251, KnownCharacters)
{
    EXPECT_EQ(cp1251::toUnicode(QByteArray("\xC0\xFF\xA8\xB8\xB9\x88")), QStringLiteral("АяЁё№€"));
    EXPECT_EQ(cp1251::fromUnicode(QStringLiteral("Нет прав")), QByteArray("\xCD\xE5\xF2 \xEF\xF0\xE0\xE2"));
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(cp1251::fromUnicode(QStringLiteral("a\u00E9\u4E2D\u0416")), QByteArray("a??\xC6"));
}

TEST(Cp1251, TheFirstCharacterTheCodePageLacksComesWhole)
{
    const struct {
        QString text;
        QString first;
    } cases[] = {
        {QStringLiteral("Иван Ёлкин №5 «€» – 1,5 л"), QString()},
        {QString(), QString()},
        {QStringLiteral("Иван\U0001F600ё"), QStringLiteral("\U0001F600")},
        {QStringLiteral("a\u00E9\u4E2D"), QStringLiteral("\u00E9")},
        {QStringLiteral("Ω и \U0001F600"), QStringLiteral("Ω")},
        // A half of a pair alone is no character of the code page either.
        {QStringLiteral("ab") + QChar(0xD83D), QString(QChar(0xD83D))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(cp1251::firstUnencodable(c.text), c.first);
        // The same verdict as the round trip: no loss exactly when none is found.
        EXPECT_EQ(cp1251::toUnicode(cp1251::fromUnicode(c.text)) == c.text, c.first.isEmpty());
    }
}

// A cut never splits a character in two.
TEST(Cp1251, CutsEndOnACharacter)
{
    const QString smile = QString::fromUcs4(U"\U0001F600");
    const QString owner = QString(29, u'Я') + smile;  // the pair at 29 and 30
    EXPECT_EQ(cp1251::leftOnCharacter(owner, 30), QString(29, u'Я'));
    EXPECT_EQ(cp1251::leftOnCharacter(owner, 31), owner);
    EXPECT_EQ(cp1251::leftOnCharacter(QString(40, u'Я'), 30), QString(30, u'Я'));
}

// A name cut to a length never ends on the blanks the cut leaves; one that
// fits, or one elided to a width, reads as its letters end.
TEST(TextCut, CutNamesKeepNoTrailingBlanks)
{
    struct Case {
        QString text;
        qsizetype length;
        QString cut;
    } cases[] = {
        {QStringLiteral("А-98 Премиум Евро-5 Класс"), 20, QStringLiteral("А-98 Премиум Евро-5")},
        {QStringLiteral("А-98 Премиум Евро-5  Класс"), 21, QStringLiteral("А-98 Премиум Евро-5")},
        {QStringLiteral("А-98 Премиум Евро-5 Класс"), 19, QStringLiteral("А-98 Премиум Евро-5")},
        {QStringLiteral("А-98 Премиум"), 20, QStringLiteral("А-98 Премиум")},
        {QStringLiteral("ДТ "), 20, QStringLiteral("ДТ ")},  // not cut: as it is
        {QStringLiteral("     Х"), 3, QString()},
        {QStringLiteral("Газ"), 0, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(textcut::cutName(c.text, c.length), c.cut);
        EXPECT_EQ(cp1251::leftOnCharacter(c.text, c.length), c.cut);
    }
    EXPECT_EQ(textcut::shownName(QStringLiteral("А-98 Премиум Евро-5 ")), QStringLiteral("А-98 Премиум Евро-5"));
    EXPECT_EQ(textcut::shownName(QStringLiteral(" ДТ")), QStringLiteral(" ДТ"));
    EXPECT_EQ(textcut::tidyElided(QStringLiteral("А-98 Премиум …")), QStringLiteral("А-98 Премиум…"));
    EXPECT_EQ(textcut::tidyElided(QStringLiteral("А-98 Премиум\u00A0…")), QStringLiteral("А-98 Премиум…"));
    EXPECT_EQ(textcut::tidyElided(QStringLiteral("А-98 Премиум")), QStringLiteral("А-98 Премиум"));
    EXPECT_EQ(textcut::tidyElided(QStringLiteral("…")), QStringLiteral("…"));
}
