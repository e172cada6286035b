// The program as it runs for an operator at the desk, who, once the main
// window is up, does what the environment variable FUELCARDS_DESK_ACTION
// names:
//   import (the default): opens "Импорт данных", types the workbook named by
//     FUELCARDS_IMPORT_FILE and presses "Импортировать";
//   print, export: prints the current page, or exports it to a workbook
//     (saved as FUELCARDS_DESK_SAVE_AS, the save dialog answered so);
//   sale: opens the delivery note of no sale (its stored document is
//     docs/nakl/nakl-sale0.fr3 in the data folder);
//   journal: opens the card transactions page and gives its grid the
//     keyboard; says "rows N" whenever the page holds more rows, and
//     "gap at N" when row N is not the transaction after the one before it
//     (the journal seeded one transaction a minute, in the order of its
//     keys);
//   none: nothing.
// Says on its standard output "acting" when it does it, "reading" when the
// import's button is pressed, "written N" whenever the import's progress
// moves, and "box <text>" for every box shown, before it is shown, so that
// a test can pick its moment.

#include "core/mainservices.h"
#include "dictionaries/UfmImport.h"
#include "platform/db/dataset.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/grid.h"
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

// The real dialogs, but every box is said first, and the export's file is
// the one the environment names.
class SayingDialogs : public DialogService {
public:
    explicit SayingDialogs(DialogService &real) : real_(real) {}
    QMessageBox::StandardButton message(QWidget *parent, Kind kind, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        std::printf("box %s\n", QString(text).replace(u'\n', u' ').toUtf8().constData());
        std::fflush(stdout);
        return real_.message(parent, kind, text, buttons, defaultButton);
    }
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override
    {
        return real_.openFileName(parent, caption, dir, filter);
    }
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override
    {
        const QString saveAs = qEnvironmentVariable("FUELCARDS_DESK_SAVE_AS");
        return saveAs.isEmpty() ? real_.saveFileName(parent, caption, dir, filter) : saveAs;
    }
    int exec(QDialog &dialog) override { return real_.exec(dialog); }
    // No desktop application is started for a file.
    void openDocument(const QString &) override {}

private:
    DialogService &real_;
};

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

// The journal page's grid, once the page is shown: its rows told as they
// come.
void FollowJournal(TfmMain &Main)
{
    Main.acPageTransactions->trigger();
    grid::Grid *shown = nullptr;
    for (grid::Grid *g : Main.pnlClient->findChildren<grid::Grid *>())
        if (g->isVisibleTo(&Main)) shown = g;
    if (!shown || !shown->dataSetModel()) {
        Say("no journal\n");
        return;
    }
    shown->setFocus();
    grid::DataSetModel *model = shown->dataSetModel();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [model](const QModelIndex &, int first, int last) {
        const db::DataSet *rows = model->dataSet();
        for (int r = std::max(first, 1); r <= last && rows; ++r)
            if (rows->row(r).asInteger("id") != rows->row(r - 1).asInteger("id") + 1) Say("gap at %d\n", r);
        Say("rows %d\n", model->rowCount());
    });
    Say("rows %d\n", model->rowCount());
}

void Act(TfmMain &Main)
{
    const QString action = qEnvironmentVariable("FUELCARDS_DESK_ACTION", QStringLiteral("import"));
    if (action == u"none") return;
    Say("acting\n");
    if (action == u"import") {
        QTimer::singleShot(0, &Main, [&Main] { PressImport(Main); });
        Main.findChild<QAction *>(QStringLiteral("acImport"))->trigger();
    } else if (action == u"print") {
        Main.findChild<QAction *>(QStringLiteral("acPrint"))->trigger();
    } else if (action == u"export") {
        Main.findChild<QAction *>(QStringLiteral("acExcel"))->trigger();
    } else if (action == u"journal") {
        FollowJournal(Main);
    } else if (action == u"sale") {
        db::DataSet noSale(Main.trSelect);
        ShowingErrors(&Main,
                      [&] { MainServices().Links.OpenSaleDocument(TSaleDocument::DeliveryNote, noSale, &Main); });
    }
}

}  // namespace

int main(int argc, char *argv[])
{
    static SayingDialogs saying(*SetDialogService(nullptr));
    SetDialogService(&saying);
    return RunProgram(argc, argv, QStringLiteral(SOURCE_DIR "/data"),
                      [](TfmMain &Main) { QTimer::singleShot(0, &Main, [&Main] { Act(Main); }); });
}
