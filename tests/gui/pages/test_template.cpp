#include "pages/sqltemplate.h"
#include "tests/gui/pages/pagesfixture.h"

namespace {

struct FillCase {
    const char *name;
    QString sqlTemplate;
    QStringList macros;
    QString orderBy;
    QString expected;
};

TEST(SqlTemplate, LayoutCommentSignsGo)
{
    EXPECT_EQ(TemplateFromLayout(QStringLiteral("select 1 from t /*where 1=1 ?1 order by ?sort*/")),
              QStringLiteral("select 1 from t where 1=1 ?1 order by ?sort"));
}

TEST(SqlTemplate, FillsPlaceholdersOnlyInTheTemplate)
{
    const FillCase cases[] = {
        {"macros and sort", "where 1=1 ?1 and x ?2 order by ?sort", {" and a = :m1_1", " and b = 2"}, "\"B\" ASC",
         "where 1=1  and a = :m1_1 and x  and b = 2 order by \"B\" ASC"},
        {"every use of a macro", "?1 ?1", {"X"}, "", "X X"},
        {"only the first ?sort", "?sort, ?sort", {}, "1  DESC", "1  DESC, ?sort"},
        {"inserted text is not scanned again", "?1 ?2 order by ?sort", {"?2 ?sort", "B"}, "?1",
         "?2 ?sort B order by ?1"},
        {"a macro beyond the count stays", "?1 ?3", {"A"}, "", "A ?3"},
        {"ten is not one followed by zero", "?10 ?1", {"A"}, "", "?10 A"},
        {"string literals are left alone", "'?1' ?1 '?sort' ?sort", {"A"}, "S", "'?1' A '?sort' S"},
        {"an empty macro", "where 1=1 ?1 order by ?sort", {""}, "1  ASC", "where 1=1  order by 1  ASC"},
    };
    for (const FillCase &c : cases)
        EXPECT_EQ(FillTemplate(c.sqlTemplate, c.macros, c.orderBy), c.expected) << c.name;
}

}  // namespace
