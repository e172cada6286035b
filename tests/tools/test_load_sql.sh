#!/usr/bin/env bash
# test_load_sql.sh SOURCE_DIR CREATEDB
set -euo pipefail
source_dir=$1
createdb=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
db=$tmp/db.fdb
"$createdb" "$db"
"$source_dir/scripts/load-sql" "$source_dir/tools/examples/site.sql" "$db"

query='set list on; select a."Name" as station, a."Owner" as owner, t."Name" as terminal, f."FuelName" as fuel
  from "Terminal" t join "Azs" a on a."AzsId" = t."AzsId" cross join "Fuel" f order by a."Name";'
expected='STATION АЗС №1 Южная
OWNER ООО "Топливо"
TERMINAL Терминал 1
FUEL ДТ
STATION АЗС №2 Северная
OWNER ООО "Топливо"
TERMINAL Терминал 2
FUEL ДТ'
fail=0
# As a UTF-8 client sees the rows, and as the program's own code page 1251.
utf8=$(echo "$query" | isql-fb -q -ch UTF8 -user SYSDBA "$db" | sed -e 's/  */ /g' -e '/^$/d')
cp1251=$(echo "$query" | isql-fb -q -ch WIN1251 -user SYSDBA "$db" | iconv -f CP1251 -t UTF-8 | sed -e 's/  */ /g' -e '/^$/d')
for got in "$utf8" "$cp1251"; do
  if [ "$got" != "$expected" ]; then
    echo "read back:"; echo "$got"; echo "expected:"; echo "$expected"
    fail=1
  fi
done
exit $fail
