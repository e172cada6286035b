// The built program on an X display, at a start that cannot go on (no
// database it can use, or one it cannot bring up to date, a settings, page
// or language file it cannot read):
// its box comes up alone, and answered as an operator does, with Enter on
// OK or with the box's close button, the program ends with a failure status
// within a few seconds, never through a crash.

#include "platform/db/database.h"
#include "shell/datadir.h"
#include "tests/gui/process/processprobe.h"
#include "tests/gui/process/xdesk.h"
#include "tests/support/daytotals.h"
#include "tests/support/testdatabase.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

// The end after the answer.
constexpr int kEndLimitMs = 5000;

void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

void MakePipe(const QString &path)
{
    QFile::remove(path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

void MakeFolder(const QString &path)
{
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

void NameDatabase(const QString &data, const QString &dbname)
{
    Write(data + "/config.ini", "[database]\r\ndbname=" + dbname.toUtf8() + "\r\n");
}

struct StopCase {
    const char *name;
    std::function<void(const QString &data)> spoil;
    // What the log says once the box is up.
    const char *logged;
};
void PrintTo(const StopCase &c, std::ostream *os) { *os << c.name; }

struct Answer {
    const char *name;
    // How the operator answers the box.
    std::function<bool(xdesk::Desk &, qint64 pid)> give;
};
void PrintTo(const Answer &a, std::ostream *os) { *os << a.name; }

class StartStops : public ::testing::TestWithParam<std::tuple<StopCase, Answer>> {
protected:
    // One display and one operator for the suite: the operator's
    // connection keeps the display from resetting between the programs.
    static void SetUpTestSuite()
    {
        x_ = new processprobe::XServer;
        if (!x_->display().isEmpty()) desk_ = new xdesk::Desk(x_->display());
    }
    static void TearDownTestSuite()
    {
        delete std::exchange(desk_, nullptr);
        delete std::exchange(x_, nullptr);
    }
    static processprobe::XServer *x_;
    static xdesk::Desk *desk_;
};
processprobe::XServer *StartStops::x_ = nullptr;
xdesk::Desk *StartStops::desk_ = nullptr;

TEST_P(StartStops, TheBoxAnsweredEndsTheProgramWithAFailure)
{
    const auto &[c, answer] = GetParam();
    if (x_->display().isEmpty()) GTEST_SKIP() << "no Xvfb to run an X display";
    ASSERT_TRUE(desk_ && desk_->isOpen());
    xdesk::Desk &desk = *desk_;

    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    PrepareDataDir(data, QStringLiteral(SOURCE_DIR "/data"));
    ASSERT_NO_FATAL_FAILURE(c.spoil(data));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x_->display());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PROGRAM), {QStringLiteral("--data"), data});
    ASSERT_TRUE(program.waitForStarted(30000));
    const qint64 pid = program.processId();

    // The box is up once the log has said why and it is the one window shown.
    QByteArray errors;
    const QDeadlineTimer up(120000);
    while (!up.hasExpired() && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        errors += program.readAllStandardError();
        if (errors.contains(c.logged) && desk.shownTitles(pid).size() == 1) break;
    }
    ASSERT_EQ(program.state(), QProcess::Running) << errors.toStdString();
    ASSERT_FALSE(up.hasExpired()) << errors.toStdString();
    // The toolkit takes the keyboard and the close request once the box is
    // mapped; a moment lets it get there.
    QThread::msleep(300);

    ASSERT_TRUE(answer.give(desk, pid)) << desk.shownTitles(pid).join(u'|').toStdString();
    QElapsedTimer end;
    end.start();
    const bool ended = program.waitForFinished(kEndLimitMs);
    if (!ended) {
        program.kill();
        program.waitForFinished(30000);
    }
    errors += program.readAllStandardError();
    ASSERT_TRUE(ended) << "still running " << kEndLimitMs << " ms after the answer\n"
                       << errors.right(3000).toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.right(3000).toStdString();
    EXPECT_NE(program.exitCode(), 0) << errors.right(3000).toStdString();
    EXPECT_FALSE(errors.contains("terminate called")) << errors.right(3000).toStdString();
}

// Another program's database: a Firebird file without the program's schema.
void ForeignDatabase(const QString &path)
{
    QFile::remove(path);
    db::ConnectParams params;
    params.dbname = path;
    db::CreateOptions options;
    options.forcedWrites = false;
    db::Database database;
    database.create(params, options);
    database.detach();
}

// A database of an earlier build whose every change the server refuses (a
// user without the right to change its structure): its upgrade cannot run.
void UpgradeRefused(const QString &path)
{
    db::Database database;
    db::ConnectParams params;
    params.dbname = path;
    database.attach(params);
    daytotals::MakeEarlierBuild(database);
    RefuseSchemaChanges(database);
    database.detach();
}

const StopCase kStops[] = {
    {"ServerDown", [](const QString &data) { NameDatabase(data, QStringLiteral("127.0.0.1/1:/srv/fuel.fdb")); },
     "сервер базы данных недоступен"},
    {"UnknownHost", [](const QString &data) { NameDatabase(data, QStringLiteral("nohost.invalid:/srv/fuel.fdb")); },
     "Не удалось подключиться к базе данных «nohost.invalid"},
    {"MissingFile", [](const QString &data) { NameDatabase(data, data + QStringLiteral("/gone/db.fdb")); },
     "файл не найден"},
    {"DatabaseIsAFolder", [](const QString &data) { MakeFolder(data + "/db.fdb"); }, "это папка"},
    {"DatabaseIsANamedPipe", [](const QString &data) { MakePipe(data + "/db.fdb"); }, "это именованный канал"},
    {"AnotherProgramsDatabase", [](const QString &data) { ForeignDatabase(data + "/db.fdb"); },
     "не является базой данных программы"},
    {"UpgradeRefused", [](const QString &data) { UpgradeRefused(data + "/db.fdb"); },
     "не удалось обновить до версии программы"},
    {"NotADatabase", [](const QString &data) { Write(data + "/db.fdb", QByteArray("не база\n").repeated(5000)); },
     "не является базой данных программы"},
    {"ConfigIsAFolder", [](const QString &data) { MakeFolder(data + "/config.ini"); }, "Это не файл, а папка."},
    {"DesktopIsANamedPipe", [](const QString &data) { MakePipe(data + "/desktop.ini"); }, "именованный канал"},
    {"PageFileIsAFolder", [](const QString &data) { MakeFolder(data + "/perspectives/RU/default/frPageSale.ini"); },
     "Это не файл, а папка."},
    {"LanguageFileIsANamedPipe", [](const QString &data) { MakePipe(data + "/perspectives/RU/strings.txt"); },
     "именованный канал"},
    {"MissingLanguage", [](const QString &data) { Write(data + "/config.ini", "[custom]\r\nlng=EN\r\n"); },
     "Не удалось открыть файл языка"},
};

const Answer kAnswers[] = {
    {"Enter", [](xdesk::Desk &desk, qint64 pid) { return desk.pressKey(pid, "Return"); }},
    {"CloseButton", [](xdesk::Desk &desk, qint64 pid) { return desk.closeWindow(pid); }},
};

INSTANTIATE_TEST_SUITE_P(Starts, StartStops,
                         ::testing::Combine(::testing::ValuesIn(kStops), ::testing::ValuesIn(kAnswers)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
