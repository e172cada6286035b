// Start-ups that cannot go on: no language, a database file that is not the
// program's. Each shows one box naming what is wrong and stops; the file
// keeps every byte. And start-up inputs out of every proportion.

#include "core/globals.h"
#include "core/schema/schema.h"
#include "core/user.h"
#include "records/columnwidths.h"
#include "platform/db/script.h"
#include "tests/support/scripteddialogs.h"
#include "platform/ini/inifile.h"
#include "pages/pageregistry.h"
#include "platform/text/cp1251.h"
#include "shell/UfmMain.h"
#include "testdata.h"
#include "tests/support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// Writes the bytes over whatever the path held. The ASSERT inside a void helper ends only this
// helper on failure, and the calling test goes on with its own checks.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// A file that cannot be opened reads as an empty array, so callers that compare bytes first assert
// that the copy they took is not empty.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Only the file name is set; every other connection field keeps its default.
db::ConnectParams Params(const QString &path)
{
    db::ConnectParams p;
    p.dbname = path;
    return p;
}

// The objects the schema script defines, in its order, with the index of
// the statement that defines each.
struct Defined {
    // An index into the statements of db::splitScript, the same numbering CutAt counts its cut in.
    int statement;
    QString name;
};
// Matches each statement against "create [unique] [asc|desc] <kind> <name>" and keeps the name
// without quotes, so `create table "Other" (...)` gives Other. Objects named by
// schema::UpgradeMadeObjects are left out, compared without regard to case, because a database cut
// before the upgrade cannot be asked to hold them. The pattern is built once, as a static.
QVector<Defined> DefinedObjects()
{
    static const QRegularExpression definition(
        QStringLiteral(
            R"re(^\s*create\s+(?:unique\s+)?(?:(?:asc|ascending|desc|descending)\s+)?\w+\s+("[^"]+"|\w+))re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    QVector<Defined> out;
    const auto statements = db::splitScript(schema::SchemaScript());
    for (int i = 0; i < statements.size(); ++i) {
        QString sql = statements[i].sql;
        // Block comments are removed first, non-greedily and across lines, so a comment in front
        // of the create does not push it off the start.
        sql.remove(QRegularExpression(QStringLiteral(R"(/\*.*?\*/)"), QRegularExpression::DotMatchesEverythingOption));
        // With MultilineOption, ^ matches at every line start. A create found on a later line of a
        // body is therefore rejected by the capturedStart() == 0 test below.
        const auto m = definition.match(sql.trimmed());
        // What the upgrade makes is not asked of a database before it.
        if (m.hasMatch() && m.capturedStart() == 0 &&
            !schema::UpgradeMadeObjects().contains(m.captured(1).remove(u'"'), Qt::CaseInsensitive))
            out.push_back({i, m.captured(1).remove(u'"')});
    }
    return out;
}

// Places the cuts at fractions of the script, by integer division: with 200 statements the cuts
// fall at 50, 100 and 150.
int StatementCount() { return int(db::splitScript(schema::SchemaScript()).size()); }

// Each test gets a fresh data folder. data_ is joined to file names with no separator, so the
// folder path is taken to end in one, which the "$DATAperspectives/..." texts below also rely on.
class StartStopTest : public ::testing::Test {
protected:
    void SetUp() override { data_ = dir_.path(); }
    void TearDown() override
    {
        // The window is destroyed before the shell globals are reset, so whatever its destruction
        // does still meets this start's state.
        window_.reset();
        ResetShellGlobals();
    }
    QString DbPath() const { return data_ + QStringLiteral("db.fdb"); }

    // Constructing TfmMain runs the whole start, with its boxes and dialogs going through
    // dialogs_. Calling Start again replaces and destroys any earlier window.
    TfmMain &Start()
    {
        window_ = std::make_unique<TfmMain>();
        return *window_;
    }

    // One box, the start stopped, nothing of the operator's written.
    void ExpectStopped(const QByteArray &desktopBefore)
    {
        // This is an assertion, not an expectation, so messages[0] below is never read out of
        // range; a failure prints every box text.
        ASSERT_EQ(dialogs_.messages.size(), 1u) << dialogs_.messageTexts().join('\n').toStdString();
        EXPECT_EQ(dialogs_.messages[0].kind, DialogService::Kind::Error);
        EXPECT_TRUE(window_->StartStopped());
        EXPECT_FALSE(window_->Database.isAttached());
        EXPECT_FALSE(CurrentUser);
        EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());  // no login
        // Destroying the window is the last point at which desktop.ini could be written, so the
        // comparison comes after it.
        window_.reset();
        EXPECT_EQ(ReadBytes(data_ + "desktop.ini"), desktopBefore);
    }

    TestDataDir dir_;
    QString data_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<TfmMain> window_;
};

