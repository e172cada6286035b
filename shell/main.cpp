#include "core/globals.h"
#include "shell/singleinstance.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    SetAppDataDir(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data")));

    SingleInstance instance(QCoreApplication::applicationFilePath());
    if (!instance.acquire())
        return 0;

    QMainWindow window;
    window.show();
    return app.exec();
}
