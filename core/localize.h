#pragma once

#include <QHash>
#include <QString>

// Translation service: texts are looked up by their Russian source text in
// the language's translation file; template and page files are found
// through the language and site-profile folders, with the profile "default"
// as fallback.
class TLocalizator {
public:
    // Reads [custom] lng of config.ini in the data folder (default "RU").
    TLocalizator();

    // Loads the language's files; nothing happens when Lng is the current
    // language, so an empty code loads nothing. Throws Exception when the
    // code is not a plain folder name or a translation file cannot be read.
    void SetLanguage(const QString &lng);

    // UsePerspective false: the language folder's file. True: the file in
    // the site profile's folder, or in the profile "default" when the
    // profile has none.
    QString FilePath(const QString &fileName, bool usePerspective) const;

    QString Translate(const QString &text) const;

    // The site profile, set by the main window from config.ini.
    void SetPerspective(const QString &perspective);
    const QString &Perspective() const { return perspective_; }

    // Where the report engine finds its interface texts; empty when the
    // language has no such file.
    QString ReportTextsFile() const;

    QString Language;
    QHash<QString, QString> ResStrings;
    QHash<QString, QString> Strings;

    // Line-based readers of the two translation files.
    static void LoadStrings(const QString &path, QHash<QString, QString> &table);
    static void LoadResStrings(const QString &path, QHash<QString, QString> &table);

private:
    QString perspective_ = QStringLiteral("default");
};

// The single instance, created on the first call.
TLocalizator &Localizator();
// Frees the single instance (tests, and the program's end).
void ResetLocalizator();

QString Translate(const QString &text);

// The folder of the language folders: data/perspectives/ in the data folder.
QString PerspectivesDir();

// Language codes and profile names become folder names: only letters,
// digits, "_" and "-" are accepted, at most 64 of them.
bool IsSafeFolderName(const QString &name);
