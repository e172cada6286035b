#pragma once

#include "platform/dialogs/dialogs.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

// The dialog service of the headless tests: installed for its own lifetime,
// it records every message, answers from queues and drives modal windows
// through handlers instead of waiting for a user.
class ScriptedDialogs : public DialogService {
public:
    struct Message {
        Kind kind;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QWidget *parent = nullptr;  // the window the box is shown over
    };
    using Handler = std::function<void(QDialog &)>;

    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    // Answers the next message from `answers`, else with its default button.
    QMessageBox::StandardButton message(QWidget *parent, Kind kind, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    // Answers from `fileNames`; none left means the user cancelled.
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    // Shows the dialog, then runs the queued handlers one by one, each being
    // one thing the user does, until the dialog is closed. When the handlers
    // run out first, the dialog's object name goes to `unhandledDialogs` and
    // the dialog is rejected.
    int exec(QDialog &dialog) override;
    // Records the path instead of starting a desktop application.
    void openDocument(const QString &path) override;

    std::vector<Message> messages;
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<QString> fileNames;
    std::deque<Handler> handlers;
    QStringList unhandledDialogs;
    QStringList openedDocuments;
    // What each save dialog was opened on (its folder and proposed name).
    QStringList offeredSaveNames;

    QStringList messageTexts() const;

private:
    DialogService *previous_;
};
