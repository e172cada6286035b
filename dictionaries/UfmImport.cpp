#include "dictionaries/UfmImport.h"

#include "core/localize.h"
#include "core/mainservices.h"
#include "core/user.h"
#include "core/widgets/formtranslation.h"
#include "dictionaries/cardimport.h"
#include "platform/dialogs/dialogs.h"
#include "platform/base/exception.h"
#include "ui_UfmImport.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>

TfmImport::TfmImport(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::fmImport>())
{
    ui->setupUi(this);
    ui->cbTable->addItem(QStringLiteral("Карты"));
    ui->cbTable->setCurrentIndex(0);
    ui->pbProgress->setRange(0, 1);
    ui->pbProgress->setValue(0);
    connect(ui->eFileName, &QLineEdit::textChanged, this, &TfmImport::editChange);
    connect(ui->cbTable, &QComboBox::currentIndexChanged, this, &TfmImport::editChange);
    connect(ui->btnBrowse, &QToolButton::clicked, this, &TfmImport::btnBrowseClick);
    connect(ui->btnImport, &QPushButton::clicked, this, &TfmImport::btnImportClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TfmImport::btnCancelClick);
    TranslateForm(this);
    editChange();
}

TfmImport::~TfmImport() = default;

namespace {

QString Rows(qint64 count)
{
    return QString::number(count) + QLatin1Char(' ') +
           PluralForm(count, QStringLiteral("строка"), QStringLiteral("строки"), QStringLiteral("строк"));
}

}  // namespace

void TfmImport::editChange()
{
    ui->btnImport->setEnabled(!FRunning && !ui->eFileName->text().trimmed().isEmpty() &&
                              ui->cbTable->currentIndex() >= 0);
    // A grey button says why.
    QString why;
    if (FRunning)
        why = QStringLiteral("Идет импорт");
    else if (ui->eFileName->text().trimmed().isEmpty())
        why = QStringLiteral("Выберите файл");
    else if (ui->cbTable->currentIndex() < 0)
        why = QStringLiteral("Выберите таблицу");
    ui->btnImport->setToolTip(ui->btnImport->isEnabled() ? QString() : why);
}

void TfmImport::btnBrowseClick()
{
    const QString name = Dialogs().openFileName(this, Translate(QStringLiteral("Открыть")), ui->eFileName->text(),
                                                QStringLiteral("Excel (*.xlsx *.xls);;*.*"));
    if (!name.isEmpty()) ui->eFileName->setText(name);
}

void TfmImport::btnImportClick()
{
    try {
        Import();
    } catch (const Exception &e) {
        ShowException(e, this);
    } catch (const std::exception &e) {
        // The allocator's or a library's failure: said with the file, never bare.
        ShowError(FileError(ui->eFileName->text().trimmed(), e), this);
    }
}

void TfmImport::Import()
{
    CheckCurrentRight(rightDictionaries);
    FRunning = true;
    FCancel = false;
    editChange();
    struct Finally {
        TfmImport *d;
        ~Finally()
        {
            d->FRunning = false;
            d->editChange();
        }
    } finally{this};

    // Every number is checked before the first card is written.
    QVector<TCardRow> rows;
    if (!ReadRows(ui->eFileName->text().trimmed(), rows)) return;
    if (FCancel) {
        Cancelled();
        return;
    }
    TCardImport import(MainServices().Database(), std::move(rows));
    ui->pbProgress->setRange(0, qMax(1, import.Total()));
    ui->pbProgress->setValue(0);
    if (!WriteRows(import)) {
        // The program is ending: the cards written so far go, no box is shown.
        import.Rollback();
        return;
    }
    if (!import.Committed()) {
        import.Rollback();
        Cancelled();
        return;
    }
    const TCardImportResult result = import.Result();
    ui->pbProgress->setValue(ui->pbProgress->maximum());
    ShowMessage(DialogService::Kind::Information,
                QStringLiteral("Успешно выполнено.\n\nДобавлено: %1.\nОбновлено: %2.")
                    .arg(Rows(result.Added), Rows(result.Updated)),
                this);
    if (OnImported) OnImported();
}

bool TfmImport::ReadRows(const QString &Path, QVector<TCardRow> &Rows)
{
    // The reading touches neither the database nor a widget: it runs in a
    // thread of its own while this one paints and hears "Отмена" and the
    // termination signals.
    ui->pbProgress->setRange(0, 0);
    std::exception_ptr error;
    bool done = false;
    // Qt's finished signal and wait order the reading's end before what
    // follows them, with locks the thread checker does not see; this flag
    // says it again in our own code.
    std::atomic<bool> readingOver{false};
    std::unique_ptr<QThread> reader(QThread::create([&] {
        try {
            Rows = ReadCardFile(Path, &FCancel);
        } catch (...) {
            error = std::current_exception();
        }
        readingOver.store(true, std::memory_order_release);
    }));
    QEventLoop loop;
    connect(reader.get(), &QThread::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    reader->start();
    loop.exec();
    const bool ending = !done;
    if (ending) {
        // The loop was ended from outside. The file's own reading cannot be
        // stopped halfway; the rows' checks stop at the next row.
        FCancel = true;
        reader->wait();
    }
    (void)readingOver.load(std::memory_order_acquire);
    ui->pbProgress->setRange(0, 1);
    ui->pbProgress->setValue(0);
    if (ending) return false;
    if (error) std::rethrow_exception(error);
    return true;
}

bool TfmImport::WriteRows(TCardImport &Import)
{
    // The cards are written on this thread, the only one that uses the
    // connection, in slices short enough that the window keeps painting and
    // "Отмена" or a termination signal is heard at the next slice.
    constexpr int kSliceMs = 40;
    QEventLoop loop;
    QTimer slices;
    slices.setInterval(0);
    bool done = false;
    std::exception_ptr error;
    connect(&slices, &QTimer::timeout, &loop, [&] {
        try {
            if (!FCancel && !Import.Step(QDeadlineTimer(kSliceMs))) {
                ui->pbProgress->setValue(Import.Done());
                return;
            }
        } catch (...) {
            error = std::current_exception();
        }
        slices.stop();
        done = true;
        loop.quit();
    });
    slices.start();
    loop.exec();
    slices.stop();
    if (!done) return false;
    if (error) std::rethrow_exception(error);
    return true;
}

void TfmImport::Cancelled()
{
    ui->pbProgress->setValue(0);
    ShowMessage(DialogService::Kind::Information, QStringLiteral("Импорт отменен. Ничего не изменено."), this);
}

void TfmImport::btnCancelClick() { reject(); }

void TfmImport::reject()
{
    if (FRunning) {
        FCancel = true;
        return;
    }
    QDialog::reject();
}
