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

// Puts the interface language in force for what Qt itself shows and
// formats: Qt's own translations of its standard buttons and file and
// print dialogs, and the language's number and date conventions as the
// default locale. The system locale stays in force only when it speaks the
// interface language (ru_UA for Russian, say); under C/POSIX or another
// language every number and date follows the interface language. Without
// an application object only the locale is set. Calling it again replaces
// what an earlier call installed.
void ApplyInterfaceLanguage(const QString &language);

// The Russian word for a count: one for 1, 21, 31 ..., few for 2-4, 22-24
// ..., many for the rest (5-20, 25-30 ...): "1 строка", "2 строки", "5 строк".
QString PluralForm(qint64 count, const QString &one, const QString &few, const QString &many);

// The folder of the language folders: data/perspectives/ in the data folder.
QString PerspectivesDir();

// Language codes and profile names become folder names: only letters,
// digits, "_" and "-" are accepted, at most 64 of them.
bool IsSafeFolderName(const QString &name);
