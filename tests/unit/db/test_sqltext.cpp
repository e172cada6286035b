/*
 * Tests the SQL text helpers: rewriteParams turns named markers into positional "?" and returns
 * their names in order, while the macro and quoting helpers substitute and escape text. Each
 * RewriteCase goes through rewriteParams, and both the rewritten SQL and the name list are
 * compared. Markers inside string literals, quoted identifiers and comments must stay untouched.
 */
#include "platform/db/error.h"
#include "platform/db/sqltext.h"
#include "tests/support/qtprint.h"

#include <gtest/gtest.h>

using namespace db;

namespace {

struct RewriteCase {
    const char *name;
    const char *in;
    const char *out;
    // Expected names in order of appearance, one entry per occurrence, so repeated names stay
    // repeated.
    QStringList names;
};

class RewriteParams : public ::testing::TestWithParam<RewriteCase> {};

}  // namespace

TEST_P(RewriteParams, PlacesAndNames)
{
    const RewriteCase &c = GetParam();
    const ParsedSql p = rewriteParams(QString::fromUtf8(c.in));
    EXPECT_EQ(p.sql, QString::fromUtf8(c.out));
    // A bare "?" is expected to yield an empty name, while a lone ":" is left as text with no
    // parameter.
    EXPECT_EQ(p.params, c.names);
}

// The lambda makes each case's name its test suffix, so names must be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteParams,
    ::testing::Values(
        RewriteCase{"ColonName", "select * from t where a = :A", "select * from t where a = ?", {"A"}},
        RewriteCase{"QuestionMarkAndQuotedName",
                    "update t set x = ?x_1 where id = :\"OLD_Id\"",
                    "update t set x = ? where id = ?",
                    {"x_1", "OLD_Id"}},
        RewriteCase{
            "RepeatedName", "select :id, :id from r where k=:id", "select ?, ? from r where k=?", {"id", "id", "id"}},
        RewriteCase{"NotInsideStrings",
                    "select ':no', \":no\" from t where a = :yes",
                    "select ':no', \":no\" from t where a = ?",
                    {"yes"}},
        RewriteCase{"NotInsideDoubledQuote",
                    "select 'it''s :no' from t where b=:b",
                    "select 'it''s :no' from t where b=?",
                    {"b"}},
        RewriteCase{"NotInsideComments",
                    "select a -- :no\nfrom t /* :no ?no */ where c = ?",
                    "select a -- :no\nfrom t /* :no ?no */ where c = ?",
                    {""}},
        RewriteCase{"CyrillicName",
                    "select x from \"Имя\" where \"Имя\".\"Поле\" = :Поле",
                    "select x from \"Имя\" where \"Имя\".\"Поле\" = ?",
                    {"Поле"}},
        RewriteCase{"TimeLiteral", "select cast('10:30' as time) from t", "select cast('10:30' as time) from t", {}},
        RewriteCase{"BareColon", "select 1 from t where a = :", "select 1 from t where a = :", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Macros, ExpandOutsideLiteralsAndComplainWhenMissing)
{
    const QHash<QString, QString> m{{"WH", "a = 1"}, {"ord", "2 desc"}};
    // Lookup ignores case ("@Ord" finds "ord"), and "@x" inside the comment is neither expanded
    // nor reported as missing.
    EXPECT_EQ(expandMacros("select '@wh' from t where @wh /* @x */ order by @Ord", m),
              QString("select '@wh' from t where a = 1 /* @x */ order by 2 desc"));
    // Names come back uppercased and deduplicated, so "@fuel1" and "@Fuel1" give one "FUEL1"; the
    // "@b" inside quotes is skipped.
    EXPECT_EQ(macroNames("select @fuel1, @Fuel1, @wh from t where x = 'a@b'"), QStringList({"FUEL1", "WH"}));
    EXPECT_THROW(expandMacros("select 1 from t where @missing", m), Error);
}

TEST(Quoting, DoublesQuotes)
{
    EXPECT_EQ(quoteLiteral("O'Brien"), QString("'O''Brien'"));
    EXPECT_EQ(quoteIdentifier("a\"b"), QString("\"a\"\"b\""));
}
