/*
 * Loads one tank's stored gauge table into the editor as text, one line per 10 mm of level, and on
 * OK checks the edited text and replaces the stored rows inside the transaction the caller lends.
 * The constructor reads TankId and TotalHeight from the tank row and sets the gutter labels from
 * them; Load then fills the editor and fixes LineCount, which both the labels and the check rely
 * on. EditorChange clears the error mark as soon as the text is edited, and btnOkClick either
 * marks the first faulty line or writes the rows and accepts.
 */
#include "settings/UfmTankCalibration.h"

#include "core/widgets/formtranslation.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "platform/dialogs/dialogs.h"
#include "settings/calibrationtable.h"
#include "settings/guttereditor.h"
#include "ui_UfmTankCalibration.h"

#include <QLocale>
#include <QShortcut>

#include <cmath>

TfmTankCalibration::TfmTankCalibration(db::Transaction &ATransaction, const db::Record &ATank, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::fmTankCalibration>()), trCalibration(ATransaction)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    TranslateForm(this);
    setWindowTitle(QStringLiteral("Р#%1: Градуировочная таблица").arg(ATank.value(QStringLiteral("TankNo")).toInt()));
    TankId = ATank.value(QStringLiteral("TankId")).toInt();
    // Rounded to the nearest whole millimetre, so a stored 2499.6 becomes 2500 and the gutter
    // compares levels against 2500.
    TotalHeight = int(std::lround(ATank.value(QStringLiteral("TotalHeight")).toDouble()));
    ui->Editor->setGutterWidth(70);
    ui->Editor->LineLabel = [this](int line, bool &unusual) {
        unusual = line * 10 > TotalHeight;  // a row kept from a greater height
        return line < LineCount ? QLocale().toString(line * 10) : QString();
    };
    connect(ui->Editor, &QPlainTextEdit::textChanged, this, &TfmTankCalibration::EditorChange);
    connect(ui->btnOk, &QPushButton::clicked, this, [this] { ShowingErrors(this, [this] { btnOkClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Load comes last because the label function already reads TotalHeight and LineCount.
    Load();
}

TfmTankCalibration::~TfmTankCalibration() = default;

TGutterEditor *TfmTankCalibration::Editor() const { return ui->Editor; }

void TfmTankCalibration::Load()
{
    QVector<TCalibrationRow> rows;
    for (const db::Record &r :
         db::selectAll(trCalibration,
                       QStringLiteral(R"(select "TankId", "Level", "Volume" from "TankCalibration")"
                                      R"( where "TankId" = :tankId order by "Level")"),
                       {{QStringLiteral("tankId"), TankId}}))
        rows.append({r.value(QStringLiteral("Level")).toDouble(), r.value(QStringLiteral("Volume")).toDouble()});
    // The rows come in ascending Level order from the query, together with the height the text is
    // built for.
    const QStringList lines = CalibrationLines(TotalHeight, rows);
    ui->Editor->setPlainText(lines.join(QLatin1Char('\n')));
    // Taken after the text is set, so it counts the lines Load produced. Only those lines get
    // labels, and the check receives the same count.
    LineCount = ui->Editor->blockCount();
    // Setting the text fires textChanged as well; -1 leaves no line marked once loading is done.
    ui->Editor->markErrorLine(-1);
}

void TfmTankCalibration::EditorChange()
{
    // Only a marked editor is touched, so ordinary typing does no extra work.
    if (ui->Editor->errorLine() >= 0) ui->Editor->markErrorLine(-1);
}

void TfmTankCalibration::btnOkClick()
{
    // Split on '\n' so index i of the list is gutter line i, which is level i*10.
    const TCalibrationCheck check = CheckCalibration(ui->Editor->toPlainText().split(QLatin1Char('\n')), LineCount);
    if (check.ErrorLine >= 0) {
        ui->Editor->markErrorLine(check.ErrorLine);
        // The message names the level rather than the line: ErrorLine 25 is shown as "#250: …".
        ShowError(QStringLiteral("#%1: %2").arg(check.ErrorLine * 10).arg(check.Error), this);
        ui->Editor->setFocus();
        return;
    }
    // The table is replaced as one part of the settings window's
    // transaction: a failure at any row leaves the stored table whole, and
    // the text stays here to be saved again or cancelled.
    const QVector<TCalibrationRow> rows = check.Rows();
    db::runAsPart(trCalibration, [&] {
        // All of the tank's rows are deleted first and the checked rows are then inserted one by
        // one. If Rows() is empty, the tank is left with no stored rows.
        db::executeProcedure(trCalibration, QStringLiteral("TankCalibration_DEL"), {TankId});
        for (const TCalibrationRow &row : rows)
            db::executeProcedure(trCalibration, QStringLiteral("TankCalibration_INS"), {TankId, row.Level, row.Volume});
    });
    // Reached only when runAsPart returned without throwing.
    accept();
}
