#include "core/globals.h"
#include "core/widgets/windowconventions.h"
#include "pages/UfrPageCard.h"
#include "pages/pageregistry.h"
#include "platform/dialogs/dialogs.h"
#include "reports/pageoutputhooks.h"
#include "reports/saledocumenthook.h"
#include "shell/JvLoginForm.h"
#include "shell/UfmCardInfo.h"
#include "shell/UfmMain.h"
#include "shell/datadir.h"
#include "shell/singleinstance.h"
#include "shell/terminationsignals.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // Names the user's data location.
    QCoreApplication::setApplicationName(QStringLiteral("fuelcards"));
    InstallWindowConventions();

    SingleInstance instance(QCoreApplication::applicationFilePath());
    if (!instance.acquire())
        return 0;

    RegisterDataPages();
    ShowCardHook() = &TfmCardInfo::ShowCard;
    // Page printing and workbook export go through the report engine.
    InstallPageOutputHooks();
    InstallSaleDocumentHook();

    // A termination signal ends the program as its close does, from the
    // start-up's boxes and the login on.
    TTerminationSignals terminationSignals;
    bool endRequested = false;
    QObject::connect(&terminationSignals, &TTerminationSignals::Received, [&endRequested](int) {
        endRequested = true;
        if (fmMain)
            fmMain->EndProgram();
        else
            QCoreApplication::exit(0);
    });

    const QString dataDir = DataDirSetting(QCoreApplication::arguments());
    try {
        const TTerminationSignalsHold hold;
        PrepareDataDir(dataDir, QStringLiteral(FUELCARDS_SHIPPED_DATA));
    } catch (const std::exception &e) {
        qCritical("%s", e.what());
        ShowException(e, nullptr);
        return 1;
    }
    SetAppDataDir(dataDir);
    // A signal held back while the folder was made ends the program here.
    QCoreApplication::processEvents();
    if (endRequested)
        return 0;

    // The window's creation runs the whole start-up; a cancelled login asks
    // the program to end without showing it.
    const auto mainWindow = std::make_unique<TfmMain>();
    // The hidden card information window comes next, before the loop starts:
    // from now on a card presented at the reader opens it.
    if (ShowMainForm && !endRequested)
        fmCardInfo = new TfmCardInfo(mainWindow.get());
    // An end asked for during the start-up's boxes has left their loops;
    // the main loop would not know of it.
    if (!ShowMainForm || endRequested)
        return 0;
    mainWindow->show();
    return app.exec();
}