// ---- a database file that is not the program's -------------------------

struct FileCase {
    // Also serves as the test name through the generator lambda, so it must be a valid identifier.
    const char *name;
    // Makes the file at the path; returns the text the box must name (what
    // is missing first), empty when it names no object.
    std::function<QString(const QString &)> make;
};
// gtest prints a parameter through this overload, so failures show the case name and not the
// struct's raw bytes.
void PrintTo(const FileCase &c, std::ostream *os) { *os << c.name; }

// The schema script run up to (not including) statement `cut`, as a making
// ended there leaves it.
QString CutAt(const QString &path, int cut)
{
    db::CreateOptions options;
    options.forcedWrites = false;
    // The callback is asked before each statement and returns true on the ask numbered cut,
    // counting from 0. With cut = 1, statement 0 runs and the second ask cancels, so the file
    // holds only the first statement's work.
    int asked = 0;
    try {
        // A cancelled creation ends in db::Cancelled, which is swallowed here; a cut past the last
        // ask lets creation finish without it.
        db::createDatabase(Params(path), schema::SchemaScript(), options, [&] { return asked++ >= cut; });
    } catch (const db::Cancelled &) {}
    // The first object defined at or after the cut is the first one the cut file lacks, and so the
    // one the box must name first.
    for (const Defined &d : DefinedObjects())
        if (d.statement >= cut) return d.name;
    // No object is defined at or after the cut, as with a cut at the script's last statement. Only
    // the seed rows are missing, and the box names the seed organisation row.
    return QStringLiteral(R"("Organization" с "OrgId" = 0)");  // only the seed rows are left
}

class NotTheProgramsFile : public StartStopTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(NotTheProgramsFile, StopsWithABoxAndLeavesTheFileAsItWas)
{
    // Each case makes db.fdb itself. It returns the object the box must name, or an empty string
    // when the file is no database at all.
    const QString named = GetParam().make(DbPath());
    // An operator's desktop.ini, so that ExpectStopped can show a stopped start writes nothing to
    // it.
    WriteBytes(data_ + "desktop.ini", "[mainform]\r\nwidth=700\r\n");
    const QByteArray before = ReadBytes(DbPath());
    // ReadBytes gives an empty array on failure; this check keeps the byte comparison at the end
    // from passing against nothing.
    ASSERT_FALSE(before.isEmpty());

