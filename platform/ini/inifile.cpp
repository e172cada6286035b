/*
 * Reads an INI settings file into ordered sections of lines, keeping comments and other lines it
 * cannot parse as they were so that save() writes them back. Section 0 has no name and holds the
 * lines before the first header; lookups by name and sections() skip it. Section names and keys
 * match without regard to case and the first match wins; a write changes the first matching line
 * or appends one, in a section added at the end when there is none. A load failure is kept rather
 * than thrown, and save() refuses through requireReadable() so that a file read only partly is
 * never overwritten. The file is written back in the encoding it was found in, with CRLF line
 * ends.
 */
#include "inifile.h"

#include "platform/base/exception.h"
#include "platform/base/privatefile.h"
#include "platform/base/readfile.h"

#include <QRegularExpression>

IniFile::IniFile(QString path) : path_(std::move(path))
{
    // The unnamed section always exists, so sections_.back() is valid before any header is seen.
    sections_.push_back(Section{});
    std::optional<QByteArray> bytes;
    try {
        // A read error is kept in loadError_. When read returns no bytes, the table stays empty
        // with no error, and a later save writes a new file.
        bytes = readfile::read(path_, {kMaxFileSize, u"файл настроек"});
    } catch (const Exception &e) {
        loadError_ = e.message();
        return;
    }
    if (!bytes) return;
    // A CRLF pair counts one and a half: 1000 CRLF lines count 1000 + 500 = 1500.
    if (bytes->count('\n') + bytes->count('\r') / 2 > kMaxLines) {
        loadError_ = QStringLiteral("Файл длиннее %1 строк: это не файл настроек.").arg(kMaxLines);
        return;
    }
    std::optional<textdecode::Decoded> decoded = textdecode::decode(*bytes, &loadError_);
    if (!decoded) return;
    encoding_ = decoded->encoding;
    const QString &text = decoded->text;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &raw = lines[i];
        // Splitting a text that ends in a line end gives an empty last piece; dropping it keeps
        // save from adding a blank line.
        if (i == lines.size() - 1 && raw.isEmpty()) break;  // the line end of the last line
        const QString trimmed = raw.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            // A repeated section name makes a second section, which findSection never returns.
            sections_.push_back(Section{trimmed.mid(1, trimmed.size() - 2).trimmed(), {}});
            continue;
        }
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        // A line without "=" or one that starts with it has no key and is kept as it is.
        const QString key = eq > 0 ? raw.left(eq).trimmed() : QString();
        // A keyless line keeps its raw text in value; a keyed line keeps only its trimmed key and
        // value, so "key = v" is saved as "key=v".
        if (key.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            sections_.back().lines.push_back(Line{{}, raw});
        else
            sections_.back().lines.push_back(Line{key, raw.mid(eq + 1).trimmed()});
    }
}

void IniFile::requireReadable() const
{
    if (!loadError_.isEmpty())
        throw Exception(QStringLiteral("Не удалось прочитать файл настроек «%1».\n\n%2").arg(path_, loadError_));
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    // Starts at 1, so keys before the first header are never found by name.
    for (qsizetype i = 1; i < qsizetype(sections_.size()); ++i)
        if (sections_[i].name.compare(name, Qt::CaseInsensitive) == 0) return &sections_[i];
    return nullptr;
}

IniFile::Section &IniFile::sectionFor(const QString &name)
{
    if (const Section *s = findSection(name)) return const_cast<Section &>(*s);
    sections_.push_back(Section{name, {}});
    return sections_.back();
}

const IniFile::Line *IniFile::findLine(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s) return nullptr;
    for (const Line &line : s->lines)
        if (!line.key.isEmpty() && line.key.compare(key, Qt::CaseInsensitive) == 0) return &line;
    return nullptr;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Line *line = findLine(section, key);
    return line ? line->value : def;
}

bool IniFile::parseInteger(const QString &text, int &value)
{
    QString t = text.trimmed();
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative || t.startsWith(QLatin1Char('+'))) t.remove(0, 1);
    // "-0x10" is negative with base 16 and magnitude 16, giving -16; "$FF" gives 255.
    int base = 10;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    } else if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    }
    // The first character must be a letter or digit, so toULongLong never sees a second sign or a
    // leading blank, as in "--5" or "- 5".
    if (t.isEmpty() || !t[0].isLetterOrNumber()) return false;
    bool ok = false;
    const qulonglong magnitude = t.toULongLong(&ok, base);
    if (!ok) return false;
    // A hexadecimal value may spell all 32 bits: "0xFFFFFFFF" is -1.
    if (base == 16 && !negative && magnitude <= 0xFFFFFFFFULL) {
        value = static_cast<int>(static_cast<quint32>(magnitude));
        return true;
    }
    // Range first: only a magnitude that fits 32 bits is negated.
    if (magnitude > (negative ? 0x80000000ULL : 0x7FFFFFFFULL)) return false;
    // The negation is done in 64 bits, so "-2147483648" (a magnitude of 0x80000000) becomes
    // INT_MIN without overflow.
    value = negative ? static_cast<int>(-static_cast<qint64>(magnitude)) : static_cast<int>(magnitude);
    return true;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const Line *line = findLine(section, key);
    int value = def;
    // def is returned whenever parsing fails, whatever parseInteger left in value.
    if (line && parseInteger(line->value, value)) return value;
    return def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // Any nonzero integer reads as true, and a value that does not parse gives def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    Section &s = sectionFor(section);
    for (Line &line : s.lines)
        if (!line.key.isEmpty() && line.key.compare(key, Qt::CaseInsensitive) == 0) {
            line.value = value;
            return;
        }
    s.lines.push_back(Line{key, value});
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::sectionExists(const QString &section) const { return findSection(section) != nullptr; }

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findLine(section, key) != nullptr;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (qsizetype i = 1; i < qsizetype(sections_.size()); ++i) names << sections_[i].name;
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    if (const Section *s = findSection(section))
        for (const Line &line : s->lines)
            if (!line.key.isEmpty()) names << line.key;
    return names;
}

void IniFile::save() const
{
    // What could not be read is not written over with what little was.
    requireReadable();
    QString text;
    for (qsizetype i = 0; i < qsizetype(sections_.size()); ++i) {
        const Section &s = sections_[i];
        // Section 0 has no header, so its lines come first, before any "[name]".
        if (i > 0) text += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const Line &line : s.lines)
            text +=
                (line.key.isEmpty() ? line.value : line.key + QLatin1Char('=') + line.value) + QStringLiteral("\r\n");
    }
    // Settings files hold the database login: their owner alone reads them,
    // and the whole file is replaced at once, never written through a link.
    // In the encoding the file was found in: an operator's editor that
    // saved it as Unicode reads it back as it was.
    privatefile::writeFile(path_, textdecode::encode(text, encoding_), privatefile::kOwnerOnly);
}
