/*
 * Checks MakeStatus and the card number conversions. CardNumFmt is a global that chooses how a
 * card number is written, so the fixture puts it back to 0 after each test.
 */
#include "core/globals.h"

#include <gtest/gtest.h>

TEST(Globals, MakeStatus)
{
    TOperationStatus s;
    // Code 0 is success and its text is dropped for "OK"; a failure keeps its text, or the code as
    // a number when the text is empty.
    MakeStatus(0, "ignored", s);
    EXPECT_TRUE(s.Ok);
    EXPECT_EQ(s.Code, 0);
    EXPECT_EQ(s.Text, "OK");
    MakeStatus(-5, "", s);
    EXPECT_FALSE(s.Ok);
    EXPECT_EQ(s.Code, -5);
    EXPECT_EQ(s.Text, "-5");
    MakeStatus(-2, "No such file", s);
    EXPECT_EQ(s.Text, "No such file");
}

class CardNumbers : public ::testing::Test {
protected:
    void TearDown() override { CardNumFmt = 0; }
};

TEST_F(CardNumbers, BytesToCardNo)
{
    const uint8_t six[] = {0x00, 0x00, 0x12, 0xAB, 0x0C, 0x7F};
    struct Case {
        uint8_t fmt;
        bool reverse;
        const char *expected;
    };
    // Format 1 puts dashes between bytes, reverse writes the last byte first, and format 2 gives
    // the same as 0 here.
    for (const Case c : {Case{0, false, "000012AB0C7F"},
                         {1, false, "00-00-12-AB-0C-7F"},
                         {0, true, "7F0CAB120000"},
                         {1, true, "7F-0C-AB-12-00-00"},
                         {2, false, "000012AB0C7F"}}) {
        CardNumFmt = c.fmt;
        EXPECT_EQ(BytesToCardNo(six, 6, c.reverse), c.expected) << int(c.fmt) << c.reverse;
    }
    CardNumFmt = 0;
    EXPECT_EQ(BytesToCardNo(six, 0, false), "");
    EXPECT_EQ(BytesToCardNo(six, -1, false), "");
    const uint8_t ten[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    CardNumFmt = 1;
    // With dashes the number stops at seven bytes; without them all ten are written.
    EXPECT_EQ(BytesToCardNo(ten, 10, false), "01-02-03-04-05-06-07");
    CardNumFmt = 0;
    EXPECT_EQ(BytesToCardNo(ten, 10, false), "0102030405060708090A");
}

TEST_F(CardNumbers, CardNoToInt64)
{
    struct Case {
        const char *text;
        int64_t expected;
    };
    // Dashes are skipped and the rest is read as hex, in either case; a bad digit, empty text or a
    // value past INT64_MAX gives 0.
    for (const Case c : {Case{"00-00-00-00-01-0F", 271},
                         {"00000000010F", 271},
                         {"", 0},
                         {"12G4", 0},
                         {"--", 0},
                         {"7FFFFFFFFFFFFFFF", INT64_MAX},
                         {"8000000000000000", 0},
                         {"10000000000000000", 0},
                         {"ab", 171},
                         {"7F0CAB120000", 0x7F0CAB120000LL}})
        EXPECT_EQ(CardNoToInt64(c.text), c.expected) << c.text;
    // Only the first 20 characters count.
    EXPECT_EQ(CardNoToInt64("00-00-00-00-00-00-01-FF"), 1);
}