    Start();
    ASSERT_FALSE(dialogs_.messages.empty());
    const QString text = dialogs_.messages[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Файл «%1» не является базой данных программы").arg(DbPath())))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("файл не изменён"))) << text.toStdString();
    // Plain text and a truncated copy cannot be read as databases, so their box is not asked for a
    // list of missing objects.
    if (!named.isEmpty()) {
        EXPECT_TRUE(text.contains(QStringLiteral("В нём нет:\n")) && text.contains(named, Qt::CaseInsensitive))
            << named.toStdString() << "\n"
            << text.toStdString();
    }
    ExpectStopped("[mainform]\r\nwidth=700\r\n");

    EXPECT_EQ(ReadBytes(DbPath()), before);
    // Nothing of the check is left beside it, and the file is not taken
    // for the program's at the next start.
    EXPECT_EQ(QDir(data_).entryList({"db.fdb*"}, QDir::Files | QDir::Hidden), QStringList{"db.fdb"});
    char value[64];
    // getxattr returns a negative value both when the attribute is absent and when the file system
    // keeps no attributes. Either way, a rejected file carries no schema mark.
    EXPECT_LT(::getxattr(QFile::encodeName(DbPath()).constData(), "user.fuelcards.schema", value, sizeof value), 0);
}

// Five cases cut the real script at statement 1, at a quarter, half way, at three quarters and at
// the last statement. The box is thus tried against files missing most, some and almost none of
// the schema.
INSTANTIATE_TEST_SUITE_P(
    Files, NotTheProgramsFile,
    ::testing::Values(
        FileCase{"AnotherProgramsDatabase",
                 [](const QString &path) {
                     // A working database with a single unrelated table. It opens, but lacks every
                     // schema object from the first on, and the box is expected to name the
                     // generator GEN_ID.
                     db::CreateOptions options;
                     options.forcedWrites = false;
                     db::createDatabase(Params(path), QStringLiteral(R"(create table "Other" ("Id" integer);)"),
                                        options);
                     return QStringLiteral("генератор GEN_ID");
                 }},
        FileCase{"CutAfterTheFirstStatement", [](const QString &path) { return CutAt(path, 1); }},
        FileCase{"CutAtAQuarter", [](const QString &path) { return CutAt(path, StatementCount() / 4); }},
        FileCase{"CutHalfWay", [](const QString &path) { return CutAt(path, StatementCount() / 2); }},
        FileCase{"CutAtThreeQuarters", [](const QString &path) { return CutAt(path, StatementCount() * 3 / 4); }},
        FileCase{"CutBeforeTheSeedIsCommitted", [](const QString &path) { return CutAt(path, StatementCount() - 1); }},
        FileCase{"PlainText",
                 [](const QString &path) {
                     // The line is repeated 2000 times, so the file is far longer than a database
                     // header and still no database.
                     WriteBytes(path, QByteArray("это не база данных\n").repeated(2000));
                     return QString();
                 }},
        FileCase{"CutShortCopyOfTheDatabase",
                 [](const QString &path) {
                     // The side copy is named db.fdb.whole and would match the db.fdb* check in
                     // the test. It is removed once its first 64 KiB (65,536 bytes) have been
                     // written over the path.
                     EXPECT_TRUE(PlaceSchemaDatabase(path + ".whole"));
                     WriteBytes(path, ReadBytes(path + ".whole").left(64 * 1024));
                     QFile::remove(path + ".whole");
                     return QString();
                 }}),
    [](const auto &info) { return std::string(info.param.name); });

// A whole schema database starts without a box and leaves a mark; the second half shows that the
// mark does not let a replaced file through.
TEST_F(StartStopTest, TheProgramsDatabaseIsMarkedOnceCheckedAndStartsAfterwards)
{
    ASSERT_TRUE(PlaceSchemaDatabase(DbPath()));
    Start();
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
    EXPECT_FALSE(window_->StartStopped());
    EXPECT_TRUE(window_->Database.isAttached());
    window_.reset();
    EXPECT_EQ(QDir(data_).entryList({"db.fdb*"}, QDir::Files | QDir::Hidden), QStringList{"db.fdb"});
    // Marked, where the file system keeps marks.
    char value[64];
    const ssize_t marked =
        ::getxattr(QFile::encodeName(DbPath()).constData(), "user.fuelcards.schema", value, sizeof value);
    // errno is read only when getxattr failed, because a positive size short-circuits the test;
    // ENOTSUP lets the test pass on file systems without extended attributes.
    EXPECT_TRUE(marked > 0 || errno == ENOTSUP) << std::strerror(errno);

    // Another database copied over the marked file is checked again.
    ResetShellGlobals();
    // A database cut half way, made beside db.fdb.
    CutAt(data_ + "other.fdb", StatementCount() / 2);
    // Overwriting in place truncates and rewrites the same file, so any mark the first start set
    // stays on it. The second start must still check the contents and stop.
    WriteBytes(DbPath(), ReadBytes(data_ + "other.fdb"));
    Start();
    // The first start showed no box, so the single box counted here is the second start's.
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_TRUE(window_->StartStopped());
}

// ---- the language ---------------------------------------------------------

struct LanguageCase {
    const char *name;
    QByteArray lng;       // written as config.ini [custom] lng
    const char *removed;  // a file of the shipped language removed first
    QString head;         // how the box begins
};
void PrintTo(const LanguageCase &c, std::ostream *os) { *os << c.name; }

class LanguageMissing : public StartStopTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageMissing, StopsTheStartWithABoxOfReadableLength)
{
    const LanguageCase &c = GetParam();
    ASSERT_TRUE(PlaceSchemaDatabase(DbPath()));
    // The language code goes in as raw bytes, so the ten-megabyte cases reach the start unchanged.
    WriteBytes(data_ + "config.ini", "[custom]\r\nlng=" + c.lng + "\r\n");
    if (*c.removed) {
        // The data folder comes with the shipped RU language, so removing one of its files is what
        // makes that file missing.
        ASSERT_TRUE(QFile::remove(data_ + "perspectives/RU/" + c.removed));
    }
    WriteBytes(data_ + "desktop.ini", "[mainform]\r\nwidth=700\r\n");
    const QByteArray db = ReadBytes(DbPath());

