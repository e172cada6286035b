// The built program on start-up inputs that are wrong or out of every
// proportion: it says so (a box, its text in the log), neither crashes nor
// hangs, ends with status 0 on SIGTERM sent while that box is up, and leaves
// a database file that is not its own as it was.

#include "core/schema/schema.h"
#include "platform/db/script.h"
#include "platform/ini/inifile.h"
#include "platform/text/textdecode.h"
#include "shell/datadir.h"
#include "tests/gui/process/processprobe.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>

namespace {

using processprobe::HasFileOpen;
using processprobe::Idle;

void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A named pipe in the place of the file: opened for reading, it would wait
// for a writer for ever.
void MakePipe(const QString &path)
{
    QFile::remove(path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

struct InputCase {
    const char *name;
    // Spoils the prepared data folder.
    std::function<void(const QString &data)> spoil;
    // What the program writes to its log when it has said so; empty for an
    // input it takes without a word.
    const char *logged;
    // A file the start could have waited on for ever: the end must come
    // within the limit asked of a signal's end.
    bool couldHaveHung = false;
};

// Status 0 within this long of the signal.
constexpr int kEndLimitMs = 5000;

// Starts the program offscreen on the data folder and waits until `said`
// (given the process id; `errors` holds its error output so far) tells it
// has come as far as the test waits for, and it sits in an event loop.
void StartUntilIdle(QProcess &program, const QString &data, QByteArray &errors,
                    const std::function<bool(qint64 pid)> &said)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PROGRAM), {QStringLiteral("--data"), data});
    ASSERT_TRUE(program.waitForStarted(30000));
    const qint64 pid = program.processId();
    const QDeadlineTimer up(120000);
    while (!up.hasExpired() && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        errors += program.readAllStandardError();
        if (said(pid) && Idle(pid)) break;
    }
    ASSERT_EQ(program.state(), QProcess::Running) << errors.toStdString();
    ASSERT_FALSE(up.hasExpired()) << errors.toStdString();
}
void PrintTo(const InputCase &c, std::ostream *os) { *os << c.name; }

class BadStartInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(BadStartInput, SaysSoAndEndsOnSigterm)
{
    const InputCase &c = GetParam();
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    PrepareDataDir(data, QStringLiteral(SOURCE_DIR "/data"));
    c.spoil(data);
    const QByteArray db = Read(data + "/db.fdb");

    QProcess program;
    const QByteArray logged = c.logged;
    QByteArray errors;
    ASSERT_NO_FATAL_FAILURE(StartUntilIdle(program, data, errors, [&](qint64 pid) {
        // An input taken without a word: up once the database is attached.
        return logged.isEmpty() ? HasFileOpen(pid, QFileInfo(data + "/db.fdb").canonicalFilePath())
                                : errors.contains(logged);
    }));
    const qint64 pid = program.processId();

    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(c.couldHaveHung ? kEndLimitMs : 120000)) << "still running after the signal\n"
                                                                                 << errors.right(2000).toStdString();
    errors += program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.right(2000).toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.right(2000).toStdString();
    if (!logged.isEmpty()) {
        EXPECT_EQ(Read(data + "/db.fdb"), db);
        return;
    }
    // What the window had, within the screen, is what was written back.
    const IniFile desktop(data + "/desktop.ini");
    for (const char *key : {"width", "height"}) {
        EXPECT_GT(desktop.readInteger("mainform", key, 0), 0) << key;
        EXPECT_LE(desktop.readInteger("mainform", key, 0), 4096) << key;
    }
}

