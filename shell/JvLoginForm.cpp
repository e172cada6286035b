/*
 * Runs the login window and keeps the program-wide login state. TJvCustomLogin::Execute has a
 * subclass show the window and stores the accepted name. TJvLoginDialog builds a TJvLoginForm
 * through CreateLoginForm, sends each OK press to OnCheckUser, and closes the form with Accepted
 * only when that handler allows it. The form counts OK presses since it was shown and rejects
 * itself once AttemptNumber of them have failed.
 */
#include "JvLoginForm.h"

#include "core/localize.h"
#include "core/widgets/formtranslation.h"
#include "platform/dialogs/dialogs.h"
#include "ui_JvLoginForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyle>

#include <algorithm>
#include <exception>

QStringList LoginUserNames;
QString LastUserName;
bool ShowMainForm = true;

void TerminateApplication()
{
    ShowMainForm = false;
    // Only windows visible now are hidden; none is closed or deleted.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->hide();
}

TJvLoginForm::TJvLoginForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::JvLoginForm>())
{
    ui->setupUi(this);
    // Only a title bar is shown, with no close or minimize button, and the window stays above the
    // others.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);

    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    setWindowIcon(icon);
    ui->AppIcon->setPixmap(icon.pixmap(32, 32));

    ui->AppTitleLabel->setText(Translate(QStringLiteral("Приложение \"%s\""))
                                   .replace(QLatin1String("%s"), QApplication::applicationDisplayName()));

    // The list shows the names sorted as the operator reads them, whatever
    // order the database gave.
    QStringList names = LoginUserNames;
    // The stable sort keeps names that differ only in case in the database's order.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    ui->UserNameEdit->addItems(names);
    // A last name that is not in the list gives -1, so nothing is selected and showEvent puts the
    // focus on the name box.
    ui->UserNameEdit->setCurrentIndex(
        ui->UserNameEdit->findText(LastUserName, Qt::MatchExactly | Qt::MatchCaseSensitive));

    connect(ui->OkBtn, &QPushButton::clicked, this, &TJvLoginForm::OkBtnClick);
    TranslateForm(this);
}

TJvLoginForm::~TJvLoginForm() = default;

QString TJvLoginForm::UserName() const { return ui->UserNameEdit->currentText(); }

QString TJvLoginForm::Password() const { return ui->PasswordEdit->text(); }

void TJvLoginForm::SelectUser(const QString &name)
{
    if (name.isEmpty()) return;
    ui->UserNameEdit->setCurrentIndex(ui->UserNameEdit->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TJvLoginForm::SetPasswordStyle(QChar passwordChar, int maxLength)
{
    // The style sheet property takes the character's code point as a number.
    ui->PasswordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: %1;").arg(passwordChar.unicode()));
    if (maxLength > 0) ui->PasswordEdit->setMaxLength(maxLength);
}

void TJvLoginForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Fixes the height so that the window ends as far below the password box as the name box is
    // below the top: a name box at 20 and a password box at 60 give 100.
    setFixedSize(width(), 2 * ui->PasswordEdit->y() - ui->UserNameEdit->y());
    ui->HintLabel->setText(Translate(QStringLiteral("Введите имя пользователя и пароль для запуска приложения")));
    if (ui->UserNameEdit->currentText().isEmpty())
        ui->UserNameEdit->setFocus();
    else
        ui->PasswordEdit->setFocus();
    // The attempts start again each time the window is shown.
    Attempt = 0;
}

void TJvLoginForm::OkBtnClick()
{
    ++Attempt;
    // The result is reset so that a handler that neither accepts nor rejects leaves it
    // non-Accepted, and the check below counts that as a failed try.
    setResult(0);
    if (OnOkClick)
        OnOkClick();
    else
        done(Accepted);
    // With AttemptNumber 3, the third refused OK rejects the window, and Execute returns false.
    if (result() != Accepted && Attempt >= AttemptNumber) reject();
}

bool TJvCustomLogin::Execute()
{
    // The previous user is preselected; SelectUser ignores an empty name.
    QString userName = loggedUser_;
    if (!ShowLoginForm(userName)) return false;
    SetLoggedUser(userName);
    return true;
}

void TJvCustomLogin::SetLoggedUser(const QString &name)
{
    loggedUser_ = name;
    LastUserName = name;
}

std::unique_ptr<TJvLoginForm> TJvCustomLogin::CreateLoginForm()
{
    auto form = std::make_unique<TJvLoginForm>();
    form->setWindowTitle(Caption);
    form->AttemptNumber = AttemptNumber;
    form->SetPasswordStyle(PasswordChar, MaxPasswordLength);
    return form;
}

bool TJvLoginDialog::ShowLoginForm(QString &userName)
{
    const std::unique_ptr<TJvLoginForm> form = CreateLoginForm();
    TJvLoginForm *f = form.get();
    // The lambda holds the raw form pointer; the form outlives the exec call that uses it.
    f->OnOkClick = [this, f] { OkButtonClick(*f); };
    f->SelectUser(userName);
    if (Dialogs().exec(*f) != QDialog::Accepted) return false;
    userName = f->UserName();
    return true;
}

void TJvLoginDialog::OkButtonClick(TJvLoginForm &form)
{
    // With no handler anyone is let in; with one, allow starts false and only the handler can set
    // it.
    bool allow = !OnCheckUser;
    std::exception_ptr failure;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (OnCheckUser) OnCheckUser(form.UserName(), form.Password(), allow);
    } catch (const std::exception &) {
        allow = false;
        failure = std::current_exception();
    }
    // The wait cursor is restored before any error box appears, whether the handler returned or
    // threw.
    QGuiApplication::restoreOverrideCursor();
    if (failure) {
        try {
            // Rethrown here so the error box gets the exception with its message once the normal
            // cursor is back.
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            ShowException(e, &form);
        }
    }
    if (allow) form.done(QDialog::Accepted);
}
