#pragma once

#include "platform/db/database.h"
#include "platform/db/script.h"
#include "platform/db/transaction.h"
#include "tests/support/qtprint.h"
#include "tests/support/testdatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A fresh database file in a temporary folder (embedded, or on the test
// server when one is named: tests/support/testdatabase.h), made by the
// layer's own create function from a small script, attached as `db`.
class DbTest : public ::testing::Test {
protected:
    static constexpr const char *kScript = R"sql(
create table "Azs" (
  "AzsId" integer not null primary key,
  "Name" varchar(30) not null,
  "Owner" varchar(30)
);
create table "Kinds" (
  "Id" integer not null primary key,
  "Txt" varchar(40),
  "Fixed" char(6),
  "Big" bigint,
  "Money" numeric(15, 2),
  "Real" double precision,
  "Day" date,
  "Moment" timestamp,
  "Memo" blob sub_type text
);
create generator GEN_Id;
set term ^ ;
create procedure "Azs_IU" ("AzsId" integer, "Name" varchar(30), "Owner" varchar(30))
as
begin
  update or insert into "Azs" ("AzsId", "Name", "Owner") values (:"AzsId", :"Name", :"Owner")
    matching ("AzsId");
end^
create procedure "Azs_DEL" ("AzsId" integer)
as
begin
  delete from "Azs" where "AzsId" = :"AzsId";
end^
create procedure "Twice" ("X" integer) returns ("Y" integer)
as
begin
  "Y" = :"X" * 2;
  suspend;
end^
set term ; ^
)sql";

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        params = testdb::Location(dir.filePath(QStringLiteral("test.fdb")));
        db::createDatabase(params, QString::fromUtf8(kScript), db::CreateOptions{8192, false});
        database.attach(params);
    }

    QTemporaryDir dir;
    db::ConnectParams params;
    db::Database database;
};
