#include "dialogs.h"

#include "platform/base/exception.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QUrl>

namespace {

class RealDialogs : public DialogService {
public:
    QMessageBox::StandardButton message(QWidget *parent, Kind kind, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override {
        QMessageBox::Icon icon = QMessageBox::Information;
        switch (kind) {
        case Kind::Information: icon = QMessageBox::Information; break;
        case Kind::Warning: icon = QMessageBox::Warning; break;
        case Kind::Error: icon = QMessageBox::Critical; break;
        case Kind::Confirmation: icon = QMessageBox::Question; break;
        }
        QMessageBox box(icon, QApplication::applicationDisplayName(), text, buttons, parent);
        box.setDefaultButton(defaultButton);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }

    QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    }

    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    }

    int exec(QDialog &dialog) override { return dialog.exec(); }
};

RealDialogs realDialogs;
DialogService *current = &realDialogs;

}  // namespace

void DialogService::openDocument(const QString &path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

DialogService &Dialogs() { return *current; }

DialogService *SetDialogService(DialogService *service) {
    DialogService *previous = current;
    current = service ? service : &realDialogs;
    return previous;
}

void ShowMessage(DialogService::Kind kind, const QString &text, QWidget *parent) {
    Dialogs().message(parent, kind, text, QMessageBox::Ok, QMessageBox::Ok);
}

void ShowError(const QString &text, QWidget *parent) { ShowMessage(DialogService::Kind::Error, text, parent); }

void ShowingErrors(QWidget *parent, const std::function<void()> &action) {
    try {
        action();
    } catch (const std::exception &e) {
        ShowException(e, parent);
    }
}

void ShowException(const std::exception &e, QWidget *parent) {
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        ShowError(own->message(), parent);
    else
        ShowError(QString::fromUtf8(e.what()), parent);
}

bool AskYesNo(const QString &text, QWidget *parent, QMessageBox::StandardButton defaultButton) {
    return Dialogs().message(parent, DialogService::Kind::Confirmation, text, QMessageBox::Yes | QMessageBox::No,
                             defaultButton) == QMessageBox::Yes;
}

QString AskExportFile(QWidget *parent, const QString &defaultName, const QString &filter, const QString &suffix) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString path =
        Dialogs().saveFileName(parent, QStringLiteral("Экспорт"), QDir(folder).filePath(defaultName), filter);
    if (path.isEmpty())
        return {};
    const QString dotted = u'.' + suffix;
    return suffix.isEmpty() || path.endsWith(dotted, Qt::CaseInsensitive) ? path : path + dotted;
}

void ShowExported(const QString &path, QWidget *parent) {
    ShowMessage(DialogService::Kind::Information,
                QStringLiteral("Файл сохранен:\n%1").arg(QDir::toNativeSeparators(path)), parent);
    Dialogs().openDocument(path);
}
