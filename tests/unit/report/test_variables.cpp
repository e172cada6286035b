// Report variables as the sale documents keep their header fields.
#include "platform/base/exception.h"
#include "platform/report/report.h"
#include "reports/reportUtils.h"

#include <QLocale>

#include <gtest/gtest.h>

// The literal form wraps the text in single quotes and doubles each quote inside it, so
// "O'Brien's" is stored as 'O''Brien''s'. A single quote becomes four quote marks, and the empty
// text becomes two. GetReportVar must undo exactly that, which is why every case also reads the
// value back.
TEST(ReportVariables, TextsAreStoredAsLiteralsAndReadBack)
{
    report::Report r;
    struct Case {
        const char *value, *stored;
    };
    // Every case writes the same name, OrgTo, so each write replaces the last one.
    for (const Case &c : {Case{"ООО \"Ромашка\"", "'ООО \"Ромашка\"'"}, Case{"O'Brien's", "'O''Brien''s'"},
                          Case{"", "''"}, Case{"'", "''''"}}) {
        SetReportVar(r, QStringLiteral("OrgTo"), QString::fromUtf8(c.value));
        EXPECT_EQ(r.variable(QStringLiteral("OrgTo")), QString::fromUtf8(c.stored));
        EXPECT_EQ(GetReportVar(r, QStringLiteral("OrgTo")), QString::fromUtf8(c.value));
    }
    // After four writes to one name, one variable remains, not four.
    EXPECT_EQ(r.layout().variables.size(), 1u);
}

TEST(ReportVariables, ReadingFollowsTheLiteralRules)
{
    report::Report r;
    struct Case {
        const char *stored, *read;
    };
    // A stored value that does not open with a quote, such as the expression "Date + 1", is read
    // back as it stands. An unclosed literal loses its last character, so "'unclosed" reads
    // "unclose", and a lone quote reads empty.
    for (const Case &c : {Case{"", ""}, Case{"Date + 1", "Date + 1"}, Case{"'a''b'", "a'b"},
                          Case{"'unclosed", "unclose"}, Case{"'", ""}}) {
        r.setVariable(QStringLiteral("V"), QString::fromUtf8(c.stored));
        EXPECT_EQ(GetReportVar(r, QStringLiteral("V")), QString::fromUtf8(c.read)) << c.stored;
    }
    // An unknown name reads as a null QString, not as an error.
    EXPECT_EQ(GetReportVar(r, QStringLiteral("Missing")), QString());
}

TEST(ReportVariables, DatesUseTheFixedFormWhateverTheLocale)
{
    // English (US) is made the default locale so that any locale-dependent date form would differ
    // from the fixed dd.MM.yyyy hh:mm:ss one. The saved locale is put back on the last line, which
    // EXPECT failures do not skip.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    report::Report r;
    const QDateTime moment(QDate(2026, 2, 3), QTime(4, 5, 6));
    SetReportVarDate(r, QStringLiteral("DocDate"), moment);
    EXPECT_EQ(r.variable(QStringLiteral("DocDate")), u"'03.02.2026 04:05:06'");
    EXPECT_EQ(GetReportVarDate(r, QStringLiteral("DocDate")), moment);
    // A stored date without a time reads as midnight of that day.
    r.setVariable(QStringLiteral("DovDate"), QStringLiteral("'28.12.2025'"));
    EXPECT_EQ(GetReportVarDate(r, QStringLiteral("DovDate")), QDateTime(QDate(2025, 12, 28), QTime(0, 0)));
    // Empty: the current moment.
    const QDateTime now = GetReportVarDate(r, QStringLiteral("Nothing"));
    // The check allows five seconds between the read and this comparison.
    EXPECT_LE(std::abs(now.secsTo(QDateTime::currentDateTime())), 5);
    // Not a date: the conversion error.
    r.setVariable(QStringLiteral("Bad"), QStringLiteral("'вчера'"));
    EXPECT_THROW(GetReportVarDate(r, QStringLiteral("Bad")), Exception);
    QLocale::setDefault(previous);
}

// The overloads without a report argument use MainReport(), so the variable lands in that shared
// engine. Clearing it at the end keeps it from leaking into later tests.
TEST(ReportVariables, TheMainEngineIsShared)
{
    SetReportVar(QStringLiteral("No"), QStringLiteral("12"));
    EXPECT_EQ(MainReport().variable(QStringLiteral("No")), u"'12'");
    EXPECT_EQ(GetReportVar(QStringLiteral("No")), u"12");
    MainReport().clear();
}
