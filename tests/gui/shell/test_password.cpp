/*
 * Runs VerifyPassword against a table of stored values: fresh hashes, plain text as older
 * databases hold it, and a damaged hash. It checks exact matching, case and empty passwords. A
 * separate test checks that HashPassword yields salted argon2id strings that IsPasswordHash
 * recognises and that fit in 128 characters.
 */
#include "core/password.h"

#include <gtest/gtest.h>

namespace {

struct PasswordCase {
    const char *name;
    const char *stored;  // "#hash:<password>" stands for a fresh hash of that password
    const char *typed;
    bool accepted;
};

// Turns a table entry into the stored value. "#hash:" is six characters, so mid(6) is the password
// to hash, and "#hash:" alone hashes the empty password. Any other text is returned unchanged as a
// plain stored value.
QString Stored(const char *spec)
{
    const QString s = QString::fromUtf8(spec);
    return s.startsWith(QLatin1String("#hash:")) ? HashPassword(s.mid(6)) : s;
}

// Lets gtest print a failing case as its stored and typed texts instead of raw bytes.
void PrintTo(const PasswordCase &c, std::ostream *os) { *os << c.stored << " / " << c.typed; }

class PasswordTable : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordTable, VerifiesHashesAndPlainText)
{
    const PasswordCase &c = GetParam();
    // Each run builds a fresh hash, so the cases do not depend on any fixed salt.
    EXPECT_EQ(VerifyPassword(Stored(c.stored), QString::fromUtf8(c.typed)), c.accepted)
        << "stored " << c.stored << ", typed " << c.typed;
}

// The last argument names each instantiated case after its name field, for example
// Cases/PasswordTable.HashRight.
INSTANTIATE_TEST_SUITE_P(Cases, PasswordTable,
                         ::testing::Values(PasswordCase{"HashRight", "#hash:secret", "secret", true},
                                           PasswordCase{"HashOtherCase", "#hash:secret", "Secret", false},
                                           PasswordCase{"HashTrailingSpace", "#hash:secret", "secret ", false},
                                           PasswordCase{"HashEmptyTyped", "#hash:secret", "", false},
                                           PasswordCase{"EmptyHashEmptyTyped", "#hash:", "", true},
                                           PasswordCase{"EmptyHashTyped", "#hash:", "x", false},
                                           PasswordCase{"CyrillicHashRight", "#hash:Пароль1", "Пароль1", true},
                                           PasswordCase{"CyrillicHashOtherCase", "#hash:Пароль1", "пароль1", false},
                                           // Plain text from a database made before hashing.
                                           PasswordCase{"PlainRight", "old", "old", true},
                                           PasswordCase{"PlainOtherCase", "old", "Old", false},
                                           PasswordCase{"PlainPrefix", "old", "ol", false},
                                           PasswordCase{"PlainLonger", "old", "old1", false},
                                           PasswordCase{"PlainEmptyEmptyTyped", "", "", true},
                                           PasswordCase{"PlainEmptyTyped", "", "x", false},
                                           PasswordCase{"CyrillicPlainRight", "Пароль", "Пароль", true},
                                           PasswordCase{"CyrillicPlainOtherCase", "Пароль", "пароль", false},
                                           // A damaged hash lets nobody in, not even its own text.
                                           PasswordCase{"DamagedHash", "$argon2id$v=19$m=65536,t=2,p=1$broken",
                                                        "$argon2id$v=19$m=65536,t=2,p=1$broken", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Hashing the same text twice gives two different strings, which shows a random salt is part of
// each hash.
TEST(Password, HashIsSaltedArgon2id)
{
    // Both hashes are expected to start with $argon2id$.
    const QString a = HashPassword(QStringLiteral("secret"));
    const QString b = HashPassword(QStringLiteral("secret"));
    EXPECT_TRUE(a.startsWith(QLatin1String("$argon2id$"))) << a.toStdString();
    EXPECT_NE(a, b);
    EXPECT_TRUE(IsPasswordHash(a));
    // Neither plain text nor an empty string counts as a hash, so VerifyPassword can fall back to
    // comparing plain text.
    EXPECT_FALSE(IsPasswordHash(QStringLiteral("secret")));
    EXPECT_FALSE(IsPasswordHash(QString()));
    // The column that stores it holds 128 characters.
    EXPECT_LE(a.size(), 128);
}

}  // namespace