    Start();
    ASSERT_FALSE(dialogs_.messages.empty());
    const QString text = dialogs_.messages[0].text;
    // Failure output is cut to 500 characters, because the text under test might otherwise echo
    // ten megabytes.
    EXPECT_TRUE(text.startsWith(QString(c.head).replace("$DATA", data_))) << text.left(500).toStdString();
    // Whatever the language code holds, the box stays within 1500 characters and 26 lines (25 line
    // breaks).
    EXPECT_LE(text.size(), 1500);
    EXPECT_LE(text.count(u'\n'), 25);
    ExpectStopped("[mainform]\r\nwidth=700\r\n");
    // Stopped before the database was reached.
    EXPECT_EQ(ReadBytes(DbPath()), db);
}

// 10 << 20 is 10,485,760 letters; the path case repeats "../" (10 << 20) / 3 = 3,495,253 times,
// which is 10,485,759 bytes. The first case reads rcstrings.txt from a folder that does not exist;
// the second finds the RU folder without strings.txt.
INSTANTIATE_TEST_SUITE_P(
    Languages, LanguageMissing,
    ::testing::Values(LanguageCase{"NoLanguageFolder", "EN", "",
                                   "Не удалось открыть файл языка «$DATAperspectives/EN/rcstrings.txt».\n\nФайла нет."},
                      LanguageCase{"NoStringsFile", "RU", "strings.txt",
                                   "Не удалось открыть файл языка «$DATAperspectives/RU/strings.txt».\n\nФайла нет."},
                      LanguageCase{"TenMegabytesOfLetters", QByteArray(10 << 20, 'A'), "",
                                   "Недопустимый код языка \"AAAAAAAAAA"},
                      LanguageCase{"TenMegabytesOfPath", QByteArray("../").repeated((10 << 20) / 3), "",
                                   "Недопустимый код языка \"../../"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- settings files that cannot be read ----------------------------------

struct SettingsCase {
    // Also the test name, through the generator lambda.
    const char *name;
    // The file, under the data folder.
    const char *file;
    // What stands there.
    enum Kind { Pipe, Garbage, Folder } kind;
    // How the box begins ($DATA the data folder, $FILE the file).
    const char *head;
    // Must appear somewhere in the box. An empty cause, as in the language cases, checks nothing,
    // since every text contains the empty string.
    const char *cause;
};
void PrintTo(const SettingsCase &c, std::ostream *os) { *os << c.name; }

class SettingsUnreadable : public StartStopTest, public ::testing::WithParamInterface<SettingsCase> {};

// A settings file of the start that stands there but cannot be read stops
// the start at once with one box naming it: nothing waits on a pipe, and
// no key silently takes its default (config.ini's would be another
// database).
TEST_P(SettingsUnreadable, StopsTheStartNamingTheFile)
{
    const SettingsCase &c = GetParam();
    ASSERT_TRUE(PlaceSchemaDatabase(DbPath()));
    const QByteArray desktop("[mainform]\r\nwidth=700\r\n");
    WriteBytes(data_ + "desktop.ini", desktop);
    const QString path = data_ + c.file;
    // Some of these paths exist in the shipped data folder, so the old file is removed first;
    // mkfifo and mkpath would fail on an existing entry.
    QFile::remove(path);
    switch (c.kind) {
    // Opening a FIFO for reading blocks until a writer comes, so a start that opened it as a plain
    // file would hang this test rather than fail it.
    case SettingsCase::Pipe: ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); break;
    case SettingsCase::Garbage: WriteBytes(path, QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)); break;
    // A folder stands where the file should be.
    case SettingsCase::Folder: ASSERT_TRUE(QDir().mkpath(path)); break;
    }
    const QByteArray db = ReadBytes(DbPath());

    Start();
    ASSERT_EQ(dialogs_.messages.size(), 1u) << dialogs_.messageTexts().join('\n').toStdString();
    const QString text = dialogs_.messages[0].text;
    // $FILE becomes the full path, so the box must name exactly the file that stands there.
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.head).replace("$FILE", path))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.cause))) << text.toStdString();
    EXPECT_TRUE(window_->StartStopped());
    EXPECT_FALSE(window_->Database.isAttached());
    EXPECT_FALSE(CurrentUser);
    window_.reset();
    EXPECT_EQ(ReadBytes(DbPath()), db);
    // In the desktop cases desktop.ini is itself the pipe or the folder, so its bytes cannot be
    // compared.
    if (QLatin1String(c.file) != QLatin1String("desktop.ini")) {
        EXPECT_EQ(ReadBytes(data_ + "desktop.ini"), desktop);
    }
    // What stood there stays as it was.
    EXPECT_EQ(QFileInfo(path).isDir(), c.kind == SettingsCase::Folder);
    EXPECT_EQ(QFileInfo(path).isFile(), c.kind == SettingsCase::Garbage);
}

