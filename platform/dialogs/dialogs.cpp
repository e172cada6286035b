/*
 * Routes every message box and file dialog through a replaceable DialogService. Dialogs() returns
 * the current one, realDialogs by default. SetDialogService swaps it and returns the previous one
 * so a caller can restore it. The message helpers bound overlong text before it reaches the box
 * and turn exceptions into the text shown. The export helpers pick a starting folder, build a
 * period label, clean a suggested file name and confirm the saved file.
 */
#include "dialogs.h"

#include "platform/base/exception.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <new>

namespace {

// Limits for a shown message: total characters, lines, and characters per line.
constexpr qsizetype kMaxMessageChars = 1500;
constexpr qsizetype kMaxMessageLines = 25;
constexpr qsizetype kMaxMessageLine = 300;

class RealDialogs : public DialogService {
public:
    QMessageBox::StandardButton message(QWidget *parent, Kind kind, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        QMessageBox::Icon icon = QMessageBox::Information;
        switch (kind) {
        case Kind::Information: icon = QMessageBox::Information; break;
        case Kind::Warning: icon = QMessageBox::Warning; break;
        case Kind::Error: icon = QMessageBox::Critical; break;
        case Kind::Confirmation: icon = QMessageBox::Question; break;
        }
        // The window title is always the application's display name. The text is bounded here as
        // well, so a caller using Dialogs() directly gets the same limits.
        QMessageBox box(icon, QApplication::applicationDisplayName(), BoundedMessageText(text), buttons, parent);
        box.setDefaultButton(defaultButton);
        // exec returns the button the operator chose, cast back to a StandardButton.
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }

    QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override
    {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    }

    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override
    {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    }

    int exec(QDialog &dialog) override { return dialog.exec(); }
};

RealDialogs realDialogs;
DialogService *current = &realDialogs;

}  // namespace

void DialogService::openDocument(const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

DialogService &Dialogs() { return *current; }

DialogService *SetDialogService(DialogService *service)
{
    DialogService *previous = current;
    // A null service restores the built-in dialogs, so current is never null.
    current = service ? service : &realDialogs;
    return previous;
}

QString BoundedMessageText(const QString &text)
{
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    const auto fits = [&] {
        if (text.size() > kMaxMessageChars || lines.size() > kMaxMessageLines) return false;
        for (const QStringView line : lines)
            if (line.size() > kMaxMessageLine) return false;
        return true;
    };
    // Text within all three limits comes back unchanged, so bounding twice, as ShowMessage
    // followed by message does, changes nothing more.
    if (fits()) return text;
    // Room is kept for the note, so that the result fits itself.
    const QString note = QStringLiteral("(сообщение сокращено, полный текст записан в журнал программы)");
    QStringList shown;
    qsizetype total = note.size() + 2;
    for (const QStringView line : lines) {
        // Two lines are kept back for the blank line and the note, so at most 23 text lines are
        // shown and the result has at most 25 lines.
        if (shown.size() == kMaxMessageLines - 2 || total >= kMaxMessageChars) break;
        // room leaves space for the ellipsis and the newline. A 1000-character line with enough
        // budget left is cut to 299 characters plus the ellipsis, exactly kMaxMessageLine.
        const qsizetype room = qMin(kMaxMessageLine - 1, kMaxMessageChars - total - 2);
        if (room <= 0) break;
        shown << (line.size() > room ? line.left(room).toString() + QChar(0x2026) : line.toString());
        total += shown.last().size() + 1;
    }
    // The uncut text is logged, so nothing of it is lost.
    qWarning().noquote() << "Message shown cut:" << text;
    return shown.join(u'\n') + QStringLiteral("\n\n") + note;
}

void ShowMessage(DialogService::Kind kind, const QString &text, QWidget *parent)
{
    Dialogs().message(parent, kind, BoundedMessageText(text), QMessageBox::Ok, QMessageBox::Ok);
}

void ShowError(const QString &text, QWidget *parent) { ShowMessage(DialogService::Kind::Error, text, parent); }

void ShowingErrors(QWidget *parent, const std::function<void()> &action)
{
    // Only std::exception is caught and shown; anything else passes on to the caller.
    try {
        action();
    } catch (const std::exception &e) {
        ShowException(e, parent);
    }
}

QString FailureText(const std::exception &e)
{
    // The program's own Exception supplies its prepared text. Out of memory and any other
    // std::exception get a fixed lead line followed by what().
    if (const auto *own = dynamic_cast<const Exception *>(&e)) return own->shownText();
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("Действие не выполнено: не хватило памяти.\n\n") + QString::fromUtf8(e.what());
    return QStringLiteral("Действие не выполнено из-за ошибки программы.\n\n") + QString::fromUtf8(e.what());
}

void ShowException(const std::exception &e, QWidget *parent) { ShowError(FailureText(e), parent); }

bool AskYesNo(const QString &text, QWidget *parent, QMessageBox::StandardButton defaultButton)
{
    return Dialogs().message(parent, DialogService::Kind::Confirmation, text, QMessageBox::Yes | QMessageBox::No,
                             defaultButton) == QMessageBox::Yes;
}

QString ExportFolder()
{
    // Without an existing folder the file dialog would open in the folder
    // the program was started from.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // mkpath creates the documents folder when it is missing. When it cannot, or the platform
    // names none, the home folder is used.
    if (!documents.isEmpty() && QDir().mkpath(documents)) return documents;
    return QDir::homePath();
}

QString ExportPeriodText(const QDate &from, const QDate &to)
{
    const auto text = [](const QDate &d) { return d.toString(QStringLiteral("dd.MM.yy")); };
    // Gives one date when both ends match and "from-to" when they differ. A single valid end gets
    // a prefix, and the result is empty when neither end is valid.
    if (from.isValid() && to.isValid()) return from == to ? text(from) : text(from) + u'-' + text(to);
    if (from.isValid()) return QStringLiteral("с ") + text(from);
    if (to.isValid()) return QStringLiteral("по ") + text(to);
    return {};
}

QString AskExportFile(QWidget *parent, const QString &defaultName, const QString &filter, const QString &suffix)
{
    // Names come from report titles and filters: nothing in them may
    // make another folder or a name the desktop's file systems refuse.
    QString name = defaultName;
    // Path separators, ':', wildcards, quotes, angle brackets, '|' and control characters become
    // '_': the title "Sales: Q1/Q2" gives "Sales_ Q1_Q2".
    static const QRegularExpression refused(QStringLiteral(R"([/\\:*?"<>|\x00-\x1f])"));
    name.replace(refused, QStringLiteral("_"));
    name = name.simplified();
    // A name left starting with a dot gets a leading '_'.
    if (name.startsWith(u'.')) name.prepend(u'_');
    const QString path =
        Dialogs().saveFileName(parent, QStringLiteral("Экспорт"), QDir(ExportFolder()).filePath(name), filter);
    // An empty path means the operator cancelled, and empty is returned as well.
    if (path.isEmpty()) return {};
    const QString dotted = u'.' + suffix;
    // The suffix is added only when missing, compared without regard to case. With suffix csv,
    // report.CSV is kept as it is and report becomes report.csv.
    return suffix.isEmpty() || path.endsWith(dotted, Qt::CaseInsensitive) ? path : path + dotted;
}

void ShowExported(const QString &path, QWidget *parent)
{
    ShowMessage(DialogService::Kind::Information,
                QStringLiteral("Файл сохранен:\n%1").arg(QDir::toNativeSeparators(path)), parent);
    // The document opens only after the operator closes the modal notice.
    Dialogs().openDocument(path);
}
