#pragma once

// The report dialogs and sale documents over the page tests' database and
// data folder, with the fuel journals of one day (2024-01-01) filled in.

#include "platform/report/page.h"
#include "tests/gui/pages/pagesfixture.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class QDialog;

class ReportsTest : public PagesTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the dialog's report once ("Отчет"); the preview it opens is
    // photographed and the report exported to PDF while it is shown.
    // Returns the PDF's text, blanks in numbers made plain.
    QString runToPdf(const std::function<void()> &run, const QString &name);
    // The text of a PDF with the non-breaking blanks of grouped numbers
    // made plain.
    static QString plainPdfText(const QString &pdf);
    // A number as the reports print it ("n2"), blanks made plain.
    static QString moneyText(double v);
    // One number of a select, the values bound.
    double sqlNumber(const QString &sql, const QVariantHash &params = {});

    void addSale(int id, const QVariant &cardTransId, int azs, int tank, int org, const QDateTime &date, int fuel,
                 double price, double volume, const QString &client = QStringLiteral("Петров"));
    // Fuels 24 … 27 (numbers 4 to 7), a tank of each at station 1 and an
    // issue of each, so the day has seven fuels.
    void addFourFuels();
    // `count` organizations "ООО Клиент 000" … (keys 1000 on), each with an
    // issue of fuel 1 at station 1 and one of fuel 3 at station 2 on the day.
    void addClientOrganizations(int count);
    // The report the dialog's run shows, exported from its preview to a
    // workbook at `path`, and the first page of that workbook as LibreOffice
    // prints it, kept beside it as a picture.
    void runToWorkbook(const std::function<void()> &run, const QString &path);

    // What the last runToPdf's first page holds.
    QList<report::PageItem> firstPageItems_;

    static inline const QDateTime kDay{QDate(2024, 1, 1), QTime(0, 0)};
    static inline const QString kOddOwner = QStringLiteral("O'Нил \"?1\"");
};
