#pragma once

// Internal to platform/db: the client library's entry points and the
// conversion of its failures into db::Error.

#include "platform/db/error.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace db {
class Database;
}

namespace db::fb {

Firebird::IMaster *master();
Firebird::IUtil *util();

// Under the thread sanitizer, the embedded engine's own calls go unwatched
// (scripts/sanitizers/threads.supp): it holds more locks at once than the
// lock-order checker can follow. The sanitizer ends a process that unloads
// such a library, and the client unloads the engine in its exit handlers:
// called after an attach, this keeps the engine, once loaded, to the end.
// Nothing otherwise.
void keepEngineLoaded();

// The server's message for a failed status, every line of it.
Error toError(const Firebird::IStatus *status);
// The client library's failure of an operation cancelled on request.
Error cancelledError();

// A status wrapper for one call sequence; throws FbException on failure.
class Status : public Firebird::ThrowStatusWrapper {
public:
    Status();
    ~Status();
};

// Runs f, turning the client library's exception into db::Error.
template <typename F>
auto guarded(F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const Firebird::FbException &e) {
        throw toError(e.getStatus());
    }
}

// What a call is to the watch: a read of a cursor's rows (a block,
// rowblock.h) is left to finish on its own when the operator cancels its
// wait (serverwait.h). Such work must own everything it touches.
enum class CallKind { Any, Read };

// Runs work against the database's attachment: in place for a local file,
// else on the helper thread while this one watches (serverwait.h). A call
// cancelled there fails with an error that names the server; one whose
// connection had to be closed on our side leaves the database detached.
// A read left to finish on db is waited for first.
void runCall(Database &db, const std::function<void()> &work, CallKind kind = CallKind::Any);
// Waits for a read left to finish on db, as a call of that kind waits
// before it is made; throws as runCall does when that wait is cancelled.
// Whatever kind, once it returns or throws the read is no longer running,
// unless the kind is Read and the operator cancelled the wait again.
void settle(Database &db, CallKind kind);
// A read is left to finish on db.
bool readLeftRunning(const Database &db);
// The attach itself, before there is an attachment to cancel: work must own
// everything it touches, since a server that never answers leaves it
// running behind.
void runAttach(const QString &dbname, const std::function<void()> &work);

// The database's name, for a failure to carry (Error::database()).
const QString &databaseName(const Database &db);

// Whether runCall hands db's calls made on this thread to the helper thread.
bool watchesCalls(const Database &db);
// Within the work of a watched call: the watch has begun to cancel it, so a
// failure from now on is the cancel's, not the work's own.
bool cancelBegun();
// A failure of a watched call that its caller meets only later (a row read
// ahead of it), thrown in the words runCall gives a call's failure.
[[noreturn]] void rethrowLater(const Database &db, std::exception_ptr failure);

// guarded(f), run by runCall; a failure names the database.
template <typename F>
auto call(Database &db, F &&f) -> decltype(f())
{
    using Result = decltype(f());
    try {
        if constexpr (std::is_void_v<Result>) {
            runCall(db, [&] { guarded(f); });
        } else {
            std::optional<Result> result;
            runCall(db, [&] { result.emplace(guarded(f)); });
            return std::move(*result);
        }
    } catch (Error &e) {
        if (e.database().isEmpty()) e.setDatabase(databaseName(db));
        throw;
    }
}

// Releases a reference-counted interface and forgets it.
template <typename T>
void release(T *&ptr)
{
    if (ptr) {
        ptr->release();
        ptr = nullptr;
    }
}

}  // namespace db::fb
