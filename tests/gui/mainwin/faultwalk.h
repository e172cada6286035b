#pragma once

// What the walks with a failing database call share: the operator's action
// whose failures are caught and kept, the boxes' language, the sample of
// calls to fail and gfix's look at the file afterwards.

#include "platform/db/callfaults.h"
#include "tests/gui/mainwin/mainwinfixture.h"

#include <QStringList>

#include <functional>
#include <vector>

class QDialog;
namespace grid {
class Grid;
}

// What one walk left behind.
struct WalkResult {
    QStringList escaped;     // failures that got out of the program's code
    QStringList notRussian;  // boxes whose text does not begin in Russian
    QStringList errors;      // the error boxes
    QStringList warnings;    // what the program says in its log or status
};

class FaultWalkTest : public MainWinTest {
protected:
    void TearDown() override;

    // The main window and the card window gone, the shell's globals back.
    void EndWindow();
    // An operator's action: whatever gets out of it got out into Qt.
    void Do(WalkResult &result, const char *what, const std::function<void()> &action);
    // Clicks the dialog's button when it is there and enabled, else closes
    // the dialog as its close box does.
    static void ClickIn(QDialog &d, const char *button);
    // The grid of the page shown.
    grid::Grid *ShownGrid();
    // Takes the boxes shown (and the warnings already in the result) into
    // the result: the error boxes, and every text not in Russian.
    void TakeMessages(WalkResult &result);
    // gfix finds nothing to mend in the data folder's database (when the
    // tool is installed).
    void ExpectSoundFile();

    // The calls to fail, 1-based: every one of `calls` when
    // FUELCARDS_DBFAULT_RUNS is 0, else an even sample of that many (or of
    // `runs` when it is unset), one at random in each stretch.
    static std::vector<qint64> CallsToFail(qint64 calls, qint64 runs);
};
