/*
  Rows the program and the procedures rely on.

  System rows (keys 0 and below, left out of every list): organization 0
  stands for "no organization" and card 0 for a card number that no card
  has; "Terminal_Add_Transaction" stores such transactions with them, so
  they stay visible in the card transaction journal.

  Limit kinds: the five kinds the card rules know, offered by the card
  window. Operation codes: see exchange.sql.
*/

insert into "Organization" ("OrgId", "Name") values (0, '<без организации>');
insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Type", "Enabled", "OperId", "LimitType")
  values (0, null, '<неизвестная карта>', 0, 0, 0, 0, 0);

insert into "CardLimitTypes" ("LimitTypeId", "Name", "Enabled") values (0, 'без ограничения', 1);
insert into "CardLimitTypes" ("LimitTypeId", "Name", "Enabled") values (1, 'заказ', 1);
insert into "CardLimitTypes" ("LimitTypeId", "Name", "Enabled") values (2, 'суточный', 1);
insert into "CardLimitTypes" ("LimitTypeId", "Name", "Enabled") values (6, 'месячный', 1);
insert into "CardLimitTypes" ("LimitTypeId", "Name", "Enabled") values (7, 'на одну заправку', 1);

insert into "CardOperationTypes" ("OperId", "Name") values (0, 'выдача');
insert into "CardOperationTypes" ("OperId", "Name") values (2, 'прием');
insert into "CardOperationTypes" ("OperId", "Name") values (3, 'техпролив');
insert into "CardOperationTypes" ("OperId", "Name") values (4, 'техпролив терминала');

commit;
