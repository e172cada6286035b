#include "core/globals.h"
#include "pages/pageregistry.h"
#include "shell/JvLoginForm.h"
#include "shell/UfmMain.h"
#include "shell/singleinstance.h"

#include <QApplication>
#include <QDir>

#include <memory>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    SetAppDataDir(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data")));

    SingleInstance instance(QCoreApplication::applicationFilePath());
    if (!instance.acquire())
        return 0;

    RegisterDataPages();
    // The window's creation runs the whole start-up; a cancelled login asks
    // the program to end without showing it.
    const auto mainWindow = std::make_unique<TfmMain>();
    // The hidden card information window comes next, before the loop starts.
    if (!ShowMainForm)
        return 0;
    mainWindow->show();
    return app.exec();
}
