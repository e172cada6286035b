/*
 * Tests TUser: Rights keeps only the six low bits of the permission value, HasRight checks one bit
 * by its index, Check throws "Нет прав" when that bit is missing, and RightNames holds kRightCount
 * names.
 */
#include "core/user.h"
#include "platform/base/exception.h"

#include <gtest/gtest.h>

TEST(User, RightsFromPermissionBits)
{
    struct Case {
        int32_t permissions;
        uint8_t rights;
    };
    // Trace: -1 sets every bit and keeps all six; 64 is bit 6 alone, so 0; 0x43 keeps only 0x03.
    for (const Case c : {Case{5, 0b000101}, {-1, 0b111111}, {64, 0}, {0x7FFFFFC0, 0}, {0x3F, 0x3F}, {0x43, 0x03}}) {
        const TUser u("u", c.permissions);
        EXPECT_EQ(u.Rights, c.rights) << c.permissions;
    }
}

TEST(User, CheckRefusesWithTheMessage)
{
    const TUser u("u", 5);
    EXPECT_TRUE(u.HasRight(0));
    EXPECT_TRUE(u.HasRight(2));
    EXPECT_FALSE(u.HasRight(3));
    EXPECT_NO_THROW(u.Check(2));
    try {
        u.Check(4);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Нет прав"));
    }
    const TUser all("a", -1);
    // Bits 6 and 8 lie outside the six rights, so even all bits set does not grant them.
    EXPECT_FALSE(all.HasRight(8));
    EXPECT_THROW(all.Check(8), Exception);
    EXPECT_FALSE(all.HasRight(6));
}

TEST(User, RightNames)
{
    ASSERT_EQ(RightNames.size(), kRightCount);
    EXPECT_EQ(RightNames[0], QStringLiteral("Редактирование справочников"));
    EXPECT_EQ(RightNames[5], QStringLiteral("Изменение транзакций"));
}
