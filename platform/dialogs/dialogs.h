#pragma once

#include <QMessageBox>
#include <QDate>
#include <QString>

#include <exception>
#include <functional>

class QDialog;
class QWidget;

// Every message box, file dialog and modal window of the program goes
// through one service. The program runs the real one; tests install their
// own, which answers at once, so no test ever waits on a modal window.
class DialogService {
public:
    enum class Kind { Information, Warning, Error, Confirmation };

    virtual ~DialogService() = default;

    // Shows a message with the given buttons; returns the button chosen
    // (Escape or closing the box gives the escape button Qt picks).
    virtual QMessageBox::StandardButton message(QWidget *parent, Kind kind, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) = 0;
    // An empty result means the user cancelled.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    // Runs a dialog modally; returns its result (QDialog::Accepted, Rejected
    // or the value given to done()).
    virtual int exec(QDialog &dialog) = 0;
    // Hands a file the program has just written (an export, a filled
    // workbook) to the desktop's application for its type.
    virtual void openDocument(const QString &path);
};

// The service in use: the real one unless a test installed its own.
DialogService &Dialogs();
// Installs a service (nullptr: the real one again); returns the previous
// one. The caller keeps ownership.
DialogService *SetDialogService(DialogService *service);

// A text as a box shows it: at most a screenful of lines of a readable
// length. What is cut goes whole to the log, and the box says so.
QString BoundedMessageText(const QString &text);

// Shorthands for the usual boxes.
void ShowMessage(DialogService::Kind kind, const QString &text, QWidget *parent = nullptr);
// The standard error box: a failure's message with the button OK.
void ShowError(const QString &text, QWidget *parent = nullptr);
// What the operator is told of a caught failure: an Exception's shown text,
// anything else under a Russian head with its what() beneath.
QString FailureText(const std::exception &e);
// Shows a caught failure's text (FailureText) in the standard error box.
void ShowException(const std::exception &e, QWidget *parent = nullptr);
// Runs an operator's action; a failure goes to the standard error box.
void ShowingErrors(QWidget *parent, const std::function<void()> &action);
// A Yes/No question; true for Yes. The program's questions all destroy
// something (a record, old data), so Enter answers No unless told.
bool AskYesNo(const QString &text, QWidget *parent = nullptr,
              QMessageBox::StandardButton defaultButton = QMessageBox::No);

// The file an export goes to: the save dialog, opened in the user's
// documents folder (made when missing; the home folder when it cannot be)
// on `defaultName`, less the characters a file name cannot hold; `suffix`
// (without the dot) is added when the name chosen lacks it. Empty when the
// user cancelled.
QString AskExportFile(QWidget *parent, const QString &defaultName, const QString &filter, const QString &suffix);
// The folder export dialogs open in.
QString ExportFolder();
// A period as an export's file name shows it: "01.05.26-31.05.26", one
// day "01.05.26", an open end "с 01.05.26" or "по 31.05.26"; empty when
// neither end is valid.
QString ExportPeriodText(const QDate &from, const QDate &to);
// After an export: the message naming the file written, then the file
// handed to the desktop's application for its type.
void ShowExported(const QString &path, QWidget *parent = nullptr);
