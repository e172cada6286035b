/*
 * Drives the program's start by constructing TfmMain against a fresh copy of a schema database in
 * each test, with login dialogs answered by queued handlers and every box recorded by
 * ScriptedDialogs. Tests write config.ini and desktop.ini in code page 1251 before Start. They
 * then check the globals the start sets (CurrentUser, DebugMode, CardNumFmt, LastUserName,
 * LoginUserNames), the attached database, and what desktop.ini holds once the window is closed and
 * destroyed. Handlers are used up one per dialog, in order. A test that starts twice calls
 * ResetGlobals between the starts, and database rows are set up and read outside the program
 * through their own db::Database attachments.
 */
#include "core/globals.h"
#include "core/localize.h"
#include "core/password.h"
#include "core/schema/schema.h"
#include "core/user.h"
#include "platform/db/query.h"
#include "platform/db/script.h"
#include "tests/support/scripteddialogs.h"
#include "platform/ini/inifile.h"
#include "shell/JvLoginForm.h"
#include "shell/UfmMain.h"
#include "platform/text/cp1251.h"
#include "testdata.h"
#include "tests/support/daytotals.h"
#include "tests/support/globalsreset.h"
#include "tests/support/loggedmessages.h"
#include "tests/support/testdatabase.h"

#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The refusal's exact text. Tests compare the whole list of box texts against it, so a second box
// would fail them.
const QString kWrongLogin = QStringLiteral("Неверный пользователь и/или пароль");

// Settings files are code page 1251.
void WriteFile(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    // The text is converted to code page 1251 bytes, so Cyrillic values such as a stored user name
    // reach the program in the form it reads. The ASSERT ends only this helper on failure.
    f.write(cp1251::fromUnicode(text));
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    // Empty when the file cannot be opened, so a missing desktop.ini compares equal to an empty
    // one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One user action in the login dialog: choose a name (by its exact text),
// type a password, press OK.
ScriptedDialogs::Handler LoginAs(const QString &name, const QString &password)
{
    // Captures by value, because the handler runs later, during Start, after the arguments are
    // gone.
    return [=](QDialog &d) {
        auto *user = d.findChild<QComboBox *>(QStringLiteral("UserNameEdit"));
        // The match is exact and case-sensitive, so two names that differ only in case are told
        // apart. An empty or unknown name gives -1, which clears the choice and leaves nothing
        // chosen.
        user->setCurrentIndex(user->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
        d.findChild<QLineEdit *>(QStringLiteral("PasswordEdit"))->setText(password);
        d.findChild<QPushButton *>(QStringLiteral("OkBtn"))->click();
    };
}

// Presses CancelBtn on whatever dialog comes next.
ScriptedDialogs::Handler Cancel()
{
    return [](QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("CancelBtn"))->click(); };
}

// Each test starts with a fresh data folder holding a whole schema database as db.fdb. The ASSERT
// in SetUp ends the test before its body when placing the database fails.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data_ = dir_.path();
        ASSERT_TRUE(PlaceSchemaDatabase(DbPath()));
    }

    void TearDown() override
    {
        // The window is destroyed before the shell globals are reset, so its destruction still
        // meets this start's state; program globals are left to ResetGlobals.
        window_.reset();
        ResetShellGlobals();
    }

    // What a new start of the program finds.
    static void ResetGlobals()
    {
        // Both sets of globals are cleared, so a second Start in the same test meets no user,
        // switch or last name left over from the first.
        ResetShellGlobals();
        testsupport::ResetProgramGlobals();
    }

    // Sets only the file name; the user and password keep their defaults.
    static db::ConnectParams Params(const QString &path)
    {
        db::ConnectParams params;
        params.dbname = path;
        return params;
    }

    QString DbPath() const { return data_ + QStringLiteral("db.fdb"); }

    // Runs a statement in the test's database file, outside the program.
    void Exec(const QString &sql, const QVariantHash &params = {}, const QString &path = {})
    {
        // A separate attachment, closed when this function returns; an empty path means the test's
        // db.fdb.
        db::Database database;
        database.attach(Params(path.isEmpty() ? DbPath() : path));
        ExecSql(database, sql, params);
    }

    // psw is a QVariant, so one helper can store a hash, a legacy plain-text password or, with an
    // empty QVariant, NULL. permissions becomes the user's Rights bit mask, as the login tests
    // read it back.
    void AddUser(int id, const QString &name, const QVariant &psw, int permissions, int active = 1)
    {
        Exec(QStringLiteral(R"(insert into "User" ("UserId", "Active", "Name", "Psw", "Permissions")
                               values (:id, :active, :name, :psw, :perm))"),
             {{"id", id}, {"active", active}, {"name", name}, {"psw", psw}, {"perm", permissions}});
    }

    // Reads the stored column as it stands, to tell a hash from plain text; a NULL reads as an
    // empty string.
    QString StoredPassword(const QString &name)
    {
        db::Database database;
        database.attach(Params(DbPath()));
        return ScalarSql(database, QStringLiteral(R"(select "Psw" from "User" where "Name" = :name)"), {{"name", name}})
            .toString();
    }

    TfmMain &Start()
    {
        // Constructing TfmMain runs the whole start, login dialog included; an earlier window is
        // destroyed when it is replaced.
        window_ = std::make_unique<TfmMain>();
        return *window_;
    }

    // The window of a first start: most of the screen, all of it on the
    // screen, in its middle.
    static void ExpectMostOfTheScreen(const QWidget &w)
    {
        // The window must cover at least 85 % of the available area each way, lie inside it, and
        // be centred within one pixel, which allows for integer halving of an odd difference.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_GE(w.width(), area.width() * 85 / 100);
        EXPECT_GE(w.height(), area.height() * 85 / 100);
        EXPECT_TRUE(area.contains(w.geometry())) << w.x() << "," << w.y() << " " << w.width() << "x" << w.height();
        EXPECT_LE(std::abs(w.geometry().center().x() - area.center().x()), 1);
        EXPECT_LE(std::abs(w.geometry().center().y() - area.center().y()), 1);
    }

    // Closes the window as the user would and destroys it.
    void CloseAndDestroy()
    {
        // The window is shown first, so close() goes through its normal close. The tests read
        // desktop.ini only after the window is destroyed.
        window_->show();
        EXPECT_TRUE(window_->close());
        window_.reset();
    }

    TestDataDir dir_;
    QString data_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<TfmMain> window_;
};

