#pragma once

// What both walks over the program's windows start from: the window
// conventions and data pages the program's main sets up before its window,
// and the station they open (one terminal, a card, a vehicle).

#include "tests/gui/mainwin/mainwinfixture.h"

#include <memory>

namespace db {
class Database;
}

class WalkTest : public MainWinTest {
protected:
    void SetUp() override;
    // Writes the station into the data folder's database; gives the
    // database, still attached.
    std::unique_ptr<db::Database> SeedStation();
};
