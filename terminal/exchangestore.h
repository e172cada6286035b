#pragma once

// The database side of a terminal: its row and lists when it is made, and
// the steps of an exchange that the terminal's message window runs in the
// main thread. Each step works in a fresh transaction of the shared
// TTerminalDatabase and ends it (commit, or rollback where a half-done step
// would leave locks) before it returns; a failure is thrown with the text
// the run's log shows.

#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "terminal/exchangedata.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TCard;
class TTerminal;
namespace db {
class Query;
}

// What the terminals use of the main window's database: its connection, one
// transaction shared by every terminal's handlers, and the hook that
// refreshes the main window's pages after an exchange. Made by whoever
// creates the terminals (the device set-up; tests), in the main thread.
class TTerminalDatabase {
public:
    explicit TTerminalDatabase(db::Database &Database);

    db::Database &Database;
    db::Transaction Transaction;
    std::function<void()> RefreshPages;

    // Each handler works in a fresh transaction: whatever an earlier handler
    // left open is rolled back first.
    void Restart();

    // Whether the database keeps the terminals' list marks: one whose
    // upgrade could not add the column ("Terminal"."CutLists") keeps none,
    // the start has said so, and the terminals work without the mark.
    // Asked of the database once; a question that fails is asked again.
    bool KeepsListMarks();

private:
    bool FListMarksKnown = false;
    bool FKeepsListMarks = true;
};

// A transaction's fuel, tank and nozzle as rows of the database, each 0
// where the terminal's lists cannot resolve it (stored as NULL).
struct TransIds {
    int fuelId = 0;
    int tankId = 0;
    int pumpId = 0;
};

// Fuel and tank by their numbers, the nozzle by pump and nozzle number; a
// transaction that names no tank takes the nozzle's, and then that tank's
// fuel when it names no fuel either.
TransIds resolveTransIds(const TTrans &trans, const QList<TFuelRec> &fuels, const QList<TTankRec> &tanks,
                         const QList<TPumpRec> &pumps);

class ExchangeStore {
public:
    ExchangeStore(TTerminalDatabase &database, int terminalId);
    ~ExchangeStore();

    // The terminal's row with its station, every fuel, its tanks and
    // nozzles, into the terminal's fixed fields.
    void loadTerminal(TTerminal &terminal);

    // The lists (TTerminal::ListCards, ListAutos bits) whose last write to
    // the terminal was cut; none when the database keeps no marks or the
    // mark cannot be read now. In a transaction of its own: an indicator
    // may ask while another terminal's step holds the shared one.
    std::optional<int> cutLists();
    // Marks lists as being written (cut until they are whole), or as whole.
    // Nothing to do where the database keeps no marks.
    void markList(int list, bool cut);

    // The number of the last transaction stored for the terminal.
    uint32_t lastTransNo();
    // The lists for writing into the terminal, loaded a slice at a time:
    // each call appends rows until `until` expires (one row at least) and
    // returns true once the list is whole. `begin` starts the load afresh
    // in a fresh transaction, whose cursor the later calls go on with; the
    // cards carry their limits as of the load's start.
    bool loadCards(bool begin, TCardList &cards, const QDeadlineTimer &until);
    bool loadAutos(bool begin, QList<TAutoRec> &autos, const QDeadlineTimer &until);

    // Stores a batch in one database transaction and charges each newly
    // stored record to its card. Nothing of the batch stays when one record
    // fails; the error names that record.
    void saveTransactions(const QList<TTrans> &batch, const TTerminal &terminal);
    // Folds the journal's day totals after a stored batch, outside its
    // transaction, so that a merge that fails (another workstation merging)
    // only waits for the next batch.
    void mergeTransactionDays();

    void saveTankState(const TTankState &state);

    // Records the exchange's result on the terminal's row.
    void complete(bool failed, const QString &errorText);

private:
    // The card as it stands at the transaction's start, null for a number
    // the database does not know.
    std::unique_ptr<TCard> findCard(db::Query &query, const TTrans &trans);
    // True when the record is new; one read again was stored (and charged)
    // by an earlier exchange.
    bool storeTransaction(db::Query &store, const TTrans &trans, const TransIds &ids, const TCard *card);
    void chargeCard(TCard &card, int fuelId, double volume);

    // Opens the cursor of a list's load afresh.
    void beginLoad(const QString &sql);
    // The next row of the load, false (and the cursor gone) at its end.
    bool nextLoaded();

    TTerminalDatabase &database_;
    const int terminalId_;
    std::unique_ptr<db::Query> load_;  // the cursor of the list being loaded
    QDateTime loadStart_;
};
