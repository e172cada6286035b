#include "platform/db/error.h"

#include "platform/db/fbapi.h"

namespace db {

bool Error::isLockConflict() const noexcept
{
    for (long c : codes_) {
        if (c == isc_lock_conflict || c == isc_update_conflict || c == isc_deadlock || c == isc_lock_timeout)
            return true;
    }
    return false;
}

bool Error::isCancelled() const noexcept { return codes_.contains(isc_cancelled); }

}  // namespace db
