// A database that cannot be opened at start-up: one box, in Russian, that
// names the file and the cause with the engine's text beneath; the start
// then stops (the program ends with a failure) and adds no second box.

#include "tests/gui/mainwin/mainwinfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// One way of making the database unreachable: name labels the test, spoil breaks the data folder
// or config before Start and returns the dbname the box must show, and cause is the Russian reason
// expected right after it.
struct Unreachable {
    const char *name;
    // Spoils the data folder; returns the dbname the box must name.
    std::function<QString(MainWinTest &, const QString &data)> spoil;
    const char *cause;
};
void PrintTo(const Unreachable &u, std::ostream *os) { *os << u.name; }

// WriteData is made public here so the spoil lambdas, which only get a MainWinTest reference, can
// call it after casting back to this class.
class StartDatabase : public MainWinTest, public ::testing::WithParamInterface<Unreachable> {
public:
    using MainWinTest::WriteData;
};

TEST_P(StartDatabase, OneBoxNamingTheFileAndTheCause)
{
    // Spoiling comes before Start, since Start opens the database.
    const QString file = GetParam().spoil(*this, data_);
    TfmMain &w = Start();
    // The window reports a stopped start and has no attachment.
    EXPECT_TRUE(w.StartStopped());
    EXPECT_FALSE(w.Database.isAttached());
    // Pending events run first, so a second box queued after the first would also be counted.
    QCoreApplication::processEvents();
    const QStringList texts = dialogs_.messageTexts();
    // Exactly one box; on failure all texts are printed, separated by dashes.
    ASSERT_EQ(texts.size(), 1) << texts.join(QStringLiteral("\n----\n")).toStdString();
    const QString &text = texts.first();
    // The first paragraph is the fixed Russian sentence, with the dbname in «» and the cause after
    // the colon.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Не удалось подключиться к базе данных «%1»: %2")
                                    .arg(file, QString::fromUtf8(GetParam().cause))))
        << text.toStdString();
    // The engine's own text beneath, for whoever looks further.
    EXPECT_GT(text.section(QStringLiteral("\n\n"), 1).trimmed().size(), 0) << text.toStdString();
    // The box is of the error kind.
    EXPECT_EQ(dialogs_.messages.front().kind, DialogService::Kind::Error);
}

INSTANTIATE_TEST_SUITE_P(Causes, StartDatabase,
                         ::testing::Values(Unreachable{"FolderNamedDbFdb",
                                                       [](MainWinTest &, const QString &data) {
                                                           // db.fdb is removed and a folder of that name is
                                                           // created in its place.
                                                           const QString file = data + QStringLiteral("db.fdb");
                                                           QFile::remove(file);
                                                           QDir().mkpath(file);
                                                           return file;
                                                       },
                                                       "это папка, а не файл базы данных"},
                                           Unreachable{
                                               "ServerNotListening",
                                               [](MainWinTest &test, const QString &) {
                                                   // Port 1 of this machine: nothing listens there.
                                                   const QString dbname = QStringLiteral("127.0.0.1/1:/srv/fuel.fdb");
                                                   // The cast holds because the test object is a
                                                   // StartDatabase; config.ini points the dbname at a
                                                   // server address.
                                                   static_cast<StartDatabase &>(test).WriteData(
                                                       QStringLiteral("config.ini"),
                                                       QStringLiteral("[database]\r\ndbname=%1\r\n").arg(dbname));
                                                   // The box names the dbname as written in config.ini,
                                                   // server part included.
                                                   return dbname;
                                               },
                                               "сервер базы данных недоступен"},
                                           Unreachable{"DeviceInConfig",
                                                       [](MainWinTest &test, const QString &) {
                                                           // /dev/null is a character device, which the cause
                                                           // text names.
                                                           static_cast<StartDatabase &>(test).WriteData(
                                                               QStringLiteral("config.ini"),
                                                               QStringLiteral("[database]\r\ndbname=/dev/null\r\n"));
                                                           return QStringLiteral("/dev/null");
                                                       },
                                                       "это устройство (символьное), а не файл базы данных"},
                                           Unreachable{"PipeNamedDbFdb",
                                                       [](MainWinTest &, const QString &data) {
                                                           // Read as a database, a pipe would hold the start
                                                           // for ever.
                                                           const QString file = data + QStringLiteral("db.fdb");
                                                           QFile::remove(file);
                                                           // mkfifo with mode 0600 must succeed, or the case
                                                           // tests nothing; the expectation records a failure
                                                           // from inside the lambda.
                                                           EXPECT_EQ(
                                                               ::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
                                                           return file;
                                                       },
                                                       "это именованный канал, а не файл базы данных"}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
