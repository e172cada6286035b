/*
 * Keeps one process-wide table of translations for the engine's Russian texts, which loadUiTexts
 * fills and uiText reads. A load first empties the table and then reads the file with a size cap.
 * It decodes the bytes by their byte order mark, or else as UTF-8 with code page 1251 as the
 * fallback, and keeps each "key=value" line. uiText falls back to its own argument, so an empty
 * table means Russian everywhere.
 */
#include "platform/report/uitexts.h"

#include "platform/base/exception.h"
#include "platform/base/readfile.h"
#include "platform/text/textdecode.h"

#include <QStringDecoder>
#include <QHash>
#include <QStringList>

#include <optional>

namespace report {

namespace {

// Far beyond any table of the engine's texts.
constexpr qint64 kLargest = 4 * 1024 * 1024;

QHash<QString, QString> &table()
{
    static QHash<QString, QString> texts;
    return texts;
}

}  // namespace

// A text missing from the table comes back unchanged, so an empty table shows the Russian texts.
QString uiText(const QString &russian) { return table().value(russian, russian); }

bool loadUiTexts(const QString &path, QString *cause)
{
    // Cleared before anything is read, so a failed load leaves Russian texts in place, not the
    // previous translations.
    table().clear();
    if (path.isEmpty()) return true;
    QString why;
    const auto fail = [&] {
        if (cause) *cause = why;
        return false;
    };
    // A language file: nothing that is no regular file is waited on.
    std::optional<QByteArray> bytes;
    try {
        bytes = readfile::read(path, {kLargest, u"файл языка"});
    } catch (const Exception &e) {
        why = e.message();
        return fail();
    }
    // A read that yields no bytes counts as a missing file.
    if (!bytes) {
        why = QStringLiteral("Файла нет.");
        return fail();
    }
    QString text;
    // These are the marks decode() recognises; it strips the mark and decodes the rest in the
    // encoding the mark names.
    if (bytes->startsWith("\xEF\xBB\xBF") || bytes->startsWith("\xFF\xFE") || bytes->startsWith("\xFE\xFF")) {
        std::optional<textdecode::Decoded> decoded = textdecode::decode(*bytes, &why);
        if (!decoded) return fail();
        text = std::move(decoded->text);
    } else {
        // UTF-8, or the code page the program's other language files are in.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8(*bytes);
        // Valid UTF-8 is still retried as code page 1251 when notText finds control characters,
        // lone surrogates or U+0098 in the result.
        if (utf8.hasError() || !textdecode::notText(text).isEmpty()) {
            std::optional<QString> single = textdecode::decodeAs(*bytes, textdecode::Encoding::Cp1251, &why);
            if (!single) return fail();
            text = std::move(*single);
        }
    }
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // eq <= 0 skips lines with no '=' and lines whose key would be empty; the split is at the
        // first '=', so a translation may itself contain '='.
        if (line.isEmpty() || line.startsWith(u';') || eq <= 0) continue;
        const QString value = line.mid(eq + 1).trimmed();
        // Empty translations are dropped so the Russian text stands, and a repeated key replaces
        // the earlier line's value.
        if (!value.isEmpty()) table().insert(line.left(eq).trimmed(), value);
    }
    return true;
}

}  // namespace report