// The page and report files lie under the RU language of the shipped data folder. The language
// cases carry their cause in the head, so they pass an empty one.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsUnreadable,
    ::testing::Values(
        SettingsCase{"ConfigPipe", "config.ini", SettingsCase::Pipe, "Не удалось прочитать файл настроек «$FILE».",
                     "Это не файл, а именованный канал (FIFO)."},
        SettingsCase{"ConfigNoText", "config.ini", SettingsCase::Garbage, "Не удалось прочитать файл настроек «$FILE».",
                     "Файл не является текстом: в строке 3 символ с кодом 0."},
        SettingsCase{"DesktopPipe", "desktop.ini", SettingsCase::Pipe,
                     "Не удалось прочитать файл настроек «$FILE».\nПрограмма завершает работу.", "именованный канал"},
        SettingsCase{"DesktopFolder", "desktop.ini", SettingsCase::Folder,
                     "Не удалось прочитать файл настроек «$FILE».\nПрограмма завершает работу.",
                     "Это не файл, а папка."},
        SettingsCase{"PageFilePipe", "perspectives/RU/default/frPageCard.ini", SettingsCase::Pipe,
                     "Не удалось прочитать файл настроек «$FILE».\nПрограмма завершает работу.", "именованный канал"},
        SettingsCase{"PageFileNoText", "perspectives/RU/default/frPageSale.ini", SettingsCase::Garbage,
                     "Не удалось прочитать файл настроек «$FILE».\nПрограмма завершает работу.", "не является текстом"},
        SettingsCase{"LanguagePipe", "perspectives/RU/strings.txt", SettingsCase::Pipe,
                     "Не удалось открыть файл языка «$FILE».\n\nЭто не файл, а именованный канал (FIFO).", ""},
        SettingsCase{"LanguageNoText", "perspectives/RU/rcstrings.txt", SettingsCase::Garbage,
                     "Не удалось прочитать файл языка «$FILE».\n\nФайл не является текстом", ""},
        SettingsCase{"ReportTextsPipe", "perspectives/RU/fastreport.frc", SettingsCase::Pipe,
                     "Не удалось прочитать файл языка «$FILE».\nПрограмма завершает работу.", "именованный канал"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- desktop.ini out of every proportion --------------------------------

TEST_F(StartStopTest, AbsurdWindowAndColumnSizesAreBoundedAndWrittenBackBounded)
{
    ASSERT_TRUE(PlaceSchemaDatabase(DbPath()));
    // A width of INT_MIN, a height of INT_MAX and column widths of 0, INT_MAX and -5: none of them
    // can be used as it stands.
    WriteBytes(data_ + "desktop.ini",
               "[mainform]\r\nwidth=-2147483648\r\nheight=2147483647\r\n"
               "[frPageCard]\r\ncol_1=0\r\ncol_2=2147483647\r\ncol_3=-5\r\n");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The data pages are registered before the start, so the shown window has page 0 current.
    RegisterDataPages();
    TfmMain &w = Start();
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
    // The width is bounded to between 200 and the screen's available width; the INT_MAX height
    // becomes exactly the available height.
    EXPECT_GE(w.width(), 200);
    EXPECT_LE(w.width(), area.width());
    EXPECT_EQ(w.height(), area.height());
    w.show();
    ASSERT_EQ(w.CurrentPage, 0);
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
    // close() returning true means the window accepted closing. Destroying it afterwards writes
    // the desktop.ini that is read below.
    EXPECT_TRUE(w.close());
    window_.reset();

    const IniFile desktop(data_ + "desktop.ini");
    EXPECT_GE(desktop.readInteger("mainform", "width", 0), 200);
    EXPECT_LE(desktop.readInteger("mainform", "width", 0), area.width());
    EXPECT_EQ(desktop.readInteger("mainform", "height", 0), area.height());
    for (const char *key : {"col_1", "col_2", "col_3"}) {
        // The default of -1 fails the check at 8, so each column key must have been written back,
        // each between 8 and the screen width.
        const int width = desktop.readInteger("frPageCard", key, -1);
        EXPECT_GE(width, 8) << key;
        EXPECT_LE(width, area.width()) << key;
    }
}

// Place and size are given as 64-bit numbers, so the table can hold INT_MIN, INT_MAX and 1 << 30
// without overflowing in the test itself. A 10x5 size rises to the 200x150 minimum, and a 1 << 30
// square becomes the whole area. A left of INT_MAX moves a 300-wide window to right - 300, and a
// top of INT_MIN moves it to the area's top. A 300x200 window placed 100 pixels from the bottom
// right is pulled back to right - 300, bottom - 200.
TEST(BoundWindowGeometry, KeepsTheWindowOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize minimum(200, 150);
    struct Case {
        qint64 left, top, width, height;
        QRect expected;
    };
    // One past the last column, left + width, unlike QRect::right(), which is left + width - 1.
    const int right = area.left() + area.width();
    const int bottom = area.top() + area.height();
    for (const Case &c : {
             Case{area.left() + 10, area.top() + 20, 300, 200, QRect(area.left() + 10, area.top() + 20, 300, 200)},
             Case{area.left(), area.top(), 10, 5, QRect(area.left(), area.top(), 200, 150)},
             Case{area.left(), area.top(), 1 << 30, 1 << 30, area},
             Case{2147483647, -2147483648LL, 300, 200, QRect(right - 300, area.top(), 300, 200)},
             Case{0, 2147483647, -2147483648LL, 2147483647, QRect(area.left(), area.top(), 200, area.height())},
             Case{right - 100, bottom - 100, 300, 200, QRect(right - 300, bottom - 200, 300, 200)},
         }) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << c.width << "x" << c.height);
        EXPECT_EQ(BoundWindowGeometry(c.left, c.top, c.width, c.height, minimum), c.expected);
    }
}

