#include "shell/application.h"

#include "platform/db/serverwait.h"
#include "platform/dialogs/dialogs.h"

#include <QPointer>

#include <atomic>
#include <exception>

namespace {

std::atomic<int> escaped{0};

}  // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

int TApplication::Escaped() { return escaped; }

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        Report(FailureText(e));
    } catch (...) {
        Report(QStringLiteral("Действие не выполнено из-за ошибки программы."));
    }
    return false;
}

void TApplication::Report(const QString &text)
{
    ++escaped;
    qCritical().noquote() << "A failure reached the event loop:" << text;
    // Not inside the paint, layout or scroll that failed: from the loop, once
    // it is back; a program that ends shows nothing.
    QMetaObject::invokeMethod(
        this,
        [text] {
            if (!db::endRequested()) ShowError(text, QApplication::activeWindow());
        },
        Qt::QueuedConnection);
}
