/*
 * Cuts names to a length or to an elided width and drops the blanks the cut leaves at the end. All
 * three functions walk back over whitespace through endWithoutBlanks.
 */
#include "platform/text/textcut.h"

namespace textcut {

namespace {

constexpr QChar kEllipsis(0x2026);

qsizetype endWithoutBlanks(const QString &text, qsizetype end)
{
    while (end > 0 && text.at(end - 1).isSpace()) --end;
    return end;
}

}  // namespace

QString cutName(const QString &text, qsizetype length)
{
    if (text.size() <= length) return text;
    // A negative length cuts to nothing.
    qsizetype end = qMax<qsizetype>(0, length);
    // Example: "ab" and an emoji (4 units), length 3: the pair straddles the cut, so end becomes 2
    // and "ab" is returned.
    if (end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate()) --end;
    return text.left(endWithoutBlanks(text, end));
}

QString shownName(const QString &name) { return name.left(endWithoutBlanks(name, name.size())); }

QString tidyElided(const QString &elided)
{
    if (!elided.endsWith(kEllipsis)) return elided;
    const qsizetype end = endWithoutBlanks(elided, elided.size() - 1);
    // A text that was nothing but blanks before the mark keeps the mark.
    return elided.left(end) + kEllipsis;
}

}  // namespace textcut
