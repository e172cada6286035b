// The program as it runs for the operator, who opens "Импорт данных" once
// the main window is up, types the workbook named by the environment
// variable FUELCARDS_IMPORT_FILE and presses "Импортировать". Says on its
// standard output "reading" when the button is pressed and "written N"
// whenever the progress moves, so that a test can pick its moment.

#include "dictionaries/UfmImport.h"
#include "shell/UfmMain.h"
#include "shell/program.h"
#include "ui_UfmImport.h"

#include <QAction>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>

namespace {

void Say(const char *format, int value = 0)
{
    std::printf(format, value);
    std::fflush(stdout);
}

// Once the dialog's loop runs: the file typed, the button pressed.
void PressImport(TfmMain &Main)
{
    auto *dialog = Main.findChild<TfmImport *>();
    if (!dialog) {
        QTimer::singleShot(10, &Main, [&Main] { PressImport(Main); });
        return;
    }
    QProgressBar *progress = dialog->ui->pbProgress;
    QObject::connect(progress, &QProgressBar::valueChanged, [progress](int value) {
        if (progress->maximum() > 1) Say("written %d\n", value);
    });
    dialog->ui->eFileName->setText(qEnvironmentVariable("FUELCARDS_IMPORT_FILE"));
    Say("reading\n");
    dialog->ui->btnImport->click();
}

}  // namespace

int main(int argc, char *argv[])
{
    return RunProgram(argc, argv, QStringLiteral(SOURCE_DIR "/data"), [](TfmMain &Main) {
        QTimer::singleShot(0, &Main, [&Main] {
            QTimer::singleShot(0, &Main, [&Main] { PressImport(Main); });
            Main.findChild<QAction *>(QStringLiteral("acImport"))->trigger();
        });
    });
}
