// The grid's find dialog over the card transactions journal of 1,000,000
// rows read on demand, as the journal page reads them: a date near the end
// found forward from the first row (every row on the way read and compared
// as shown), the same found backward from there, and how soon Cancel stops
// a search for a text found nowhere. The database is made once and kept in
// the build folder beside this program. Each search runs three times; the
// best time counts.

#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/transaction.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/finddialog.h"
#include "platform/grid/grid.h"
#include "tests/support/benchdatabase.h"
#include "tests/support/journal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRows = 1000000;
constexpr int kRounds = 3;

QString minute(int i)
{
    return QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(qint64(i) * 60).toString(QStringLiteral("dd.MM.yy hh:mm"));
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString path = testsupport::besideProgram(QStringLiteral("bench_grid_find.fdb"));
    testsupport::makeJournalDatabaseOnce(path, kRows);
    db::Database database;
    database.attach(testsupport::embeddedAt(path));
    db::Transaction tr(database);
    tr.start();

    double forwardBest = 1e18, backwardBest = 1e18, cancelBest = 1e18;
    int compared = 0;
    for (int round = 1; round <= kRounds; ++round) {
        db::DataSet ds(tr);
        ds.setSelectSql(
            testsupport::journalSelect(QStringLiteral("1=1"), QStringLiteral(R"(t."Date" ASC, t."TransId" ASC)")));
        ds.setKeyField(QStringLiteral("id"));
        ds.setFetchMode(db::DataSet::FetchMode::OnDemand);
        grid::DataSetModel model(&ds);
        model.setColumns({grid::makeColumn("Date", "Дата", 96).withFormat("dd.mm.yy hh:mm"),
                          grid::makeColumn("AzsName", "АЗС", 90), grid::makeColumn("CardNo", "Карта|№", 110),
                          grid::makeColumn("Volume", "Объем, л", 70).withFormat(",0.00")});
        grid::Grid view;
        view.setDataSetModel(&model);
        ds.open();
        view.resize(1280, 800);
        view.show();
        view.setCurrentIndex(model.index(0, 0));
        QApplication::processEvents();
        grid::FindDialog *find = view.showFindDialog();
        find->columnBox()->setCurrentIndex(0);
        find->textEdit()->setText(minute(kRows - 10));
        find->wholeBox()->setChecked(true);

        QElapsedTimer timer;
        timer.start();
        const bool found = find->findNext() == grid::FindDialog::Result::Found;
        const double forward = timer.nsecsElapsed() / 1e6;
        compared = find->rowsCompared();
        if (!found || view.currentIndex().row() != kRows - 10)
            std::printf("round %d: the date near the end was not found\n", round);

        find->textEdit()->setText(minute(10));
        find->backwardButton()->setChecked(true);
        timer.restart();
        if (find->findNext() != grid::FindDialog::Result::Found || view.currentIndex().row() != 10)
            std::printf("round %d: the early date was not found backward\n", round);
        const double backward = timer.nsecsElapsed() / 1e6;

        // From the first row again, on a journal not read yet.
        ds.reopen();
        view.setCurrentIndex(model.index(0, 0));
        find->textEdit()->setText(QStringLiteral("нет такого"));
        find->wholeBox()->setChecked(false);
        find->forwardButton()->setChecked(true);
        // Cancel is pressed 200 ms into the search; what counts is how long
        // the search runs on after that.
        constexpr double kCancelAt = 200;
        QTimer::singleShot(int(kCancelAt), find->cancelButton(), &QPushButton::click);
        timer.restart();
        if (find->findNext() != grid::FindDialog::Result::Cancelled)
            std::printf("round %d: the search was not cancelled\n", round);
        const double cancel = timer.nsecsElapsed() / 1e6 - kCancelAt;
        std::printf("round %d: forward %.1f ms over %d rows, backward %.1f ms, Cancel stopped in %.1f ms\n", round,
                    forward, compared, backward, cancel);
        std::fflush(stdout);
        forwardBest = std::min(forwardBest, forward);
        backwardBest = std::min(backwardBest, backward);
        cancelBest = std::min(cancelBest, cancel);
    }
    std::printf("find forward to row %d of %d, reading on demand: %.1f ms\n", kRows - 10, kRows, forwardBest);
    std::printf("find backward over the rows read: %.1f ms\n", backwardBest);
    std::printf("Cancel pressed to the search's stop: %.1f ms\n", cancelBest);
    return 0;
}
