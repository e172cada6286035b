/*
 * Stands in for the dialog service while it lives: the constructor installs it and keeps the
 * service it replaced, and the destructor puts that one back. Messages, file names and modal
 * dialogs are answered from queues the test fills beforehand, and what was shown or opened is
 * recorded for the test's checks.
 */
#include "tests/support/scripteddialogs.h"

#include <QDialog>

ScriptedDialogs::ScriptedDialogs() : previous_(SetDialogService(this)) {}

ScriptedDialogs::~ScriptedDialogs() { SetDialogService(previous_); }

QMessageBox::StandardButton ScriptedDialogs::message(QWidget *parent, Kind kind, const QString &text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton)
{
    // Every message is recorded before it is answered, including those answered by default.
    messages.push_back({kind, text, buttons, defaultButton, parent});
    if (answers.empty()) return defaultButton;
    const QMessageBox::StandardButton answer = answers.front();
    answers.pop_front();
    return answer;
}

QString ScriptedDialogs::openFileName(QWidget *, const QString &, const QString &, const QString &)
{
    if (fileNames.empty()) return {};
    QString name = fileNames.front();
    fileNames.pop_front();
    return name;
}

QString ScriptedDialogs::saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filter)
{
    // A save dialog records its folder, then takes its answer from the same queue as open dialogs.
    offeredSaveNames << dir;
    return openFileName(parent, caption, dir, filter);
}

int ScriptedDialogs::exec(QDialog &dialog)
{
    // A handler that only hides the dialog leaves this result of 0.
    dialog.setResult(0);
    dialog.show();
    // Each handler is one turn; one that leaves the dialog open still uses up its entry, and the
    // next handler runs.
    while (dialog.isVisible()) {
        if (handlers.empty()) {
            unhandledDialogs << dialog.objectName();
            // Rejecting hides the dialog; the loop is left at once either way.
            dialog.reject();
            break;
        }
        const Handler handler = std::move(handlers.front());
        handlers.pop_front();
        handler(dialog);
    }
    return dialog.result();
}

QStringList ScriptedDialogs::messageTexts() const
{
    QStringList texts;
    for (const Message &m : messages) texts << m.text;
    return texts;
}

void ScriptedDialogs::openDocument(const QString &path) { openedDocuments << path; }
