#pragma once

#include "platform/text/textdecode.h"

#include <QString>
#include <QStringList>

#include <vector>

// A settings file in the INI format the program has always used: code page
// 1251 text (or UTF-8 or UTF-16 after a byte-order mark, kept on writing),
// section and key names matched without regard to case, Booleans
// read as integers (0 false, anything else true) and written "1"/"0", and an
// integer that cannot be read giving the caller's default. Everything the
// program does not know (other sections, keys, comments) is kept in place
// when the file is written back.
class IniFile {
public:
    // The largest file read, and the most lines; a larger one gives
    // loadError(). Each line costs about a hundred bytes of memory.
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
    static constexpr qsizetype kMaxLines = 100000;

    // Reads the file when it exists; a missing file is an empty one. What
    // stands there but is no regular file (a named pipe, a folder, a
    // device), or is no text, is not read: loadError() says why.
    explicit IniFile(QString path);

    const QString &path() const { return path_; }
    // Why the file could not be read, empty when it could (or was missing).
    const QString &loadError() const { return loadError_; }
    // Throws Exception naming the file when it exists but cannot be read;
    // a missing file is no failure: every key then takes its default.
    void requireReadable() const;

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    // Decimal, or hexadecimal written "0x1F" or "$1F".
    int readInteger(const QString &section, const QString &key, int def) const;
    bool readBool(const QString &section, const QString &key, bool def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // Writes the file back; throws Exception when it cannot be written, or
    // was there but could not be read (loadError()). The new text goes to a
    // temporary file first, so a failed write leaves the old file whole.
    void save() const;

    // Reads an integer the way the settings files write them; false when the
    // text is not one.
    static bool parseInteger(const QString &text, int &value);

private:
    struct Line {
        QString key;    // empty for a comment or other line kept as it stands
        QString value;  // the value, or the whole raw line when key is empty
    };
    struct Section {
        QString name;
        std::vector<Line> lines;
    };

    const Section *findSection(const QString &name) const;
    Section &sectionFor(const QString &name);
    const Line *findLine(const QString &section, const QString &key) const;

    QString path_;
    QString loadError_;
    textdecode::Encoding encoding_ = textdecode::Encoding::Cp1251;
    std::vector<Section> sections_;  // the first one, unnamed, holds lines before any header
};
