#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The text of a settings file as an operator's editor may have saved it:
// with a byte-order mark in UTF-8 or UTF-16 (either byte order), as the
// editors of Windows save "Unicode" text, and otherwise in code page 1251,
// the program's own. A file that is no text at all (random bytes, NULs, an
// image) is told apart, so that it is refused rather than read as a file
// without any setting.
namespace textdecode {

enum class Encoding { Cp1251, Utf8, Utf16LE, Utf16BE };

struct Decoded {
    QString text;
    Encoding encoding = Encoding::Cp1251;
};

// By the byte-order mark (dropped from the text), otherwise code page 1251.
// nullopt, with the cause in Russian, for bytes that are no text.
std::optional<Decoded> decode(const QByteArray &bytes, QString *cause);

// The bytes in the one encoding given, without a mark, checked as decode()
// checks them.
std::optional<QString> decodeAs(const QByteArray &bytes, Encoding encoding, QString *cause);

// The text in the encoding, with its byte-order mark for the Unicode ones,
// so that a file is written back as it was found. Code page 1251 writes '?'
// for what it cannot hold.
QByteArray encode(const QString &text, Encoding encoding);

// Why a decoded text is none (a NUL or another control character no text
// file holds, a lone half of a surrogate pair); empty when it is one. Tab,
// the line ends, form feed and the old end-of-file mark are text.
QString notText(const QString &text);

// "UTF-16 LE" and the like, for messages.
QString name(Encoding encoding);

}  // namespace textdecode
