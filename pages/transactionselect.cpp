#include "pages/transactionselect.h"

// Every join but the tank states' is outer: a transaction whose station,
// terminal, card, organization, nozzle, tank or fuel row is missing (or a
// code the program has no name for) is still listed, so no stored litre is
// left out of the journal or its sums.
QString CardTransactionSelect()
{
    return QStringLiteral(R"(select t."TransId" as id, t."Date", t."OperId", op."Name" as "Operation",
  tm."Name" as "TermName", a."Name" as "AzsName",
  c."CardNo", o."Name" as "OrgName", c."Owner", c."Description",
  f."FuelName", t."CurLimit", t."Volume", t."CurRest",
  t."Price", t."Money",
  p."PumpNo", p."NozzleNo", cast(p."PumpNo" as varchar(10)) || '-' || p."NozzleNo" as "NozzleName", t."CounterBegin", t."CounterEnd",
  tn."TankNo",
  ts1."Status" as "TankStatusBegin", ts1."Level" as "TankLevelBegin", ts1."Volume" as "TankVolumeBegin",
  ts1."Temperature" as "TankTemperatureBegin", ts1."Density" as "TankDensityBegin", ts1."WaterLevel" as "TankWLevelBegin", ts1."WaterVolume" as "TankWVolumeBegin",
  ts2."Status" as "TankStatusEnd", ts2."Level" as "TankLevelEnd", ts2."Volume" as "TankVolumeEnd",
  ts2."Temperature" as "TankTemperatureEnd", ts2."Density" as "TankDensityEnd", ts2."WaterLevel" as "TankWLevelEnd", ts2."WaterVolume" as "TankWVolumeEnd"
from "CardTransaction" t
left join "CardOperationTypes" op on op."OperId" = t."OperId"
left join "Terminal" tm on tm."TerminalId" = t."TerminalId"
left join "Azs" a on a."AzsId" = t."AzsId"
left join "Card" c on c."CardId" = t."CardId"
left join "Organization" o on o."OrgId" = t."OrgId"
left join "Fuel" f on f."FuelId" = t."FuelId"
left join "Pump" p on p."PumpId" = t."PumpId"
left join "Tank" tn on tn."TankId" = t."TankId"
left join "TankState" ts1 on ts1."TankStateId" = t."TankStateIdBegin"
left join "TankState" ts2 on ts2."TankStateId" = t."TankStateIdEnd"
)");
}
