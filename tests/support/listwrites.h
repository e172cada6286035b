#pragma once

// What may come while a terminal's card and vehicle lists are written, run
// end to end against each family's simulated device: the operator's cancel,
// the program's end, a cut line, a request the device refuses, a vehicle
// the device cannot take. Afterwards the device holds every list whole, or
// the mark of each list it no longer holds whole stands on the terminal's
// row and the run has said so. Each family's fixture speaks for its device
// (ListFamily); the cases and their checks are the same for both.

#include "terminal/exchangestore.h"
#include "terminal/terminal.h"
#include "tests/support/heldrequest.h"

#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

// Cards and vehicles a family's fixture seeds for the table: lists that
// take many requests to write.
constexpr int kListCards = 61;
constexpr int kListVehicles = 20;

enum class ListsWritten { Cards, Vehicles, Both };
enum class WhatComes { Cancel, ProgramsEnd, LineCut, WriteError, VehicleRefused };

struct ListCase {
    ListsWritten lists;
    WhatComes what;
};
// Every case there is: a vehicle is refused only where vehicles are written.
std::vector<ListCase> ListCases();
std::string ListCaseName(const ::testing::TestParamInfo<ListCase> &info);
void PrintTo(const ListCase &c, std::ostream *os);

// What a device holds of the lists, as the terminal would use them: each
// card as its number with its limits' volumes, each vehicle as its code.
struct DeviceLists {
    QSet<QString> cards;
    QSet<QString> vehicles;
};

// A family's side of the table, implemented by its exchange fixture. The
// fixture seeds kListCards cards allowed on its terminal.
class ListFamily {
public:
    virtual ~ListFamily() = default;
    virtual db::Database &listDatabase() = 0;
    virtual int listTerminalId() const = 0;
    // The device keeps cards and vehicles in one table, which the card
    // list's write clears.
    virtual bool listsShareOneTable() const = 0;
    // A terminal of the fixture's row on the current link, on the given
    // desk's database (the fixture's when none).
    virtual std::unique_ptr<TTerminal> newTerminal(TTerminalDatabase *desk = nullptr) = 0;
    // The requests of list writes the device has had so far.
    virtual int listRequests() = 0;
    // The device holds its answer to the `at`-th list request from now on
    // (1: the next one) until `held` is released.
    virtual void holdAtListRequest(int at, HeldRequest &held) = 0;
    // The device refuses the `at`-th list request from now on, or, where
    // that one gets no answer, the first it answers after it.
    virtual void refuseListRequest(int at) = 0;
    virtual void cutLine() = 0;
    // A fresh line and link, as after a cut or for the next program.
    virtual void newLine() = 0;
    virtual DeviceLists deviceLists() = 0;
};

// One case of the table at `moments` random moments of the write (the
// refused vehicle has none), each between two whole writes.
void RunListCase(ListFamily &family, const ListCase &c, int moments);

// Two terminal objects on one database, as two desks have: what one writes
// whole, or finds cut, the other tells at its next run and indicator.
void RunTwoDesks(ListFamily &family);

// A mark on the vehicle list, which the terminal no longer writes: where
// the vehicles have a table of their own, it tells how to mend it, and a
// whole write of the list, once it is written again, lifts it; where the
// card list's write clears the one table, a whole card write leaves the
// device holding the cards alone, as the settings ask, and lifts it.
void RunMarkOfAListNoLongerWritten(ListFamily &family);

// A database that keeps no marks (its upgrade could not add the column):
// whole writes are whole, without a word about the mark; a cut write is
// still told in its run, and runs that fail for other reasons are not taken
// for cut lists.
void RunWithoutTheMarkColumn(ListFamily &family);

// A database that refuses to store the mark: one warning in the run's own
// words, a whole write stays whole, and a later run is not told a cut.
void RunWithAMarkTheDatabaseRefuses(ListFamily &family);

}  // namespace testsupport