TEST_F(StartupTest, MissingSettingsFilesGiveDefaults)
{
    TfmMain &w = Start();
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
    ExpectMostOfTheScreen(w);
    // Kept to compare with the values that closing writes back.
    const QRect first = w.geometry();
    EXPECT_EQ(w.Perspective, QStringLiteral("default"));
    EXPECT_EQ(w.ConfigPath, data_ + QStringLiteral("config.ini"));
    EXPECT_EQ(w.DesktopPath, data_ + QStringLiteral("desktop.ini"));
    // Without the key the database is db.fdb in the data folder.
    ASSERT_TRUE(w.Database.isAttached());
    EXPECT_EQ(w.Database.params().dbname, DbPath());
    // With no [database] key, the default server user is used.
    EXPECT_EQ(w.Database.params().user, QStringLiteral("SYSDBA"));
    // No active user: no dialog, every right.
    EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());
    ASSERT_TRUE(CurrentUser);
    EXPECT_EQ(CurrentUser->Name, QStringLiteral("Администратор"));
    // Checks every right from 0 to kRightCount - 1, with one failure line for each missing right.
    for (uint8_t right = 0; right < kRightCount; ++right) EXPECT_TRUE(CurrentUser->HasRight(right)) << int(right);
    EXPECT_FALSE(DebugMode);
    EXPECT_FALSE(DesignReport);
    EXPECT_EQ(CardNumFmt, 0);
    // The start reads config.ini but does not create it.
    EXPECT_FALSE(QFile::exists(data_ + QStringLiteral("config.ini")));

    CloseAndDestroy();
    const IniFile desktop(data_ + QStringLiteral("desktop.ini"));
    // Defaults of -1 and 0 make a missing key fail, so left, top, width, height and maximized must
    // each have been written.
    EXPECT_EQ(desktop.readInteger("mainform", "left", -1), first.left());
    EXPECT_EQ(desktop.readInteger("mainform", "top", -1), first.top());
    EXPECT_EQ(desktop.readInteger("mainform", "width", 0), first.width());
    EXPECT_EQ(desktop.readInteger("mainform", "height", 0), first.height());
    EXPECT_EQ(desktop.readInteger("mainform", "maximized", -1), 0);
    // Written even though no one logged in.
    EXPECT_TRUE(desktop.valueExists("custom", "lastUserName"));
}

