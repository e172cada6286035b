/*
 * Builds the wait box on demand. ShowServerWait puts a modal dialog over the active modal window,
 * or else the active window, showing the wait's text and a single reject button. It runs the
 * dialog until the wait finishes or the operator rejects. InstallServerWaitBox hands
 * ShowServerWait to the database layer.
 */
#include "shell/serverwaitbox.h"

#include "platform/db/serverwait.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

bool ShowServerWait(db::ServerWait &wait)
{
    // A call that is already back needs no box and does not count as cancelled.
    if (wait.isFinished()) return false;
    QWidget *over = QApplication::activeModalWidget();
    if (!over) over = QApplication::activeWindow();
    QDialog box(over);
    box.setObjectName(QStringLiteral("fmServerWait"));
    box.setWindowTitle(QStringLiteral("Ожидание сервера"));
    auto *layout = new QVBoxLayout(&box);
    auto *label = new QLabel(wait.text(), &box);
    label->setObjectName(QStringLiteral("lblServerWait"));
    label->setWordWrap(true);
    // Leaves room for about fifty average characters before the text wraps.
    label->setMinimumWidth(label->fontMetrics().averageCharWidth() * 50);
    layout->addWidget(label);
    auto *buttons = new QDialogButtonBox(&box);
    // A call left behind by its cancel can only be waited for or given up
    // with the program.
    const bool leftBehind = wait.stage() == db::ServerWait::Stage::LeftBehind;
    QPushButton *cancel = buttons->addButton(
        leftBehind ? QStringLiteral("Завершить программу") : QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    // The wait's finished signal accepts the box, so a call that comes back ends the loop without
    // a click.
    QObject::connect(&wait, &db::ServerWait::finished, &box, &QDialog::accept);
    // The program is busy, but the box's button still takes a click.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const int result = box.exec();
    QApplication::restoreOverrideCursor();
    // A reject that arrives as the call finishes is not a cancel; only a still-unfinished call is
    // reported cancelled.
    return result == QDialog::Rejected && !wait.isFinished();
}

void InstallServerWaitBox() { db::setServerWaitHook(&ShowServerWait); }
