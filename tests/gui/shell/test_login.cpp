/*
 * Tests drive TJvLoginDialog::Execute through ScriptedDialogs, whose queued handlers answer one
 * showing of the dialog each, in order. The fixture fills LoginUserNames with two names and clears
 * LastUserName before each test and again after it, so these globals do not carry over between
 * tests. Together the tests cover running out of attempts, a user check that throws, which user is
 * preselected on a second run, and the dialog's title and hint texts.
 */
#include "core/localize.h"
#include "platform/base/exception.h"
#include "tests/support/scripteddialogs.h"
#include "shell/JvLoginForm.h"
#include "testdata.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Clicks the dialog's OkBtn, which submits the name and password to OnCheckUser.
void PressOk(QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("OkBtn"))->click(); }

class LoginDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoginUserNames = {QStringLiteral("Ivan"), QStringLiteral("Olga")};
        LastUserName.clear();
    }
    void TearDown() override
    {
        LoginUserNames.clear();
        LastUserName.clear();
    }
    TestDataDir data_;
    ScriptedDialogs dialogs_;
    TJvLoginDialog login_;
};

TEST_F(LoginDialogTest, AttemptsRunOutAsCancel)
{
    // Three attempts, with three OK handlers queued below, so each attempt uses one handler and
    // none is left over.
    login_.AttemptNumber = 3;
    int checks = 0;
    login_.OnCheckUser = [&](const QString &, const QString &, bool &allow) {
        ++checks;
        allow = false;
    };
    for (int i = 0; i < 3; ++i) dialogs_.handlers.push_back(PressOk);
    // Every check refuses, so Execute returns false after exactly three checks and LastUserName
    // stays empty.
    EXPECT_FALSE(login_.Execute());
    EXPECT_EQ(checks, 3);
    EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());
    EXPECT_TRUE(LastUserName.isEmpty());
}

TEST_F(LoginDialogTest, FailingCheckIsShownAndCountsAsRefused)
{
    login_.OnCheckUser = [&](const QString &user, const QString &password, bool &allow) {
        // Only the first attempt types "boom". Its exception is expected to appear as an Error box
        // with the exception's text, and the dialog then comes back.
        if (password == QLatin1String("boom")) throw Exception(QStringLiteral("Нет соединения"));
        allow = user == QLatin1String("Olga");
    };
    dialogs_.handlers.push_back([](QDialog &d) {
        d.findChild<QComboBox *>(QStringLiteral("UserNameEdit"))->setCurrentText(QStringLiteral("Olga"));
        d.findChild<QLineEdit *>(QStringLiteral("PasswordEdit"))->setText(QStringLiteral("boom"));
        PressOk(d);
    });
    // This handler only changes the password, so the name box still holds Olga from the first
    // attempt, and the check lets her in.
    dialogs_.handlers.push_back([](QDialog &d) {
        d.findChild<QLineEdit *>(QStringLiteral("PasswordEdit"))->setText(QStringLiteral("fine"));
        PressOk(d);
    });
    EXPECT_TRUE(login_.Execute());
    EXPECT_EQ(dialogs_.messageTexts(), QStringList{QStringLiteral("Нет соединения")});
    EXPECT_EQ(dialogs_.messages[0].kind, DialogService::Kind::Error);
    EXPECT_EQ(login_.LoggedUser(), QStringLiteral("Olga"));
    EXPECT_EQ(LastUserName, QStringLiteral("Olga"));
}

TEST_F(LoginDialogTest, SecondRunPreselectsTheLoggedUser)
{
    login_.OnCheckUser = [](const QString &, const QString &, bool &allow) { allow = true; };
    dialogs_.handlers.push_back([](QDialog &d) {
        d.findChild<QComboBox *>(QStringLiteral("UserNameEdit"))->setCurrentText(QStringLiteral("Olga"));
        PressOk(d);
    });
    ASSERT_TRUE(login_.Execute());
    // Set after Olga's login. The second run still shows Olga, so the dialog's own logged user
    // comes before LastUserName.
    LastUserName = QStringLiteral("Ivan");
    QString shown;
    dialogs_.handlers.push_back([&](QDialog &d) {
        shown = d.findChild<QComboBox *>(QStringLiteral("UserNameEdit"))->currentText();
        d.reject();  // Esc
    });
    // Rejecting returns false but keeps the user from the earlier successful login.
    EXPECT_FALSE(login_.Execute());
    EXPECT_EQ(shown, QStringLiteral("Olga"));
    EXPECT_EQ(login_.LoggedUser(), QStringLiteral("Olga"));
}

TEST_F(LoginDialogTest, TitleAndHintAreTheSystemsTexts)
{
    // The application display name is expected in AppTitleLabel, and Caption becomes the window
    // title.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Учет"));
    login_.Caption = QStringLiteral("Регистрация");
    dialogs_.handlers.push_back([](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Регистрация"));
        EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("AppTitleLabel"))->text(),
                  QStringLiteral("Приложение \"Учет\""));
        EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("HintLabel"))->text(),
                  QStringLiteral("Введите имя пользователя и пароль для запуска приложения"));
        EXPECT_TRUE(d.grab().save(QStringLiteral(ARTEFACT_DIR "/login.png")));  // for a person to look at
        d.reject();
    });
    EXPECT_FALSE(login_.Execute());
    // An empty queue shows the dialog was actually shown and its handler ran.
    EXPECT_TRUE(dialogs_.handlers.empty());
}

}  // namespace