TEST_F(StartupTest, WindowStateRoundTrip)
{
    // No height and no place stored (an earlier build's file): the first
    // start's height, in the middle of the screen; other sections survive
    // the write.
    WriteFile(data_ + "desktop.ini",
              "[MainForm]\r\nWidth=800\r\n[frPageCard]\r\ncol_1=120\r\n"
              "[custom]\r\nlastUserName=Петров\r\n");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // A place and size inside the area that differ from any default.
    const QRect moved(area.left() + 30, area.top() + 40, 600, 420);
    {
        TfmMain &w = Start();
        // The stored width is taken as written unless the screen is narrower. The file's keys are
        // capitalised and are still read, so section and key names match regardless of case.
        EXPECT_EQ(w.width(), qMin(800, area.width()));
        // No height was stored, so the first start's height applies.
        EXPECT_GE(w.height(), area.height() * 85 / 100);
        EXPECT_TRUE(area.contains(w.geometry()));
        // No active user: the stored name stays and is written back unchanged.
        EXPECT_EQ(LastUserName, QStringLiteral("Петров"));
        // The window is moved before closing, so this rectangle is what gets written back.
        w.setGeometry(moved);
        CloseAndDestroy();
    }
    const IniFile desktop(data_ + QStringLiteral("desktop.ini"));
    EXPECT_EQ(desktop.readInteger("mainform", "left", 0), moved.left());
    EXPECT_EQ(desktop.readInteger("mainform", "top", 0), moved.top());
    EXPECT_EQ(desktop.readInteger("mainform", "width", 0), moved.width());
    EXPECT_EQ(desktop.readInteger("mainform", "height", 0), moved.height());
    EXPECT_EQ(desktop.readString("custom", "lastUserName"), QStringLiteral("Петров"));
    // A section the window does not own survives the rewrite.
    EXPECT_EQ(desktop.readInteger("frPageCard", "col_1", 0), 120);

    // Where the operator left it, and maximised when it was: its normal
    // place is kept beneath.
    ResetGlobals();
    {
        TfmMain &w = Start();
        // At the second start, the stored rectangle is taken exactly.
        EXPECT_EQ(w.geometry(), moved);
        EXPECT_FALSE(w.isMaximized());
        // Maximised and then closed. The left and width written below are still the normal
        // rectangle, not the screen's.
        w.showMaximized();
        EXPECT_TRUE(w.close());
        window_.reset();
    }
    const IniFile maximized(data_ + QStringLiteral("desktop.ini"));
    EXPECT_EQ(maximized.readInteger("mainform", "maximized", 0), 1);
    EXPECT_EQ(maximized.readInteger("mainform", "left", 0), moved.left());
    EXPECT_EQ(maximized.readInteger("mainform", "width", 0), moved.width());
    ResetGlobals();
    TfmMain &w = Start();
    // The third start comes up maximised, and leaving that state restores the rectangle kept
    // beneath it.
    EXPECT_TRUE(w.isMaximized());
    w.showNormal();
    EXPECT_EQ(w.geometry(), moved);
}

TEST_F(StartupTest, ConfigSetsConnectionAndSwitches)
{
    // Another database, named by dbname, with the other [database] keys.
    const QString other = dir_.outside(QStringLiteral("other.fdb"));
    // db.fdb is moved away, so the start can attach only if dbname is honoured.
    ASSERT_TRUE(QFile::rename(DbPath(), other));
    WriteFile(data_ + "config.ini",
              "[custom]\r\ndebug=1\r\ndesignreport=7\r\nperspective=north\r\n"
              "[card]\r\nnumfmt=257\r\n[database]\r\nusername=sysdba\r\npassword=x\r\n"
              "dbname=" +
                  other + "\r\n");
    TfmMain &w = Start();
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
    ASSERT_TRUE(w.Database.isAttached());
    EXPECT_EQ(w.Database.params().dbname, other);
    // The user name is kept as written, in lower case.
    EXPECT_EQ(w.Database.params().user, QStringLiteral("sysdba"));
    EXPECT_EQ(w.Perspective, QStringLiteral("north"));
    EXPECT_EQ(Localizator().Perspective(), QStringLiteral("north"));
    EXPECT_TRUE(DebugMode);
    // designreport=7: any non-zero value turns the switch on.
    EXPECT_TRUE(DesignReport);
    EXPECT_EQ(CardNumFmt, 1);  // the low byte of 257
}

// A step that fails shows its error and skips the rest; the window opens,
// unless the start cannot go on without what failed (the database).
struct FailureCase {
    const char *name;
    QString config;
    // Whether desktop.ini was read before the failing step. It decides both the window's size and
    // whether closing may write the file.
    bool windowStateRead;
    bool connected;
    // Whether the start stopped; when it did, the window size is not checked.
    bool stopped;
    // How the box begins: Russian, the technical text beneath.
    QString head;
};

