#pragma once

// A schema database holding the card journal the page selects are tried
// on: 3000 rows, one a minute from 2024-01-01 00:00, volumes repeating.

#include "tests/support/journal.h"
#include "tests/support/schemadbtest.h"

class JournalDbTest : public SchemaDbTest {
protected:
    void SetUp() override
    {
        SchemaDbTest::SetUp();
        testsupport::seedJournalDictionaries(*tr);
        testsupport::seedJournal(*tr, 3000);
        tr->commitRetaining();
    }
};
