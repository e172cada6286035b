#include "tests/support/measuredrule.h"

#include "platform/db/script.h"

namespace measuredrule {

void MakeEarlierBuild(db::Database &database)
{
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

}  // namespace measuredrule