// So that failures show the case name and not the struct's bytes.
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class StartupFailure : public StartupTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailure, ShowsErrorAndSkipsLaterSteps)
{
    const FailureCase &c = GetParam();
    WriteFile(data_ + "config.ini", c.config);
    // 700x450 differs from the 716x499 design size, so the check below can tell a read state from
    // a default one.
    WriteFile(data_ + "desktop.ini", "[mainform]\r\nwidth=700\r\nheight=450\r\n[custom]\r\nlastUserName=Ivan\r\n");
    const QByteArray desktopBefore = ReadFile(data_ + "desktop.ini");
    // An active user exists, so a start that reached login would open the dialog; unhandledDialogs
    // stays empty only if no dialog ran.
    AddUser(1, "Ivan", HashPassword("pw"), 1);

    TfmMain &w = Start();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].kind, DialogService::Kind::Error);
    EXPECT_TRUE(dialogs_.messages[0].text.startsWith(c.head)) << dialogs_.messages[0].text.toStdString();
    EXPECT_EQ(w.StartStopped(), c.stopped);
    EXPECT_EQ(w.Database.isAttached(), c.connected);
    EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());  // no login dialog ran
    EXPECT_FALSE(CurrentUser);
    // Both configs set debug=1, yet the switch stays off after a failing step.
    EXPECT_FALSE(DebugMode);
    EXPECT_TRUE(ShowMainForm);
    if (!c.stopped) {
        // The design size applies when desktop.ini was never read.
        EXPECT_EQ(w.size(), c.windowStateRead ? QSize(700, 450) : QSize(716, 499));
    }

    // A size unlike both of the others, so the written width shows which path closing took.
    w.resize(730, 480);
    CloseAndDestroy();
    EXPECT_EQ(dialogs_.messages.size(), 1u) << dialogs_.messageTexts().join('\n').toStdString();
    if (c.windowStateRead)
        EXPECT_EQ(IniFile(data_ + "desktop.ini").readInteger("mainform", "width", 0), 730);
    else  // never read, so nothing of the user's is overwritten with defaults
        EXPECT_EQ(ReadFile(data_ + "desktop.ini"), desktopBefore);
}

