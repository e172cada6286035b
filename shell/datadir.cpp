#include "shell/datadir.h"

#include "core/schema/schema.h"
#include "platform/base/exception.h"
#include "platform/ini/inifile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

void CopyMissing(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        // Whatever stands there is the operator's, a link that leads nowhere
        // too: its reader says what is wrong with it.
        const QFileInfo standing(target);
        if (standing.exists() || standing.isSymLink()) continue;
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target))
            throw Exception(QStringLiteral("Не удалось скопировать файл «%1» в папку данных.\n\n"
                                           "Cannot copy \"%1\" to \"%2\"")
                                .arg(source, target));
        // The shipped files may be read-only in a source or system folder;
        // the operator's copies are the operator's to change.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::ReadOwner | QFile::WriteOwner);
    }
}

}  // namespace

void RequireStartSettings(const IniFile &File)
{
    if (!File.loadError().isEmpty())
        throw Exception(QStringLiteral("Не удалось прочитать файл настроек «%1».\nПрограмма завершает работу.\n\n%2")
                            .arg(File.path(), File.loadError()));
}

QString DataDirSetting(const QStringList &Arguments)
{
    const QString option = QStringLiteral("--data");
    for (qsizetype i = 1; i < Arguments.size(); ++i) {
        if (Arguments[i] == option && i + 1 < Arguments.size()) return Arguments[i + 1];
        if (Arguments[i].startsWith(option + QLatin1Char('='))) return Arguments[i].mid(option.size() + 1);
    }
    const QString fromEnvironment = qEnvironmentVariable("FUELCARDS_DATA");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool PrepareDataDir(const QString &Dir, const QString &Shipped, const std::function<bool()> &Stop)
{
    if (!QDir().mkpath(Dir))
        throw Exception(
            QStringLiteral("Не удалось создать папку данных «%1».\n\nCannot create the data folder \"%1\"").arg(Dir));
    // The folder holds the database login and the operator's figures: its
    // owner alone enters it.
    QFile::setPermissions(Dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!QFileInfo(Shipped).isDir())
        throw Exception(QStringLiteral("Не найдена папка с данными программы «%1».\n\n"
                                       "The shipped data folder \"%1\" does not exist")
                            .arg(Shipped));
    CopyMissing(Shipped, Dir);

    const QString configPath = QDir(Dir).filePath(QStringLiteral("config.ini"));
    // Only a file's: a device linked in its place keeps its own.
    if (QFileInfo(configPath).isFile()) QFile::setPermissions(configPath, QFile::ReadOwner | QFile::WriteOwner);
    const IniFile config(configPath);
    // Never a new database because the file naming the database was not read.
    RequireStartSettings(config);
    const QString database = QStringLiteral("database");
    if (!config.readString(database, QStringLiteral("dbname")).isEmpty()) return true;
    const QString path = QDir(Dir).filePath(QStringLiteral("db.fdb"));
    if (QFileInfo::exists(path)) return true;
    try {
        return schema::CreateDatabaseFile(
            path, config.readString(database, QStringLiteral("username"), QStringLiteral("SYSDBA")),
            config.readString(database, QStringLiteral("password")), Stop);
    } catch (const std::exception &e) {
        throw Exception(
            QStringLiteral("Не удалось создать базу данных «%1».\n\n%2").arg(path, QString::fromUtf8(e.what())));
    }
}