// The schema script run up to statement `cut`, as a making cut short there
// leaves it.
void HalfMade(const QString &path, int cut)
{
    QFile::remove(path);
    db::ConnectParams params;
    params.dbname = path;
    db::CreateOptions options;
    options.forcedWrites = false;
    int asked = 0;
    try {
        db::createDatabase(params, schema::SchemaScript(), options, [&] { return asked++ >= cut; });
    } catch (const db::Cancelled &) {}
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadStartInput,
    ::testing::Values(
        InputCase{"TenMegabyteLanguageName",
                  [](const QString &data) {
                      Write(data + "/config.ini", "[custom]\r\nlng=" + QByteArray(10 << 20, 'A') + "\r\n");
                  },
                  "Недопустимый код языка"},
        InputCase{"MissingLanguageFile",
                  [](const QString &data) { Write(data + "/config.ini", "[custom]\r\nlng=EN\r\n"); },
                  "Не удалось открыть файл языка"},
        InputCase{"AbsurdDesktop",
                  [](const QString &data) {
                      Write(data + "/desktop.ini",
                            "[mainform]\r\nwidth=-2147483648\r\nheight=2147483647\r\n"
                            "[frPageCard]\r\ncol_1=0\r\ncol_2=2147483647\r\n");
                  },
                  ""},
        InputCase{"HalfMadeDatabase",
                  [](const QString &data) {
                      HalfMade(data + "/db.fdb", int(db::splitScript(schema::SchemaScript()).size()) / 2);
                  },
                  "lacks:"},
        InputCase{"DatabaseIsAFolder",
                  [](const QString &data) {
                      QFile::remove(data + "/db.fdb");
                      QDir().mkpath(data + "/db.fdb");
                  },
                  "это папка, а не файл базы данных"},
        InputCase{"ServerNotListening",
                  [](const QString &data) {
                      // Port 1 of this machine: nothing listens there.
                      Write(data + "/config.ini", "[database]\r\ndbname=127.0.0.1/1:/srv/fuel.fdb\r\n");
                  },
                  "сервер базы данных недоступен"},
        // Settings files that are no files: refused at once, never waited
        // on, so the signal is read.
        InputCase{"ConfigIsANamedPipe", [](const QString &data) { MakePipe(data + "/config.ini"); },
                  "Это не файл, а именованный канал (FIFO).", true},
        InputCase{"ConfigLinkedToDevZero",
                  [](const QString &data) {
                      QFile::remove(data + "/config.ini");
                      ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), data + "/config.ini"));
                  },
                  "Это не файл, а устройство.", true},
        InputCase{"PageFileIsANamedPipe",
                  [](const QString &data) { MakePipe(data + "/perspectives/RU/default/frPageIncome.ini"); },
                  "именованный канал", true},
        InputCase{"LanguageFileIsANamedPipe",
                  [](const QString &data) { MakePipe(data + "/perspectives/RU/strings.txt"); }, "именованный канал",
                  true},
        // The window opens with the devices' box up.
        InputCase{"DevicesIsANamedPipe", [](const QString &data) { MakePipe(data + "/devices.xml"); }, "", true},
        InputCase{"NotADatabase",
                  [](const QString &data) { Write(data + "/db.fdb", QByteArray("не база данных\n").repeated(5000)); },
                  "не является базой данных программы"}),
    [](const auto &info) { return std::string(info.param.name); });

// config.ini names the database: one that cannot be read (saved by an
// editor as UTF-16, spoilt, no file at all) never leads to a new, empty
// db.fdb in the data folder. Read right, it is the server's database the
// program tries; unread, the start stops with the file's name.
struct ConfigCase {
    const char *name;
    std::function<void(const QString &path)> make;
    const char *logged;
};
void PrintTo(const ConfigCase &c, std::ostream *os) { *os << c.name; }

class FirstStartConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(FirstStartConfig, MakesNoDatabaseOfItsOwn)
{
    const ConfigCase &c = GetParam();
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    c.make(data + "/config.ini");

    QProcess program;
    QByteArray errors;
    ASSERT_NO_FATAL_FAILURE(StartUntilIdle(program, data, errors, [&](qint64) { return errors.contains(c.logged); }));
    const qint64 pid = program.processId();
    EXPECT_FALSE(QFileInfo::exists(data + "/db.fdb"));

    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(kEndLimitMs)) << "still running after the signal\n"
                                                      << errors.right(2000).toStdString();
    errors += program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.right(2000).toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.right(2000).toStdString();
    EXPECT_FALSE(QFileInfo::exists(data + "/db.fdb"));
    EXPECT_TRUE(QDir(data).entryList({QStringLiteral("*.fdb*")}, QDir::Files | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Configs, FirstStartConfig,
    ::testing::Values(ConfigCase{"Utf16NamingAServer",
                                 [](const QString &path) {
                                     // As a Windows editor saves "Unicode": little-endian, with its mark.
                                     Write(path,
                                           textdecode::encode(
                                               QStringLiteral("[database]\r\ndbname=127.0.0.1/1:/srv/fuel.fdb\r\n"),
                                               textdecode::Encoding::Utf16LE));
                                 },
                                 "сервер базы данных недоступен"},
                      ConfigCase{"RandomBytes",
                                 [](const QString &path) {
                                     QByteArray bytes(4096, Qt::Uninitialized);
                                     for (qsizetype i = 0; i < bytes.size(); ++i)
                                         bytes[i] = char((i * 7919 + 13) % 256);
                                     Write(path, bytes);
                                 },
                                 "не является текстом"},
                      ConfigCase{"NamedPipe", [](const QString &path) { MakePipe(path); }, "именованный канал"},
                      ConfigCase{"Folder", [](const QString &path) { ASSERT_TRUE(QDir().mkpath(path)); },
                                 "Это не файл, а папка."}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
