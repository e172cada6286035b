#include "dbfixture.h"

#include "platform/db/query.h"

using namespace db;

TEST_F(DbTest, InsertAndSelectWithNamedParameters)
{
    Transaction tr(database);
    Query ins(tr, R"(insert into "Azs" ("AzsId", "Name", "Owner") values (:AzsId, :"Name", ?Owner))");
    ins.setParam("azsid", 17);
    ins.setParam("Name", QStringLiteral("АЗС №1 'Центр'"));
    ins.setParam("OWNER", QString());
    ins.exec();
    EXPECT_EQ(ins.rowsAffected(), 1);

    Query q(tr, R"(select "AzsId", "Name", "Owner" from "Azs" where "AzsId" = :id or "AzsId" = :id + 1000)");
    q.setParam("id", 17);
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.record().asInteger("azsid"), 17);
    EXPECT_EQ(q.record().asString("NAME"), QStringLiteral("АЗС №1 'Центр'"));
    EXPECT_TRUE(q.record().isNull("Owner"));
    EXPECT_FALSE(q.next());
}
