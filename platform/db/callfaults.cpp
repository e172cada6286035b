/*
 * Keeps a process-wide call count and a target number in atomics. arm() resets them, and
 * beforeCall() counts each call and throws an Error like a lost connection or a cancel at the
 * target call.
 */
#include "platform/db/callfaults.h"

#include "platform/db/error.h"
#include "platform/db/fbapi.h"

#include <atomic>

namespace db::callfaults {

namespace {

std::atomic<bool> armed{false};
std::atomic<qint64> calls{0};
std::atomic<qint64> target{0};
std::atomic<bool> hit{false};
std::atomic<Kind> kind{Kind::LostConnection};

}  // namespace

// An at of 0 never equals a count, because the first counted call is number 1, so calls are only
// counted.
void arm(qint64 at, Kind k)
{
    calls = 0;
    target = at;
    hit = false;
    kind = k;
    armed = true;
}

void disarm()
{
    armed = false;
    target = 0;
}

qint64 counted() { return calls; }

bool struck() { return hit; }

void beforeCall(const QString &dbname)
{
    if (!armed) return;
    // Only the call whose number equals the target fails: arm(3, …) fails the third call and lets
    // the fourth through.
    const qint64 n = ++calls;
    if (n != target) return;
    hit = true;
    // The texts and codes the watch of a server's calls gives for the real
    // failures.
    if (kind == Kind::Cancelled)
        throw Error(QStringLiteral("Ожидание ответа сервера базы данных «%1» прервано, операция отменена.\n\n"
                                   "operation was cancelled (call %2)")
                        .arg(dbname)
                        .arg(n),
                    {isc_cancelled});
    // Every kind but Cancelled ends here as a lost connection.
    throw Error(QStringLiteral("Нет связи с сервером базы данных «%1».\n\nconnection lost to database (call %2)")
                    .arg(dbname)
                    .arg(n),
                {isc_network_error, isc_lost_db_connection});
}

}  // namespace db::callfaults
