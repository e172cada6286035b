#pragma once

#include <QByteArray>
#include <QString>

// Code page 1251: the program's files, the terminals' wire texts and the
// database connection all speak it. Every one of the 256 bytes has a
// character (0x98, undefined in the code page, maps to U+0098), so bytes
// survive a round trip; characters outside the code page become '?'.
namespace cp1251 {

QString toUnicode(const QByteArray &bytes);
QString toUnicode(const char *data, qsizetype size);
QByteArray fromUnicode(const QString &text);

// One character; '?' when the code page has no such character.
char fromUnicodeChar(QChar c);

// The first character of the text the code page cannot hold (an emoji, a
// letter of another script), whole: both halves of a surrogate pair. Empty
// when every character has its byte. The database connection stores such a
// character as '?' without a word, so what the operator types is checked
// against it before it goes there.
QString firstUnencodable(const QString &text);
// At most `length` positions of `text`, never ending inside a surrogate pair
// nor, when it had to be cut, on a blank (textcut::cutName).
QString leftOnCharacter(const QString &text, qsizetype length);

}  // namespace cp1251
