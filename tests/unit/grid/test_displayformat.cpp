/*
 * Table-driven checks of the grid's display formatting under fixed local separators. They cover
 * number layouts with sections, grouping and literal text, date layouts in either letter case, and
 * the type-based choice made by formatValue. Each parameterised suite feeds one array row per
 * instance to formatFloat or formatDateTime, and it prints the layout on failure.
 */
#include "platform/db/record.h"
#include "platform/grid/displayformat.h"
#include "tests/support/qtprint.h"

#include <gtest/gtest.h>

namespace {

// The separators of an operator's desktop here: decimal comma, blank
// between thousands.
grid::FormatSettings local()
{
    // Every separator is set here and passed in explicitly, so the expected strings below follow
    // this comma-and-blank form.
    grid::FormatSettings s;
    s.decimalSeparator = QLatin1Char(',');
    s.thousandSeparator = QLatin1Char(' ');
    s.dateSeparator = QLatin1Char('.');
    s.timeSeparator = QLatin1Char(':');
    return s;
}

struct NumberCase {
    const char *format;
    double value;
    const char *expected;
};

// Semicolons split a layout into positive, negative and zero sections, and '#' as the zero section
// shows nothing. A value that rounds to zero in the first section, like 0.04 under 0.0, also takes
// the zero section. For example, ",0.00" on -1234.567 rounds to 1234.57, groups as "1 234" and
// uses the comma, giving "-1 234,57".
const NumberCase kNumbers[] = {
    {",0.00", 1234.5, "1 234,50"},
    {",0.00", -1234.567, "-1 234,57"},
    {",0.00", 0, "0,00"},
    {",0.00", -0.001, "0,00"},  // no minus before a zero
    {",0", 1234567.4, "1 234 567"},
    {",0", 0.5, "1"},  // halves away from zero
    {",0", -2.5, "-3"},
    {",#", 1234, "1 234"},
    {",#", 0, ""},
    {"0.;0.;#", 12.6, "13"},
    {"0.;0.;#", -12.4, "12"},  // the negative section writes no minus
    {"0.;0.;#", 0, ""},
    {"0.;0,;#", -3, "3"},
    {"0.0;-0.0;#", -5.25, "-5,3"},
    {"0.0;-0.0;#", 15.04, "15,0"},
    {"0.0;-0.0;#", 0.04, ""},  // rounds to zero: the zero section
    {"0.0000;0.0000;#", 0.8345, "0,8345"},
    {"0.0000;0.0000;#", 0, ""},
    {"#,##0.00", 1234.5, "1 234,50"},
    {"#,##0.00", 0.5, "0,50"},
    {"#,##0.00", 9876543.21, "9 876 543,21"},
    {"0.##", 2.5, "2,5"},
    {"0.##", 2, "2"},
    {"Записей:  0", 12345, "Записей:  12345"},
    {"Записей:  0", 0, "Записей:  0"},
    {"0 'л'", 7, "7 л"},
};

class NumberFormat : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberFormat, ShowsTheValueAsTheLayoutAsks)
{
    const NumberCase &c = GetParam();
    // Layouts hold Cyrillic literals, so both sides go through fromUtf8, and the streamed layout
    // and value name the failing case.
    EXPECT_EQ(grid::formatFloat(QString::fromUtf8(c.format), c.value, local()), QString::fromUtf8(c.expected))
        << c.format << " " << c.value;
}

INSTANTIATE_TEST_SUITE_P(Formats, NumberFormat, ::testing::ValuesIn(kNumbers));

struct DateCase {
    const char *format;
    const char *expected;
};

// The cases show that mm after hh is minutes and mm elsewhere is the month, that nn is always
// minutes, and that '/' prints the date separator, a dot here.
const DateCase kDates[] = {
    {"dd.mm.yy hh:mm", "05.03.24 07:09"},
    {"DD.MM.YY HH:NN", "05.03.24 07:09"},
    {"dd.mm.yyyy", "05.03.2024"},
    {"d.m.yy", "5.3.24"},
    {"dd/mm/yyyy hh:nn:ss", "05.03.2024 07:09:04"},
    {"hh:mm", "07:09"},
    {"h:nn am/pm", "7:09 am"},
    {"yyyy-mm-dd 'в' hh:nn", "2024-03-05 в 07:09"},
};

class DateFormat : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateFormat, ShowsTheMomentAsTheLayoutAsks)
{
    // Every field of this moment (day 5, month 3, hour 7, minute 9, second 4) differs, so each
    // case shows which field a letter took and whether it was padded.
    const QDateTime moment(QDate(2024, 3, 5), QTime(7, 9, 4));
    EXPECT_EQ(grid::formatDateTime(QString::fromUtf8(GetParam().format), moment, local()),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Formats, DateFormat, ::testing::ValuesIn(kDates));

TEST(FormatValue, ChoosesByTheValuesType)
{
    const grid::FormatSettings s = local();
    // A null value is empty whatever layout the column has.
    EXPECT_EQ(grid::formatValue(QVariant(), ",0.00", s), QString());
    EXPECT_EQ(grid::formatValue(42, "", s), "42");
    EXPECT_EQ(grid::formatValue(qlonglong(1234567), ",0", s), "1 234 567");
    EXPECT_EQ(grid::formatValue(12.5, "", s), "12,5");
    // The Decimal shown as "1234,50" keeps its two places with no layout and is grouped only when
    // the layout asks for it.
    EXPECT_EQ(grid::formatValue(QVariant::fromValue(db::Decimal{123450, 2}), "", s), "1234,50");
    EXPECT_EQ(grid::formatValue(QVariant::fromValue(db::Decimal{123450, 2}), ",0.00", s), "1 234,50");
    EXPECT_EQ(grid::formatValue(QDate(2024, 3, 5), "", s), "05.03.2024");
    // A date-time at midnight shows as the date alone, while any other time adds hh:mm:ss.
    EXPECT_EQ(grid::formatValue(QDateTime(QDate(2024, 3, 5), QTime(0, 0)), "", s), "05.03.2024");
    EXPECT_EQ(grid::formatValue(QDateTime(QDate(2024, 3, 5), QTime(7, 9, 4)), "", s), "05.03.2024 07:09:04");
    // A text field shows its text whatever number format the column has.
    EXPECT_EQ(grid::formatValue(QStringLiteral("А-95"), ",0.00", s), QStringLiteral("А-95"));
    // formatNumber takes a count of decimals instead of a layout and still groups, so 1234.567 at
    // 0 places rounds to "1 235".
    EXPECT_EQ(grid::formatNumber(1234.567, 2, s), "1 234,57");
    EXPECT_EQ(grid::formatNumber(1234.567, 0, s), "1 235");
}

}  // namespace
