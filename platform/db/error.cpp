/*
 * Classifies database failures by the status codes they carry and builds the text shown to the
 * operator, putting a heading that names the database above the engine's message.
 */
#include "platform/db/error.h"

#include "platform/db/fbapi.h"

#include <algorithm>

namespace db {

bool Error::isLockConflict() const noexcept
{
    for (long c : codes_) {
        if (c == isc_lock_conflict || c == isc_update_conflict || c == isc_deadlock || c == isc_lock_timeout)
            return true;
    }
    return false;
}

QString Error::shownText() const
{
    const QString &text = message();
    // The script of the first letter decides: Cyrillic marks a message the program wrote itself,
    // which is shown as it stands.
    const auto letter = std::find_if(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
    const bool russian = letter != text.end() && letter->script() == QChar::Script_Cyrillic;
    if (russian || database_.isEmpty()) return text;
    return QStringLiteral("Ошибка базы данных «%1».\n\n%2").arg(database_, text);
}

bool Error::isCancelled() const noexcept { return codes_.contains(isc_cancelled); }

}  // namespace db
