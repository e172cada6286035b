#include "pages/sqltemplate.h"
#include "platform/db/error.h"
#include "platform/db/sqltext.h"
#include "tests/gui/pages/pagesfixture.h"

namespace {

TEST(SqlTemplate, LayoutCommentSignsGo)
{
    EXPECT_EQ(TemplateFromLayout(QStringLiteral("select 1 from t /*where 1=1 @wh order by @sort*/")),
              QStringLiteral("select 1 from t where 1=1 @wh order by @sort"));
}

// Pages and reports fill their templates alike: only the template's own
// macros are replaced; what is put in is never scanned again.
TEST(SqlTemplate, FillsMacrosOnlyInTheTemplate)
{
    const struct {
        const char *name;
        QString sqlTemplate;
        QHash<QString, QString> macros;
        QString expected;
    } cases[] = {
        {"filter and sort",
         "where 1=1 @wh and x @period order by @sort",
         {{"wh", " and a = :fwh_1"}, {"period", " and b = 2"}, {"sort", "\"B\" ASC"}},
         "where 1=1  and a = :fwh_1 and x  and b = 2 order by \"B\" ASC"},
        {"every use of a macro", "@wh @wh", {{"wh", "X"}}, "X X"},
        {"inserted text is not scanned again",
         "@wh @period order by @sort",
         {{"wh", "@period @sort"}, {"period", "B"}, {"sort", "@wh"}},
         "@period @sort B order by @wh"},
        {"a longer name is another macro", "@whole @wh", {{"wh", "A"}, {"whole", "W"}}, "W A"},
        {"string literals are left alone",
         "'@wh' @wh '@sort' @sort",
         {{"wh", "A"}, {"sort", "S"}},
         "'@wh' A '@sort' S"},
        {"an empty macro",
         "where 1=1 @wh order by @sort",
         {{"wh", ""}, {"sort", "1  ASC"}},
         "where 1=1  order by 1  ASC"},
    };
    for (const auto &c : cases) EXPECT_EQ(db::expandMacros(c.sqlTemplate, c.macros), c.expected) << c.name;
    // A macro the template names but nobody fills is an error, never left in the statement.
    EXPECT_THROW(db::expandMacros(QStringLiteral("where 1=1 @wh @period"), {{QStringLiteral("wh"), QString()}}),
                 db::Error);
}

}  // namespace
