#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class JvLoginForm;
}

// The active users' names in the order the main window read them; the
// dialog's list is filled from it.
extern QStringList LoginUserNames;
// The last accepted user name: read from desktop.ini before the dialog runs,
// set by the dialog on success, written back when the main window closes.
extern QString LastUserName;

// False once the start-up asked the program to end without showing its main
// window (the login was cancelled).
extern bool ShowMainForm;
// Ends the program without showing its main window: the entry point sees
// ShowMainForm false and returns instead of running the message loop.
void TerminateApplication();

// The dialog window: user list, password box, OK and Cancel.
class TJvLoginForm : public QDialog {
    Q_OBJECT
public:
    explicit TJvLoginForm(QWidget *parent = nullptr);
    ~TJvLoginForm() override;

    QString UserName() const;
    QString Password() const;
    // Selects the entry with exactly this text; an empty name selects nothing new.
    void SelectUser(const QString &name);
    // The character shown for each typed one; maxLength 0 sets no limit.
    void SetPasswordStyle(QChar passwordChar, int maxLength);

    int Attempt = 0;
    int AttemptNumber = 3;
    // One attempt's test; it ends the dialog with Accepted when the user is let in.
    std::function<void()> OnOkClick;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OkBtnClick();

    std::unique_ptr<Ui::JvLoginForm> ui;
};

// The login component: runs the dialog and remembers the accepted user.
class TJvCustomLogin {
public:
    virtual ~TJvCustomLogin() = default;

    // Runs the dialog; true when a user was accepted.
    bool Execute();
    // Stores the accepted name here and in LastUserName.
    void SetLoggedUser(const QString &name);
    const QString &LoggedUser() const { return loggedUser_; }

    QString Caption;
    int AttemptNumber = 3;
    // A bullet per character, as password boxes elsewhere on the desktop show.
    QChar PasswordChar = QChar(0x25CF);
    int MaxPasswordLength = 0;  // 0: no limit

protected:
    // Shows the window modally; on OK UserName becomes the chosen name.
    virtual bool ShowLoginForm(QString &userName) = 0;
    std::unique_ptr<TJvLoginForm> CreateLoginForm();

private:
    QString loggedUser_;
};

class TJvLoginDialog : public TJvCustomLogin {
public:
    // Sets AllowLogin true to let the user in. A failure it throws is shown
    // in the standard error box and counts as a refusal.
    using TCheckUserEvent = std::function<void(const QString &userName, const QString &password, bool &allowLogin)>;
    TCheckUserEvent OnCheckUser;

protected:
    bool ShowLoginForm(QString &userName) override;

private:
    void OkButtonClick(TJvLoginForm &form);
};
