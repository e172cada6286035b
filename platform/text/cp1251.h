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

// Where the first character the code page has no byte for starts in
// `text` (a character beyond the BMP takes two positions), -1 when every
// character has one. What is kept in code page 1251 (the database
// connection, the files) checks with it before a '?' would stand in.
qsizetype firstUnencodable(const QString &text);
// The whole character at `at` (both halves of a surrogate pair).
QString characterAt(const QString &text, qsizetype at);
// At most `length` positions of `text`, never ending inside a surrogate pair.
QString leftOnCharacter(const QString &text, qsizetype length);

}  // namespace cp1251
