#include "localize.h"

#include "core/globals.h"
#include "platform/base/exception.h"
#include "platform/ini/inifile.h"
#include "platform/base/readfile.h"
#include "platform/text/textdecode.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <functional>
#include <memory>
#include <optional>

namespace {

std::unique_ptr<TLocalizator> instance;
std::unique_ptr<QTranslator> qtTexts;

// Reads a language file line by line: CR, LF or CR LF end a line, empty
// lines are skipped, a last line without an end is taken too. The files are
// code page 1251, or UTF-8 or UTF-16 after a byte-order mark. Lines are at
// most 1023 characters; longer ones are split, as the files never hold them.
void ForEachLine(const QString &path, const std::function<void(const QString &)> &take)
{
    // Far beyond any translation table.
    constexpr qint64 kLargest = 16 * 1024 * 1024;
    std::optional<QByteArray> bytes;
    QString cause;
    try {
        bytes = readfile::read(path, {kLargest, u"файл языка"});
        if (!bytes) cause = QStringLiteral("Файла нет.");
    } catch (const Exception &e) {
        cause = e.message();
    }
    if (!cause.isEmpty()) throw Exception(QStringLiteral("Не удалось открыть файл языка «%1».\n\n%2").arg(path, cause));
    const std::optional<textdecode::Decoded> text = textdecode::decode(*bytes, &cause);
    if (!text) throw Exception(QStringLiteral("Не удалось прочитать файл языка «%1».\n\n%2").arg(path, cause));
    QString line;
    auto flush = [&] {
        if (!line.isEmpty()) take(line);
        line.clear();
    };
    for (QChar c : text->text) {
        if (c == u'\r' || c == u'\n') {
            flush();
            continue;
        }
        line += c;
        if (line.size() == 1023) flush();
    }
    flush();
}

// Leading and trailing blanks and control characters go.
QString TrimControls(const QString &s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && s[from].unicode() <= 32) ++from;
    while (to > from && s[to - 1].unicode() <= 32) --to;
    return s.mid(from, to - from);
}

// A setting named in a message: a value that no folder could have (a whole
// file pasted into the key) is shown by its beginning.
QString Quoted(const QString &value)
{
    constexpr qsizetype kShown = 40;
    return value.size() <= kShown ? value : value.left(kShown) + QChar(0x2026);
}

}  // namespace

bool IsSafeFolderName(const QString &name)
{
    // Far below what a file system allows for one name.
    constexpr qsizetype kLongest = 64;
    if (name.isEmpty() || name.size() > kLongest) return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-'))) return false;
    return true;
}

QString PerspectivesDir() { return AppDataDir() + QStringLiteral("perspectives/"); }

TLocalizator::TLocalizator()
{
    const IniFile config(AppDataDir() + QStringLiteral("config.ini"));
    // Read as empty, it would load the default language without a word.
    config.requireReadable();
    SetLanguage(config.readString(QStringLiteral("custom"), QStringLiteral("lng"), QStringLiteral("RU")));
}

void TLocalizator::SetLanguage(const QString &lng)
{
    if (lng == Language) return;
    if (!IsSafeFolderName(lng)) throw Exception(QStringLiteral("Недопустимый код языка \"%1\"").arg(Quoted(lng)));
    Language = lng.toUpper();
    ResStrings.clear();
    Strings.clear();
    LoadResStrings(FilePath(QStringLiteral("rcstrings.txt"), false), ResStrings);
    LoadStrings(FilePath(QStringLiteral("strings.txt"), false), Strings);
}

void TLocalizator::LoadStrings(const QString &path, QHash<QString, QString> &table)
{
    table.clear();
    ForEachLine(path, [&](const QString &line) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) return;
        const QString key = line.left(eq);
        const QString value = TrimControls(line.mid(eq + 1));
        if (!key.isEmpty() && !value.isEmpty()) table.insert(key, value);
    });
}

void TLocalizator::LoadResStrings(const QString &path, QHash<QString, QString> &table)
{
    table.clear();
    ForEachLine(path, [&](const QString &line) {
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        if (comma < 0) return;
        bool ok = false;
        const int number = line.left(comma).toInt(&ok);
        if (!ok || number == 0) return;
        QString text = TrimControls(line.mid(comma + 1));
        if (text.size() < 2) return;
        if (text.startsWith(QLatin1Char('"'))) text = text.mid(1, text.size() - 2);
        table.insert(QString::number(number), text);
    });
}

QString TLocalizator::FilePath(const QString &fileName, bool usePerspective) const
{
    const QString languageDir = PerspectivesDir() + Language + QLatin1Char('/');
    if (!usePerspective) return languageDir + fileName;
    const QString inProfile = languageDir + perspective_ + QLatin1Char('/') + fileName;
    if (readfile::exists(inProfile)) return inProfile;
    return languageDir + QStringLiteral("default/") + fileName;
}

void TLocalizator::SetPerspective(const QString &perspective)
{
    if (!IsSafeFolderName(perspective))
        throw Exception(QStringLiteral("Недопустимое имя профиля \"%1\"").arg(Quoted(perspective)));
    perspective_ = perspective;
}

QString TLocalizator::ReportTextsFile() const
{
    const QString path = FilePath(QStringLiteral("fastreport.frc"), false);
    return readfile::exists(path) ? path : QString();
}

QString TLocalizator::Translate(const QString &text) const { return Strings.value(text, text); }

TLocalizator &Localizator()
{
    if (!instance) instance = std::make_unique<TLocalizator>();
    return *instance;
}

void ResetLocalizator() { instance.reset(); }

QString Translate(const QString &text)
{
    // Before the localizer exists (or after a failed start) texts stay as
    // their source has them.
    return instance ? instance->Translate(text) : text;
}

void ApplyInterfaceLanguage(const QString &language)
{
    const QLocale wanted(language.toLower());
    // An unknown code gives the C locale; the system's then stays.
    if (language.isEmpty() || wanted.language() == QLocale::C) return;
    const QLocale system = QLocale::system();
    QLocale::setDefault(system.language() == wanted.language() ? system : wanted);

    if (!QCoreApplication::instance()) return;
    if (qtTexts) {
        QCoreApplication::removeTranslator(qtTexts.get());
        qtTexts.reset();
    }
    auto texts = std::make_unique<QTranslator>();
    // "qt_" gathers the texts of every Qt module installed for the language.
    if (texts->load(wanted, QStringLiteral("qt"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(texts.get());
        qtTexts = std::move(texts);
    }
}

QString PluralForm(qint64 count, const QString &one, const QString &few, const QString &many)
{
    const qint64 n = count < 0 ? -count : count;
    const qint64 lastTwo = n % 100, last = n % 10;
    if (lastTwo >= 11 && lastTwo <= 14) return many;
    if (last == 1) return one;
    if (last >= 2 && last <= 4) return few;
    return many;
}
