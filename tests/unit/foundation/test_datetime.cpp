/*
 * Checks the conversion between QDateTime and a fractional day count that starts at midnight of
 * 1899-12-30, the reading of wall-clock time as local Unix seconds, and the program's own format
 * patterns.
 */
#include "platform/base/datetime.h"

#include <gtest/gtest.h>

TEST(DateTime, DayCountBothWays)
{
    struct Case {
        QDateTime moment;
        double days;
    };
    // Before day 0 the whole part and the fraction are taken apart: -1.25 is day -1 (29 December)
    // at a quarter day (06:00), not 28 December 18:00.
    const Case cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},   {QDateTime(QDate(1900, 1, 1), QTime(18, 0)), 2.75},
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0)), 25569.0}, {QDateTime(QDate(2024, 3, 10), QTime(12, 0)), 45361.5},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(datetime::toDayCount(c.moment), c.days) << c.moment.toString().toStdString();
        EXPECT_EQ(datetime::fromDayCount(c.days), c.moment) << c.days;
    }
    // Rounding to the millisecond never yields 24:00.
    EXPECT_EQ(datetime::fromDayCount(45361.9999999999), QDateTime(QDate(2024, 3, 11), QTime(0, 0)));
}

TEST(DateTime, LocalUnixSecondsReadTheWallClock)
{
    const QDateTime wall(QDate(2024, 3, 10), QTime(14, 30, 5));
    const qint64 seconds = datetime::toLocalUnixSeconds(wall);
    EXPECT_EQ(seconds, (45361 - datetime::kUnixEpochDays) * 86400LL + 14 * 3600 + 30 * 60 + 5);
    EXPECT_EQ(datetime::fromLocalUnixSeconds(seconds), wall);
}

TEST(DateTime, ProgramPatterns)
{
    const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9, 45));
    EXPECT_EQ(datetime::format("dd.mm.yy hh:nn:ss.zzz", t), "05.03.24 07:08:09.045");
    // After an hour field mm is read as minutes, as nn is, while in the date it stays the month.
    EXPECT_EQ(datetime::format("dd.mm.yyyy hh:mm:ss", t), "05.03.2024 07:08:09");
    EXPECT_EQ(datetime::format("d.m.yy h:n", t), "5.3.24 7:8");
    EXPECT_EQ(datetime::format("hh:nn:ss", t), "07:08:09");
    EXPECT_EQ(datetime::format("'at' hh\"h\"", t), "at 07h");
}
