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
