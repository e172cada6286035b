#include "platform/text/cp1251.h"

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

// What the database (a WIN1251 connection) cannot keep is found before a
// '?' would stand in for it, and a cut never splits a character in two.
TEST(Cp1251, UnencodableCharactersAndCutsOnACharacter)
{
    const QString smile = QString::fromUcs4(U"\U0001F600");
    struct Case {
        QString text;
        qsizetype first;
        QString character;
    };
    const Case cases[] = {{QStringLiteral("Иванов И.И. №5 «ООО»"), -1, {}},
                          {QStringLiteral("Ivanov ") + smile, 7, smile},
                          {QStringLiteral("a\u00E9"), 1, QStringLiteral("\u00E9")},
                          {QStringLiteral("\u4E2D"), 0, QStringLiteral("\u4E2D")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(cp1251::firstUnencodable(c.text), c.first);
        EXPECT_EQ(cp1251::characterAt(c.text, c.first), c.character);
    }
    const QString owner = QString(29, u'Я') + smile;  // the pair at 29 and 30
    EXPECT_EQ(cp1251::leftOnCharacter(owner, 30), QString(29, u'Я'));
    EXPECT_EQ(cp1251::leftOnCharacter(owner, 31), owner);
    EXPECT_EQ(cp1251::leftOnCharacter(QString(40, u'Я'), 30), QString(30, u'Я'));
}
