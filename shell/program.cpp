#include "shell/program.h"

#include "core/globals.h"
#include "core/widgets/windowconventions.h"
#include "pages/pageregistry.h"
#include "platform/base/exitatonce.h"
#include "platform/base/terminationsignals.h"
#include "platform/db/serverwait.h"
#include "platform/dialogs/dialogs.h"
#include "shell/JvLoginForm.h"
#include "shell/UfmCardInfo.h"
#include "shell/UfmMain.h"
#include "shell/application.h"
#include "shell/datadir.h"
#include "shell/serverwaitbox.h"
#include "shell/singleinstance.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

int RunWindows(int argc, char *argv[], const QString &ShippedData, const std::function<void(TfmMain &)> &Shown)
{
    TApplication app(argc, argv);
    NameProgram();
    InstallWindowConventions();
    // A database server that stops answering: past a few seconds the
    // operator sees it and may cancel the call.
    InstallServerWaitBox();

    // A termination signal ends the program as its close does, from the
    // start-up's boxes and the login on; while the database is being made
    // the making asks for it between its statements.
    TerminationSignals terminationSignals;
    bool endRequested = false;
    QObject::connect(&terminationSignals, &TerminationSignals::received, [&endRequested](int) {
        endRequested = true;
        // A call waiting for a database server is cancelled, and the end's
        // own calls wait for it only briefly.
        db::requestEnd();
        if (fmMain)
            fmMain->EndProgram();
        else
            QCoreApplication::exit(0);
    });

    const QString dataDir = DataDirSetting(QCoreApplication::arguments());
    // The lock is named after the folder as it is found on disk.
    QDir().mkpath(dataDir);
    SingleInstance instance(dataDir);
    if (!instance.acquire()) return 0;

    RegisterDataPages();

    try {
        if (!PrepareDataDir(dataDir, ShippedData, &TerminationSignals::pending))
            return 0;  // ended while the database was being made: nothing of it is left
    } catch (const std::exception &e) {
        qCritical("%s", e.what());
        ShowException(e, nullptr);
        // A start that cannot make its data folder does not go on to an
        // empty window; an end asked for in the box is no failure.
        return endRequested ? 0 : 1;
    }
    SetAppDataDir(dataDir);
    // A signal that came while the folder was made ends the program here.
    QCoreApplication::processEvents();
    if (endRequested) return 0;

    // The window's creation runs the whole start-up; a cancelled login asks
    // the program to end without showing it, a start-up that cannot go on
    // (no language, a database that cannot be reached or is not the
    // program's) after its box.
    const auto mainWindow = std::make_unique<TfmMain>();
    // An end asked for during the start-up's boxes has left their loops;
    // the main loop would not know of it.
    if (endRequested) return 0;
    if (mainWindow->StartStopped()) return 1;
    if (!ShowMainForm) return 0;
    // The hidden card information window asks the database for its fields'
    // lengths: only now that the connection, the schema and the login have
    // held. From now on a card presented at the reader opens it; one that
    // cannot be made now is made when a card is first shown.
    try {
        fmCardInfo = new TfmCardInfo(mainWindow.get());
    } catch (const std::exception &e) {
        qCritical("The card information window: %s", e.what());
        ShowException(e, mainWindow.get());
    }
    if (endRequested) return 0;
    mainWindow->show();
    if (Shown) Shown(*mainWindow);
    // A box the showing brought up ended its loop on a signal; the main
    // loop would start afresh without knowing of it.
    if (endRequested) return 0;
    return app.exec();
}

}  // namespace

void NameProgram()
{
    // Names the user's data location.
    QCoreApplication::setApplicationName(QStringLiteral("fuelcards"));
    // The boxes said before the language is read (a data folder that
    // cannot be made, a config.ini refused) carry the main window's own
    // caption rather than the data location's name.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Учет топливных карт"));
}

int RunProgram(int argc, char *argv[], const QString &ShippedData, const std::function<void(TfmMain &)> &Shown)
{
    // Before any thread exists, so that every thread inherits the mask: a
    // termination signal is then only ever read by the main loop, never
    // handled in a thread of the display connection or the engine.
    blockTerminationSignals();
    const int status = RunWindows(argc, argv, ShippedData, Shown);
    // An attach to a server that never answered is still running in the
    // client library: its own exit work would wait for it.
    if (db::callsAbandoned()) {
        exitAtOnce(status);
    }
    return status;
}
