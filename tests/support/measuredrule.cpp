/*
 * Rewrites a database made from the schema into the shape of earlier builds of the tank-state
 * rule. MakeEarlierBuild recreates two procedures from the schema's own text with every line
 * naming the rule cut out, replaces the insert trigger with one that flags a state as measured
 * when its kind is 'book' or its status is 0, and drops the rule's function only after the
 * procedures and trigger no longer name it. MakeDensityRuleBuild replaces the function's body
 * first and then reflags every stored row with it, in a transaction of its own.
 */
#include "tests/support/measuredrule.h"

#include "core/schema/schema.h"
#include "platform/db/query.h"
#include "platform/db/script.h"
#include "platform/db/transaction.h"

#include <QRegularExpression>

namespace measuredrule {

namespace {

// The schema's procedure as it was before it asked the rule: the same text
// without the rule's condition.
db::ScriptStatement withoutTheRule(const QString &name)
{
    db::ScriptStatement statement = schema::SchemaStatement(name);
    // Each match is a whole line naming the rule together with the newline before it, so "x\n  and
    // \"TankStateMeasured\"(...) = 1\ny" becomes "x\ny" and the remaining lines keep their breaks.
    static const QRegularExpression rule(QStringLiteral(R"(\n[^\n]*"TankStateMeasured"[^\n]*)"));
    // Without a multiline option the anchor matches only at the start of the text, so only the
    // statement's leading "create" is replaced and the procedure is altered in place instead of
    // being created again.
    static const QRegularExpression create(QStringLiteral(R"(^\s*create\s+)"));
    statement.sql.remove(rule);
    statement.sql.replace(create, QStringLiteral("create or alter "));
    return statement;
}

}  // namespace

void MakeEarlierBuild(db::Database &database)
{
    {
        db::Transaction tr(database);
        for (const char *name : {"TankStateHistoryByDate", "db_clear"})
            db::executeStatement(tr, withoutTheRule(QString::fromLatin1(name)));
        tr.commit();
    }
    // The trigger body holds semicolons, so the script switches the terminator to ^ around it.
    db::runScript(database, QStringLiteral(R"(
        set term ^ ;
        create or alter trigger "TankState_BI" for "TankState" active before insert position 0
        as
        begin
          if (new."TankStateId" is null) then new."TankStateId" = gen_id(GEN_TankState_Id, 1);
          new."Measured" = iif(new."Kind" = 'book' or new."Status" = 0, 1, 0);
          if (new."WaterVolume" is null and new."WaterLevel" > 0) then
            new."WaterVolume" = "TankVolumeByLevel"(new."TankId", new."WaterLevel");
        end^
        set term ; ^
        drop function "TankStateMeasured";)"));
}

void MakeDensityRuleBuild(db::Database &database)
{
    db::runScript(database, QStringLiteral(R"(
        set term ^ ;
        create or alter function "TankStateMeasured"("Kind" varchar(4), "Status" integer, "Level" double precision,
          "Volume" double precision, "Density" double precision) returns smallint deterministic
        as
        begin
          if ("Kind" = 'book') then return 1;
          if ("Status" = 0 and "Density" > 0 and "Level" >= 0 and "Volume" >= 0) then return 1;
          return 0;
        end^
        set term ; ^)"));
    db::Transaction tr(database);
    // The update has no condition: every state, including those the earlier trigger flagged, gets
    // the new function's value, e.g. status 0 with density 0 becomes 0, and kind 'book' stays 1.
    db::Query q(tr, QStringLiteral(R"(update "TankState"
        set "Measured" = "TankStateMeasured"("Kind", "Status", "Level", "Volume", "Density"))"));
    q.exec();
    tr.commit();
}

}  // namespace measuredrule
