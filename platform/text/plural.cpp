/*
 * Chooses among three noun forms from the last two digits of n's magnitude; russianCount puts the
 * number in front.
 */
#include "platform/text/plural.h"

namespace plural {

QString russian(qint64 n, const QString &one, const QString &few, const QString &many)
{
    const qint64 abs = n < 0 ? -n : n;
    const qint64 lastTwo = abs % 100;
    const qint64 last = abs % 10;
    // Checked first: 111 ends in 1 yet takes many, while 121 takes one.
    if (lastTwo >= 11 && lastTwo <= 14) return many;
    if (last == 1) return one;
    if (last >= 2 && last <= 4) return few;
    return many;
}

QString russianCount(qint64 n, const QString &one, const QString &few, const QString &many)
{
    return QString::number(n) + QLatin1Char(' ') + russian(n, one, few, many);
}

}  // namespace plural