// What desktop.ini may hold for a window, from a hand edit or a broken
// run: any text where an integer belongs. A readable size within the
// screen is taken as it stands; the rest is bounded, and a key that holds
// no integer keeps what the window would have had without it.
TEST(ReadWindowGeometry, TakesValidValuesAndBoundsHostileOnes)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The design size must fit the screen; otherwise centred(716, 499) would lie partly off it,
    // and the cases that expect it would not hold.
    ASSERT_GE(area.width(), 716);
    ASSERT_GE(area.height(), 499);
    const QSize minimum(200, 150);
    const QSize designed(716, 499);
    const int right = area.left() + area.width();
    const int bottom = area.top() + area.height();
    // Halves the free space by integer division: on a 1920x1040 area at 0,0, centred(716, 499)
    // stands at 602, 270.
    const auto centred = [&](int w, int h) {
        return QRect(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h);
    };
    struct Case {
        const char *name;
        QByteArray section;  // the lines of [mainform]
        // Where the window stands before desktop.ini is read; nullopt means it is centred.
        std::optional<QPoint> place;
        QRect expected;
    };
    const QPoint at(area.left() + 5, area.top() + 7);
    // HeightIntMin keeps the place and rises to the 150 minimum. In AllBitsHex, 0xFFFFFFFF is read
    // as -1, so the width falls to 200, and $7FFFFFFF as INT_MAX, so the height fills the area.
    // HugeIsNoInteger's values lie outside 32 bits and count as no integer, which keeps the design
    // size. In PlaceIntMin the stored keys override the given place and are pulled onto the area.
    const Case cases[] = {
        {"NoKeys", "", std::nullopt, centred(716, 499)},
        {"NoKeysKeepsThePlace", "", at, QRect(at, designed)},
        {"StoredAsWritten",
         "left=" + QByteArray::number(area.left() + 10) + "\r\ntop=" + QByteArray::number(area.top() + 20) +
             "\r\nwidth=716\r\nheight=499\r\n",
         std::nullopt, QRect(area.left() + 10, area.top() + 20, 716, 499)},
        {"NoHeight", "width=600\r\n", std::nullopt, centred(600, 499)},
        {"WidthIntMin", "width=-2147483648\r\nheight=2147483647\r\n", std::nullopt,
         QRect(area.left() + (area.width() - 200) / 2, area.top(), 200, area.height())},
        {"WidthIntMax", "width=2147483647\r\n", std::nullopt, centred(area.width(), 499)},
        {"HeightIntMin", "height=-2147483648\r\n", at, QRect(at, QSize(716, 150))},
        {"Negative", "width=-5\r\nheight=-1\r\n", std::nullopt, centred(200, 150)},
        {"Zero", "width=0\r\nheight=0\r\n", std::nullopt, centred(200, 150)},
        {"AllBitsHexIsMinusOne", "width=0xFFFFFFFF\r\nheight=$7FFFFFFF\r\n", std::nullopt,
         QRect(area.left() + (area.width() - 200) / 2, area.top(), 200, area.height())},
        {"HugeIsNoInteger", "width=99999999999\r\nheight=-2147483649\r\n", std::nullopt, centred(716, 499)},
        {"TextIsNoInteger", "width=wide\r\nheight=\r\nleft=x\r\n", at, QRect(at, designed)},
        {"PlaceIntMax", "left=2147483647\r\ntop=2147483647\r\nwidth=300\r\nheight=200\r\n", std::nullopt,
         QRect(right - 300, bottom - 200, 300, 200)},
        {"PlaceIntMin", "left=-2147483648\r\ntop=-2147483648\r\nwidth=300\r\nheight=200\r\n", at,
         QRect(area.left(), area.top(), 300, 200)},
        {"EverythingAtItsExtreme", "left=-2147483648\r\ntop=2147483647\r\nwidth=-2147483648\r\nheight=2147483647\r\n",
         std::nullopt, QRect(area.left(), area.top(), 200, area.height())},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One file per case, so no case reads another case's keys.
        const QString path = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".ini"));
        // Each case gives only the lines of its section; the header is added here.
        WriteBytes(path, QByteArray("[mainform]\r\n") + c.section);
        const IniFile desktop(path);
        EXPECT_EQ(ReadWindowGeometry(desktop, QStringLiteral("mainform"), designed, c.place, minimum), c.expected);
    }
}

