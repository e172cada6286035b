#include "dictionaries/UfmImport.h"

#include "core/localize.h"
#include "core/mainservices.h"
#include "core/user.h"
#include "core/widgets/formtranslation.h"
#include "dictionaries/cardimport.h"
#include "platform/dialogs/dialogs.h"
#include "platform/base/exception.h"
#include "ui_UfmImport.h"

#include <QApplication>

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
    const QVector<TCardRow> rows = ReadCardFile(ui->eFileName->text().trimmed());
    TCardImport import(MainServices().Database());
    ui->pbProgress->setRange(0, qMax(1, int(rows.size())));
    ui->pbProgress->setValue(0);
    import.Progress = [this](int done, int) { ui->pbProgress->setValue(done);
    // Paints the bar and lets Cancel be pressed.
    QApplication::processEvents();
};
import.Cancelled = [this] { return FCancel;
}
;
const TCardImportResult result = import.Run(rows);
if (result.Cancelled) {
    ui->pbProgress->setValue(0);
    ShowMessage(DialogService::Kind::Information, QStringLiteral("Импорт отменен. Ничего не изменено."), this);
    return;
}
ui->pbProgress->setValue(ui->pbProgress->maximum());
ShowMessage(DialogService::Kind::Information,
            QStringLiteral("Успешно выполнено.\n\nДобавлено: %1.\nОбновлено: %2.")
                .arg(Rows(result.Added), Rows(result.Updated)),
            this);
if (OnImported) OnImported();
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
