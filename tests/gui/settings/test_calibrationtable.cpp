/*
 * Tests the calibration table's text form. CheckCalibration reads one line per 10 mm of level and
 * returns either the index and message of the first faulty line or the rows it read.
 * CalibrationLines writes a tank's rows back as such lines. FormatVolume and ParseVolume must
 * round-trip a volume in several locales. Each test sets the default locale first, because reading
 * and writing follow it.
 */
#include "settings/calibrationtable.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Builds a QStringList from UTF-8 literals, so the cases can be written as plain C strings.
QStringList Lines(std::initializer_list<const char *> texts)
{
    QStringList lines;
    for (const char *t : texts) lines << QString::fromUtf8(t);
    return lines;
}

// One table case: the lines as typed, how many lines CheckCalibration reads, the expected faulty
// line index (-1 for none) with its message, and the rows expected when nothing is faulty (empty
// otherwise).
struct CheckCase {
    const char *name;
    QStringList lines;
    int lineCount;
    int errorLine;
    const char *error;
    QVector<TCalibrationRow> rows;
};

// gtest prints a failing case by its name rather than dumping the struct's bytes.
void PrintTo(const CheckCase &c, std::ostream *os) { *os << c.name; }

class CalibrationCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CalibrationCheck, FindsTheFirstFaultOrTheRows)
{
    // Reading follows the default locale, so each run fixes it; the expected rows and messages
    // assume Russian.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const CheckCase &c = GetParam();
    // Line i stands for level i*10 mm: in "Rising", " 100" at index 2 gives row {20, 100}, and the
    // blank line at index 1 gives no row.
    const TCalibrationCheck check = CheckCalibration(c.lines, c.lineCount);
    EXPECT_EQ(check.ErrorLine, c.errorLine);
    EXPECT_EQ(check.Error, QString::fromUtf8(c.error));
    const QVector<TCalibrationRow> rows = check.Rows();
    ASSERT_EQ(rows.size(), c.rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Level, c.rows[i].Level) << i;
        EXPECT_EQ(rows[i].Volume, c.rows[i].Volume) << i;
    }
}

// A no-break space, accepted as a digit group separator alongside a plain space.
const QString kNbsp = QString(QChar(0xA0));

// -1 is an input error wherever it stands; other negatives are values only on the first line; a
// later 0 rises but stores no row; lines past the count are ignored and missing ones read as
// blank.
INSTANTIATE_TEST_SUITE_P(
    Table, CalibrationCheck,
    ::testing::Values(
        CheckCase{"Rising", Lines({"0", "", " 100", "250"}), 4, -1, "", {{0, 0}, {20, 100}, {30, 250}}},
        CheckCase{"NotRising", Lines({"0", " ", "100", "100"}), 4, 3, "Значение должно быть больше предыдущего", {}},
        CheckCase{"AllBlank", Lines({" ", " ", " "}), 3, -1, "", {{0, 0}}},
        CheckCase{"GroupsWithBlanks",
                  QStringList{"0", "1 000", QStringLiteral("2") + kNbsp + "500"},
                  3,
                  -1,
                  "",
                  {{0, 0}, {10, 1000}, {20, 2500}}},
        CheckCase{"CommaIsNoGroupHere", Lines({"0", "1,000"}), 2, 1, "Ошибка ввода", {}},
        CheckCase{"MinusOneFirstIsAnInputError", Lines({"-1", "5"}), 2, 0, "Ошибка ввода", {}},
        CheckCase{"MinusOneLaterIsAnInputError", Lines({"0", "10", "-1"}), 3, 2, "Ошибка ввода", {}},
        CheckCase{"MinusOneWithBlanksIsAnInputError", Lines({"-10", " - 1 "}), 2, 1, "Ошибка ввода", {}},
        CheckCase{"MinusOneAfterANegativeFirst", Lines({"-5", "-1"}), 2, 1, "Ошибка ввода", {}},
        CheckCase{"OtherNegativeFirstIsAValue", Lines({"-2", "5"}), 2, -1, "", {{0, -2}, {10, 5}}},
        CheckCase{
            "NegativeLaterMustRise", Lines({"0", "10", "-2"}), 3, 2, "Значение должно быть больше предыдущего", {}},
        // A later 0 is a value that rises, but stores no row.
        CheckCase{"NegativeFirstThenZero", Lines({"-5", "0", "7"}), 3, -1, "", {{0, -5}, {20, 7}}},
        CheckCase{"NegativeFirstThenZeroLast", Lines({"-5", " ", " 0 "}), 3, -1, "", {{0, -5}}},
        CheckCase{"ZeroFirstIsStored", Lines({"0", "5"}), 2, -1, "", {{0, 0}, {10, 5}}},
        CheckCase{"BlankFirstCountsAsZero", Lines({"", "-3"}), 2, 1, "Значение должно быть больше предыдущего", {}},
        CheckCase{"NoNumber", Lines({"0", "1.5"}), 2, 1, "Ошибка ввода", {}},
        CheckCase{"MissingLinesAreBlank", Lines({"0", "10"}), 5, -1, "", {{0, 0}, {10, 10}}},
        CheckCase{"LinesBeyondAreIgnored", Lines({"0", "10", "x"}), 2, -1, "", {{0, 0}, {10, 10}}}),
    [](const ::testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.name); });

// A tank 2500 mm high has 251 lines; rows above the height lengthen the
// table instead of being lost; rows between the 10 mm steps have no line.
TEST(CalibrationLines, OneLinePer10MmRowsAboveTheHeightKept)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // 2500 mm at one line per 10 mm gives levels 0 to 2500, which is 251 lines.
    EXPECT_EQ(CalibrationLines(2500, {}).size(), 251);
    // Height 20 alone would give 3 lines, but the row at 40 extends the table to 5; the row at 15
    // falls between steps and gets no line.
    const QStringList lines = CalibrationLines(20, {{0, 0}, {10, 1500}, {15, 1700}, {40, 9000}});
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[2], QStringLiteral(" "));
    EXPECT_EQ(lines[3], QStringLiteral(" "));
    // The first line, volume 0, is 7 characters long rather than a bare "0".
    EXPECT_EQ(lines[0].size(), 7);
    // Reading the written lines back gives rows at 0, 10 and 40 mm; the 15 mm row is gone.
    const TCalibrationCheck check = CheckCalibration(lines, lines.size());
    ASSERT_EQ(check.ErrorLine, -1);
    ASSERT_EQ(check.Rows().size(), 3);
    EXPECT_EQ(check.Rows()[2].Level, 40);
    EXPECT_EQ(check.Rows()[2].Volume, 9000);
}

// What a line shows reads back as the same volume whatever separator the
// system groups digits with.
TEST(CalibrationLines, ReadsBackWhatItShowsInEveryLocale)
{
    for (const QLocale &locale :
         {QLocale(QLocale::Russian, QLocale::Russia), QLocale(QLocale::English, QLocale::UnitedStates),
          QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France),
          QLocale(QLocale::German, QLocale::Switzerland)}) {
        QLocale::setDefault(locale);
        // Volumes with one, two and three digit groups.
        for (const double volume : {0.0, 999.0, 1234.0, 48250.0, 1234567.0}) {
            const QString shown = FormatVolume(volume);
            std::optional<qint64> read;
            ASSERT_TRUE(ParseVolume(shown, read)) << locale.name().toStdString() << " " << shown.toStdString();
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(*read, qint64(volume)) << locale.name().toStdString();
        }
    }
    // Puts back the Russian default that the other tests assume.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

}  // namespace