// ---- boxes of readable length ---------------------------------------------

TEST(BoundedMessageText, CutsToAScreenfulAndFitsItself)
{
    struct Case {
        const char *name;
        QString text;
        bool cut;
    };
    // 10 << 20 is 10,485,760 characters on a single line.
    const QString huge(10 << 20, u'Я');
    // Twenty-five lines is exactly at the limit and passes untouched. A thousand lines break the
    // line count, and one 400-character line breaks the 300-character line limit even though the
    // whole text is short.
    for (const Case &c : {
             Case{"Short", QStringLiteral("Нет прав"), false},
             Case{"TwentyFiveLines", QStringList(25, QStringLiteral("строка")).join(u'\n'), false},
             Case{"TenMegabytesInOneLine", huge, true},
             Case{"AThousandLines", QStringList(1000, QStringLiteral("строка")).join(u'\n'), true},
             Case{"OneLongLineAmongShortOnes",
                  QStringLiteral("начало\n") + QString(400, u'x') + QStringLiteral("\nконец"), true},
         }) {
        SCOPED_TRACE(c.name);
        const QString shown = BoundedMessageText(c.text);
        if (!c.cut) {
            EXPECT_EQ(shown, c.text);
            continue;
        }
        // A cut text stays within 1500 characters, 25 lines and 300 characters per line, with the
        // note included.
        EXPECT_LE(shown.size(), 1500);
        EXPECT_LE(shown.count(u'\n') + 1, 25);
        for (const QString &line : shown.split(u'\n')) EXPECT_LE(line.size(), 300);
        EXPECT_TRUE(shown.endsWith(QStringLiteral("(сообщение сокращено, полный текст записан в журнал программы)")));
        // A cut first line ends in an ellipsis, U+2026, which is chopped off before checking that
        // the shown start is a prefix of the original.
        EXPECT_TRUE(c.text.startsWith(
            shown.section(u'\n', 0, 0).chopped(shown.section(u'\n', 0, 0).endsWith(QChar(0x2026)) ? 1 : 0)));
        // A shown text is already within the limits, so cutting it again changes nothing.
        EXPECT_EQ(BoundedMessageText(shown), shown);
    }
}

}  // namespace
