#pragma once

// Names cut short: to a column's length or to the room a cell has. A cut
// that ends on a blank would show it ("Евро-5 , л", "Евро-5 …"): the
// blanks a cut leaves at its end go with it.

#include <QString>

namespace textcut {

// At most `length` positions of `text`, never ending inside a surrogate
// pair; a text that had to be cut has no blanks at its end. A text that
// fits comes back as it is.
QString cutName(const QString &text, qsizetype length);

// A name as shown or printed: without the blanks at its end (a name cut
// elsewhere, before it was stored, keeps the blank the cut left).
QString shownName(const QString &name);

// A text elided to a width ("А-98 Премиум …"): the blanks before the "…"
// go, so it reads "А-98 Премиум…". Any other text comes back as it is.
QString tidyElided(const QString &elided);

}  // namespace textcut