// A missing database file stops the start before desktop.ini is read. A profile name that climbs
// out of its folder is refused, and the window still opens, unconnected, at its design size.
INSTANTIATE_TEST_SUITE_P(
    Steps, StartupFailure,
    ::testing::Values(FailureCase{"NoDatabase", "[custom]\r\ndebug=1\r\n[database]\r\ndbname=/nonexistent/none.fdb\r\n",
                                  false, false, true,
                                  "Не удалось подключиться к базе данных «/nonexistent/none.fdb»: файл не найден.\n"
                                  "Программа завершает работу, файл не изменён.\n\n"},
                      FailureCase{"ProfileNameNotAFolderName", "[custom]\r\ndebug=1\r\nperspective=../x\r\n", false,
                                  false, false, "Недопустимое имя профиля \"../x\""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StartupTest, LoginAcceptsTheLastUserAndSavesTheName)
{
    // 0b100101 is 37; Rights must equal it bit for bit.
    AddUser(1, "Petrov", HashPassword("secret"), 0b100101);
    // -1 sets every bit; this user only needs to appear in the list.
    AddUser(2, "Sidorov", HashPassword("other"), -1);
    WriteFile(data_ + "desktop.ini", "[custom]\r\nlastUserName=Petrov\r\n");
    WriteFile(data_ + "config.ini", "[custom]\r\ndebug=1\r\n");
    // Runs when the login dialog opens. It checks that the stored last name is preselected with
    // focus on the password, then logs in.
    dialogs_.handlers.push_back([](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Регистрация"));
        EXPECT_EQ(d.findChild<QComboBox *>("UserNameEdit")->currentText(), QStringLiteral("Petrov"));
        EXPECT_EQ(d.focusWidget(), d.findChild<QLineEdit *>("PasswordEdit"));
        EXPECT_EQ(d.height(), 124);
        LoginAs("Petrov", "secret")(d);
    });
    TfmMain &w = Start();
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
    // The only handler was used, so exactly one dialog opened.
    EXPECT_TRUE(dialogs_.handlers.empty());
    // The active users' names, as the start read them.
    EXPECT_EQ(LoginUserNames, QStringList({"Petrov", "Sidorov"}));
    ASSERT_TRUE(CurrentUser);
    EXPECT_EQ(CurrentUser->Name, QStringLiteral("Petrov"));
    EXPECT_EQ(CurrentUser->Rights, 0b100101);
    EXPECT_TRUE(DebugMode);
    EXPECT_TRUE(w.Database.isAttached());
    EXPECT_TRUE(ShowMainForm);
    CloseAndDestroy();
    // The name is written back after closing.
    EXPECT_EQ(IniFile(data_ + "desktop.ini").readString("custom", "lastUserName"), QStringLiteral("Petrov"));
}

// One login attempt against a table of users whose names differ only in
// case, a legacy plain-text password and a NULL one.
struct AttemptCase {
    const char *name;
    const char *user;
    const char *password;
    bool accepted;
};

void PrintTo(const AttemptCase &c, std::ostream *os) { *os << c.name; }

class LoginAttempt : public StartupTest, public ::testing::WithParamInterface<AttemptCase> {};

TEST_P(LoginAttempt, AcceptsOnlyTheExactNameAndPassword)
{
    const AttemptCase &c = GetParam();
    // Two users whose names differ only in case, a plain-text password and a NULL one, each with
    // its own rights bit.
    AddUser(1, "Ivan", HashPassword("Pass"), 1);
    AddUser(2, "ivan", HashPassword("other"), 2);
    AddUser(3, "Legacy", QStringLiteral("old"), 4);
    AddUser(4, "NoPsw", QVariant(), 8);
    dialogs_.handlers.push_back(LoginAs(QString::fromUtf8(c.user), QString::fromUtf8(c.password)));
    // A refused attempt reopens the dialog, and this Cancel then ends the start; after a success
    // it is never used.
    dialogs_.handlers.push_back(Cancel());  // runs only when the attempt was refused
    Start();
    // One handler left means the first attempt succeeded; none left means the dialog reopened
    // after the refusal.
    EXPECT_EQ(dialogs_.handlers.size(), c.accepted ? 1u : 0u);
    if (c.accepted) {
        EXPECT_TRUE(dialogs_.messages.empty());
        ASSERT_TRUE(CurrentUser);
        EXPECT_EQ(CurrentUser->Name, QString::fromUtf8(c.user));
        EXPECT_EQ(LastUserName, QString::fromUtf8(c.user));
        EXPECT_TRUE(ShowMainForm);
    } else {
        // Exactly one box, the refusal, comes before the cancel.
        EXPECT_EQ(dialogs_.messageTexts(), QStringList{kWrongLogin});
        EXPECT_FALSE(CurrentUser);
        EXPECT_FALSE(ShowMainForm);
    }
}

// "ivan" with Pass is refused, because that user's hash is of "other". "ol" for "old" is refused,
// so the plain-text comparison is whole and case-sensitive. A NULL password accepts only an empty
// entry.
INSTANTIATE_TEST_SUITE_P(Cases, LoginAttempt,
                         ::testing::Values(AttemptCase{"Right", "Ivan", "Pass", true},
                                           AttemptCase{"PasswordCase", "Ivan", "pass", false},
                                           AttemptCase{"OtherUsersPassword", "ivan", "Pass", false},
                                           AttemptCase{"LowerCaseUser", "ivan", "other", true},
                                           AttemptCase{"NoUserChosen", "", "Pass", false},
                                           AttemptCase{"LegacyRight", "Legacy", "old", true},
                                           AttemptCase{"LegacyCase", "Legacy", "Old", false},
                                           AttemptCase{"LegacyPrefix", "Legacy", "ol", false},
                                           AttemptCase{"NullPasswordEmpty", "NoPsw", "", true},
                                           AttemptCase{"NullPasswordTyped", "NoPsw", "x", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StartupTest, WrongPasswordThenRightOne)
{
    AddUser(1, "Ivan", HashPassword("Pass"), 3);
    dialogs_.handlers.push_back(LoginAs("Ivan", "wrong"));
    // The reopened dialog keeps the typed password. The second handler checks that, then logs in
    // with the right one.
    dialogs_.handlers.push_back([](QDialog &d) {
        EXPECT_EQ(d.findChild<QLineEdit *>("PasswordEdit")->text(), QStringLiteral("wrong"));
        LoginAs("Ivan", "Pass")(d);
    });
    Start();
    EXPECT_EQ(dialogs_.messageTexts(), QStringList{kWrongLogin});
    // The refusal box offers only OK.
    EXPECT_EQ(dialogs_.messages[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    ASSERT_TRUE(CurrentUser);
    EXPECT_EQ(CurrentUser->Rights, 3);
}

TEST_F(StartupTest, CancelEndsWithoutSavingAnything)
{
    AddUser(1, "Ivan", HashPassword("Pass"), 3);
    // Switches are set in config.ini to show that a cancelled login leaves them at their defaults.
    WriteFile(data_ + "config.ini", "[custom]\r\ndebug=1\r\n[card]\r\nnumfmt=1\r\n");
    WriteFile(data_ + "desktop.ini", "[mainform]\r\nwidth=700\r\n");
    const QByteArray desktopBefore = ReadFile(data_ + "desktop.ini");
    dialogs_.handlers.push_back(Cancel());
    TfmMain &w = Start();
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_FALSE(ShowMainForm);
    EXPECT_FALSE(CurrentUser);
    // Cancelling also detaches the database.
    EXPECT_FALSE(w.Database.isAttached());
    EXPECT_FALSE(DebugMode);
    EXPECT_EQ(CardNumFmt, 0);
    // The window is never shown, so it is destroyed without being closed.
    window_.reset();
    // Nothing is written to desktop.ini.
    EXPECT_EQ(ReadFile(data_ + "desktop.ini"), desktopBefore);
}

TEST_F(StartupTest, InactiveUsersOnlyRunsAsAdministrator)
{
    // The only user is inactive, so no dialog opens and the administrator runs, just as with no
    // users at all.
    AddUser(1, "Ivan", HashPassword("Pass"), 0, /*active=*/0);
    Start();
    EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());
    EXPECT_TRUE(LoginUserNames.isEmpty());
    ASSERT_TRUE(CurrentUser);
    EXPECT_EQ(CurrentUser->Name, QStringLiteral("Администратор"));
    // Every right: the low kRightCount bits are set, so six rights would give 63.
    EXPECT_EQ(CurrentUser->Rights, (1 << kRightCount) - 1);
}

TEST_F(StartupTest, ListIsSortedAndSelectsTheLastUserByExactText)
{
    // The database orders "Zoe" before "adam"; the list sorts regardless of case.
    AddUser(1, "Zoe", HashPassword("z"), 1);
    AddUser(2, "adam", HashPassword("a"), 1);
    WriteFile(data_ + "desktop.ini", "[custom]\r\nlastUserName=Zoe\r\n");
    dialogs_.handlers.push_back([](QDialog &d) {
        auto *user = d.findChild<QComboBox *>("UserNameEdit");
        ASSERT_EQ(user->count(), 2);
        EXPECT_EQ(user->itemText(0), QStringLiteral("adam"));
        EXPECT_EQ(user->itemText(1), QStringLiteral("Zoe"));
        EXPECT_EQ(user->currentText(), QStringLiteral("Zoe"));
        EXPECT_EQ(d.focusWidget(), d.findChild<QLineEdit *>("PasswordEdit"));
        LoginAs("Zoe", "z")(d);
    });
    Start();
    // The global list keeps the database's order; only the combo box is sorted.
    EXPECT_EQ(LoginUserNames, QStringList({"Zoe", "adam"}));
    ASSERT_TRUE(CurrentUser);
    EXPECT_EQ(CurrentUser->Name, QStringLiteral("Zoe"));
}

TEST_F(StartupTest, LastUserNoLongerActiveSelectsNobody)
{
    AddUser(1, "Ivan", HashPassword("Pass"), 1);
    AddUser(2, "Gone", HashPassword("g"), 1, /*active=*/0);
    WriteFile(data_ + "desktop.ini", "[custom]\r\nlastUserName=Gone\r\n");
    dialogs_.handlers.push_back([](QDialog &d) {
        auto *user = d.findChild<QComboBox *>("UserNameEdit");
        // The stored name is no longer active, so nothing is chosen and focus stays on the name;
        // OK with no name chosen is then refused.
        EXPECT_EQ(user->currentIndex(), -1);
        EXPECT_EQ(d.focusWidget(), user);
        d.findChild<QPushButton *>("OkBtn")->click();
    });
    // Cancels the reopened dialog.
    dialogs_.handlers.push_back(Cancel());
    Start();
    EXPECT_EQ(dialogs_.messageTexts(), QStringList{kWrongLogin});
    EXPECT_FALSE(CurrentUser);
}

TEST_F(StartupTest, PlainTextPasswordIsReplacedByItsHash)
{
    AddUser(1, "Legacy", QStringLiteral("old"), 1);
    // A second plain-text user, to show that only the user who logged in is rewritten.
    AddUser(2, "Other", QStringLiteral("keep"), 1);
    dialogs_.handlers.push_back(LoginAs("Legacy", "old"));
    Start();
    ASSERT_TRUE(CurrentUser);
    // The program's window is destroyed before the file is read from outside it.
    window_.reset();
    const QString stored = StoredPassword("Legacy");
    EXPECT_TRUE(IsPasswordHash(stored)) << stored.toStdString();
    EXPECT_TRUE(VerifyPassword(stored, "old"));
    EXPECT_EQ(StoredPassword("Other"), QStringLiteral("keep"));

    // The next start logs in against the hash.
    ResetGlobals();
    // The second start logs in against the rewritten hash.
    dialogs_.handlers.push_back(LoginAs("Legacy", "old"));
    Start();
    EXPECT_TRUE(dialogs_.messages.empty());
    ASSERT_TRUE(CurrentUser);
    EXPECT_EQ(CurrentUser->Name, QStringLiteral("Legacy"));
}

// A database of a build before the journal's day totals: the start brings
// it up to date with the transactions it already holds.
TEST_F(StartupTest, ADatabaseOfAnEarlierBuildIsUpgradedOnStart)
{
    {
        db::Database database;
        database.attach(Params(DbPath()));
        // Turns the fresh schema database into one of the earlier build; three transactions over
        // two days are then added.
        daytotals::MakeEarlierBuild(database);
        for (const char *at : {"2024-03-01 10:00", "2024-03-01 11:00", "2024-03-02 09:00"})
            ExecSql(database,
                    QStringLiteral(R"(insert into "CardTransaction" ("Date", "OperId", "CardId", "Volume", "Money")
                                                values (:at, 0, 0, 12.5, 375))"),
                    {{"at", QString::fromLatin1(at)}});
    }
    Start();
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
    window_.reset();

    db::Database database;
    database.attach(Params(DbPath()));
    // Three transactions over two days make two day rows.
    EXPECT_EQ(ScalarSql(database, QStringLiteral(R"(select count(*) from "CardTransactionDay")")).toInt(), 2);
    // The day totals match the transactions.
    EXPECT_EQ(daytotals::Differences(database), QStringList());
    // A second upgrade finds nothing left to do.
    EXPECT_EQ(schema::UpgradeDatabase(database), QStringList());
}

// A database whose upgrade could not add the terminals' list mark (a server
// user without the right to change its structure, here a trigger that
// refuses it): the start says so once, naming the column and the right,
// and the program works without the mark.
TEST_F(StartupTest, AColumnTheUpgradeCouldNotAddIsToldOnceAndTheWorkGoesOn)
{
    {
        db::Database database;
        database.attach(Params(DbPath()));
        // The column is dropped, then a trigger runs before each ALTER TABLE and raises the
        // exception when the table is Terminal, so the upgrade's attempt to add the column back
        // fails.
        for (const char *sql : {R"(alter table "Terminal" drop "CutLists")",
                                R"(create exception "NoAlterRight" 'no permission for ALTER access to TABLE')",
                                R"(create trigger "NoAlterTerminal" before alter table as
                                   begin
                                     if (rdb$get_context('DDL_TRIGGER', 'OBJECT_NAME') = 'Terminal') then
                                       exception "NoAlterRight";
                                   end)"})
            ExecSql(database, QString::fromUtf8(sql));
    }
    TfmMain &w = Start();
    EXPECT_TRUE(w.Database.isAttached());
    ASSERT_EQ(dialogs_.messages.size(), 1u) << dialogs_.messageTexts().join('\n').toStdString();
    const ScriptedDialogs::Message &told = dialogs_.messages.front();
    // A warning, not an error: the start goes on, attached.
    EXPECT_EQ(told.kind, DialogService::Kind::Warning);
    for (const char *part : {"\"Terminal\".\"CutLists\"", "изменять структуру базы данных", "ALTER ANY TABLE"})
        EXPECT_TRUE(told.text.contains(QString::fromUtf8(part))) << told.text.toStdString();
    // The engine's English text is not passed on to the operator.
    EXPECT_FALSE(told.text.contains(QLatin1String("no permission"))) << told.text.toStdString();
    window_.reset();

    db::Database database;
    database.attach(Params(DbPath()));
    // The column is still absent after the start.
    EXPECT_EQ(ScalarSql(database, QStringLiteral(R"(select count(*) from rdb$relation_fields
                                                 where rdb$relation_name = 'Terminal' and rdb$field_name = 'CutLists')"))
                  .toInt(),
              0);
}

// A database of an earlier build whose upgrade the server refuses at every
// step (a user without the right to change its structure, here a trigger
// that refuses every change): the start stops with one box that speaks
// Russian, each step that could not run named in Russian with the engine's
// text beneath it; the log says each of those steps once, the same way,
// and the box as a whole where it had to be cut.
TEST_F(StartupTest, AnUpgradeThatCannotRunStopsTheStartSayingSoInRussian)
{
    {
        db::Database database;
        database.attach(Params(DbPath()));
        daytotals::MakeEarlierBuild(database);
        // The server now refuses every structure change, so each upgrade step fails.
        RefuseSchemaChanges(database);
    }
    // A line counts as Russian when its first letter is Cyrillic. Digits and punctuation before
    // that letter are skipped, and a line with no letters does not count.
    const auto russian = [](QStringView line) {
        const auto letter = std::find_if(line.begin(), line.end(), [](QChar c) { return c.isLetter(); });
        return letter != line.end() && letter->script() == QChar::Script_Cyrillic;
    };
    const QString stepHead = QStringLiteral("Не удалось обновить базу данных: ");
    // Created before Start so that it catches what the start logs.
    testsupport::LoggedMessages log;
    TfmMain &w = Start();
    EXPECT_TRUE(w.StartStopped());
    ASSERT_EQ(dialogs_.messages.size(), 1u) << dialogs_.messageTexts().join('\n').toStdString();
    const QString told = dialogs_.messages.front().text;
    EXPECT_TRUE(told.startsWith(QStringLiteral("Базу данных «%1» не удалось обновить до версии программы.\n"
                                               "Программа завершает работу.\n\nВ ней нет:\n")
                                    .arg(DbPath())))
        << told.toStdString();

    // Every step the log names: a Russian head ending in a full stop, the
    // engine's text beneath, once.
    QStringList steps;
    for (const QString &line : log.lines) {
        // No English progress line reaches the log.
        EXPECT_FALSE(line.contains(QStringLiteral("Upgrading"))) << line.toStdString();
        if (!line.startsWith(stepHead)) continue;
        steps << line;
        EXPECT_TRUE(line.section(u'\n', 0, 0).endsWith(u'.')) << line.toStdString();
        // Beneath the head stands either the script line the step ran or the engine's own message.
        EXPECT_TRUE(line.contains(QStringLiteral("\nСтрока сценария ")) ||
                    line.contains(QStringLiteral("\nunsuccessful metadata update")))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("no permission for the change of metadata"))) << line.toStdString();
        EXPECT_EQ(log.lines.count(line), 1) << line.toStdString();
    }
    // At least five steps failed and were logged.
    EXPECT_GE(steps.size(), 5) << log.lines.join(u'\n').toStdString();
    // The merge that ends the upgrade says its failure in Russian too.
    EXPECT_EQ(log.lines.filter(QStringLiteral("Дневные итоги журнала операций по картам не сведены")).size(), 1)
        << log.lines.join(u'\n').toStdString();

    // The box, paragraph by paragraph, up to where it was cut: a Russian
    // head; beneath a step's head, the start of what the log says of it.
    const QString note = QStringLiteral("(сообщение сокращено, полный текст записан в журнал программы)");
    EXPECT_TRUE(told.endsWith(note)) << told.toStdString();
    int shownSteps = 0;
    // Paragraphs are split at blank lines and checked up to the note that marks the cut.
    for (const QString &paragraph : told.split(QStringLiteral("\n\n"))) {
        if (paragraph == note) break;
        EXPECT_TRUE(russian(paragraph.section(u'\n', 0, 0))) << paragraph.toStdString();
        // Paragraphs other than steps, such as the list of missing objects, must be Russian on
        // every line.
        if (!paragraph.startsWith(stepHead)) {
            for (const QString &line : paragraph.split(u'\n')) EXPECT_TRUE(russian(line)) << line.toStdString();
            continue;
        }
        ++shownSteps;
        // A cut paragraph ends in an ellipsis, which is chopped off before the paragraph is
        // compared as a prefix of a logged step.
        const QString shown = paragraph.endsWith(QChar(0x2026)) ? paragraph.chopped(1) : paragraph;
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [&](const QString &s) { return s.startsWith(shown); }))
            << paragraph.toStdString();
    }
    EXPECT_GE(shownSteps, 1) << told.toStdString();
}

TEST_F(StartupTest, PasswordColumnTooNarrowForAHashStillLogsIn)
{
    // A database made elsewhere keeps plain passwords in 20 characters.
    const QString old = dir_.outside(QStringLiteral("old.fdb"));
    db::CreateOptions options;
    options.forcedWrites = false;
    QString script = schema::SchemaScript();
    // Asserted first, so a changed script fails here instead of the replace silently doing
    // nothing.
    ASSERT_TRUE(script.contains(QStringLiteral(R"("Psw"         varchar(128))")));
    // Twenty characters are too short to hold a hash; the login must still succeed with no box.
    script.replace(QStringLiteral(R"("Psw"         varchar(128))"), QStringLiteral(R"("Psw" varchar(20))"));
    db::createDatabase(Params(old), script, options);
    Exec(QStringLiteral(R"(insert into "User" ("UserId", "Active", "Name", "Psw", "Permissions")
                           values (1, 1, 'Legacy', 'old', 7))"),
         {}, old);
    // config.ini points the start at this database.
    WriteFile(data_ + "config.ini", "[database]\r\ndbname=" + old + "\r\n");
    dialogs_.handlers.push_back(LoginAs("Legacy", "old"));
    Start();
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
    ASSERT_TRUE(CurrentUser);
    // Rights of 7, as inserted.
    EXPECT_EQ(CurrentUser->Rights, 7);
}

}  // namespace
