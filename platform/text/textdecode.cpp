/*
 * Converts file bytes to text and back for UTF-8, UTF-16 LE/BE and code page 1251. decode picks
 * the encoding from a leading byte order mark, or 1251 without one, strips the mark and passes the
 * rest to decodeAs. decodeAs decodes the bytes and then runs notText, so control characters,
 * U+0098 or a lone surrogate half reject the file with a Russian cause. encode writes the mark
 * back for the Unicode encodings, so decode recognises its output again.
 */
#include "platform/text/textdecode.h"

#include "platform/text/cp1251.h"

#include <QStringDecoder>

namespace textdecode {

namespace {

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr char kUtf16LEMark[] = "\xFF\xFE";
constexpr char kUtf16BEMark[] = "\xFE\xFF";

// 1-based: the number of newlines before the position, plus one.
qsizetype lineOf(const QString &text, qsizetype at) { return QStringView(text).left(at).count(u'\n') + 1; }

// Latin text in UTF-16 has a zero byte in every pair, on one side.
bool LooksLikeUtf16(const QByteArray &bytes)
{
    // Fewer than 4 bytes or an odd count is never taken for UTF-16.
    if (bytes.size() < 4 || bytes.size() % 2 != 0) return false;
    qsizetype zeros[2] = {0, 0};
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') ++zeros[i % 2];
    const qsizetype pairs = bytes.size() / 2;
    // Example: "ab" as 61 00 62 00 has two zeros at odd indexes and none at even ones; 2 > 1 pair,
    // so it is taken for UTF-16.
    return (zeros[0] > pairs / 2 && zeros[1] == 0) || (zeros[1] > pairs / 2 && zeros[0] == 0);
}

}  // namespace

QString name(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8: return QStringLiteral("UTF-8");
    case Encoding::Utf16LE: return QStringLiteral("UTF-16 LE");
    case Encoding::Utf16BE: return QStringLiteral("UTF-16 BE");
    case Encoding::Cp1251: break;
    }
    // Cp1251 drops out of the switch, so any value outside the listed ones also gets this name.
    return QStringLiteral("Windows-1251");
}

QString notText(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Tab, LF, VT, FF, CR and 0x1A pass; every other code below 0x20, NUL included, rejects
        // the text.
        const bool control = c < 0x20 && c != u'\t' && c != u'\n' && c != 0x0B && c != 0x0C && c != u'\r' && c != 0x1A;
        // The one byte code page 1251 leaves undefined.
        if (control || c == 0x98)
            return QStringLiteral("Файл не является текстом: в строке %1 символ с кодом %2.")
                .arg(lineOf(text, i))
                .arg(uint(c));
        // A proper pair is skipped whole, so any surrogate that reaches the check below is an
        // unpaired half.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c))
            return QStringLiteral("Файл не является текстом: в строке %1 половина суррогатной пары.")
                .arg(lineOf(text, i));
    }
    // An empty result means the text passed.
    return {};
}

std::optional<QString> decodeAs(const QByteArray &bytes, Encoding encoding, QString *cause)
{
    QString text;
    if (encoding == Encoding::Cp1251) {
        text = cp1251::toUnicode(bytes);
    } else {
        // UTF-16 needs whole units, so an odd byte count fails before decoding is tried; UTF-8 has
        // no such check.
        if (encoding != Encoding::Utf8 && bytes.size() % 2 != 0) {
            if (cause) *cause = QStringLiteral("Файл в кодировке %1 с нечётным числом байтов.").arg(name(encoding));
            return std::nullopt;
        }
        const auto qtEncoding = encoding == Encoding::Utf8      ? QStringConverter::Utf8
                                : encoding == Encoding::Utf16LE ? QStringConverter::Utf16LE
                                                                : QStringConverter::Utf16BE;
        // A mark inside the bytes is a character of the text, not dropped.
        QStringDecoder decoder(qtEncoding,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        text = decoder(bytes);
        if (decoder.hasError()) {
            if (cause)
                *cause = QStringLiteral("Файл не является текстом в кодировке %1: в нём есть недопустимые в ней байты.")
                             .arg(name(encoding));
            return std::nullopt;
        }
    }
    if (QString why = notText(text); !why.isEmpty()) {
        // The hint is added only for 1251, because mark-less UTF-16 is decoded as 1251 and its
        // zero bytes then fail notText.
        if (encoding == Encoding::Cp1251 && LooksLikeUtf16(bytes))
            why += QStringLiteral(
                "\nПохоже, он сохранён в UTF-16 без метки порядка байтов: сохраните его в "
                "кодировке Windows-1251 или в Юникоде с меткой.");
        if (cause) *cause = why;
        return std::nullopt;
    }
    return text;
}

std::optional<Decoded> decode(const QByteArray &bytes, QString *cause)
{
    Encoding encoding = Encoding::Cp1251;
    qsizetype mark = 0;
    if (bytes.startsWith(kUtf8Mark)) {
        encoding = Encoding::Utf8;
        mark = 3;
    } else if (bytes.startsWith(kUtf16LEMark)) {
        encoding = Encoding::Utf16LE;
        mark = 2;
    } else if (bytes.startsWith(kUtf16BEMark)) {
        encoding = Encoding::Utf16BE;
        mark = 2;
    }
    // mid(mark) strips the mark, and with mark 0 the whole input goes through.
    std::optional<QString> text = decodeAs(bytes.mid(mark), encoding, cause);
    if (!text) return std::nullopt;
    return Decoded{std::move(*text), encoding};
}

QByteArray encode(const QString &text, Encoding encoding)
{
    switch (encoding) {
    // No mark for code page 1251; characters outside it become '?'.
    case Encoding::Cp1251: return cp1251::fromUnicode(text);
    // UTF-8 output always gets the mark, unlike toUtf8 alone.
    case Encoding::Utf8: return QByteArray(kUtf8Mark) + text.toUtf8();
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const bool little = encoding == Encoding::Utf16LE;
        QByteArray out(little ? kUtf16LEMark : kUtf16BEMark);
        // Two bytes for the mark plus two for each UTF-16 unit.
        out.reserve(2 + text.size() * 2);
        // Iterates UTF-16 units, so a surrogate pair is written as its two units unchanged.
        for (QChar c : text) {
            const char16_t u = c.unicode();
            const char low = char(u & 0xFF), high = char(u >> 8);
            out += little ? low : high;
            out += little ? high : low;
        }
        return out;
    }
    }
    // Reached only for a value outside the listed encodings.
    return {};
}

}  // namespace textdecode
