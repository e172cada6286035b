// The import of 200,000 cards: the workbook is read in a thread of its own
// and the cards are written in slices, so the window paints and the main
// thread's timers fire all along; "Отмена" at a random moment undoes the
// whole import and leaves the dialog ready for the next.

#include "dictionaries/UfmImport.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "tests/gui/pages/pagesfixture.h"
#include "tests/support/workbookparts.h"
#include "ui_UfmImport.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

constexpr int kCards = 200000;

QString CardNo(int i) { return QStringLiteral("%1").arg(i, 10, 16, QLatin1Char('0')).toUpper(); }

// Where the import stands, as the progress bar shows it.
enum class Phase { Before, Reading, Writing, After };
Phase PhaseOf(const QProgressBar &bar)
{
    if (bar.maximum() == 0) return Phase::Reading;
    if (bar.value() > 0 && bar.value() < bar.maximum()) return Phase::Writing;
    return bar.value() == 0 ? Phase::Before : Phase::After;
}

// Counts the progress bar's paints by the phase they show.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QProgressBar *bar) : bar_(bar) { bar->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == bar_ && event->type() == QEvent::Paint) ++counts[int(PhaseOf(*bar_))];
        return false;
    }
    int counts[4] = {};

private:
    QProgressBar *bar_;
};

class ImportLarge : public PagesTest {
protected:
    static QString Workbook(const QString &dir)
    {
        QList<QStringList> rows;
        rows.reserve(kCards);
        for (int i = 0; i < kCards; ++i) rows << QStringList{CardNo(i), QStringLiteral("Владелец %1").arg(i)};
        const QString path = dir + QStringLiteral("cards.xlsx");
        testsupport::writeOneSheetXlsx(path, testsupport::textSheetXml(rows, 7, 2));
        return path;
    }
    QStringList RunImport(TfmImport &dialog, const QString &path)
    {
        dialogs_.messages.clear();
        Type(dialog.ui->eFileName, path);
        dialog.btnImportClick();
        return dialogs_.messageTexts();
    }
    qint64 CardCount()
    {
        return Value(QStringLiteral(R"(select count(*) from "Card" where "CardId" > 0)")).toLongLong();
    }
};

TEST_F(ImportLarge, TheWindowPaintsAndTimersFireWhileItReadsAndWrites)
{
    const QString path = Workbook(data_);
    TfmImport dialog;
    dialog.show();
    PaintCounter paints(dialog.ui->pbProgress);
    int ticks[4] = {};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const Phase phase = PhaseOf(*dialog.ui->pbProgress);
        // A picture of each phase for a person to look at.
        if (ticks[int(phase)]++ == 5 && (phase == Phase::Reading || phase == Phase::Writing))
            Shot(dialog, phase == Phase::Reading ? QStringLiteral("import_reading") : QStringLiteral("import_writing"));
    });
    timer.start(10);
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(RunImport(dialog, path),
              QStringList{"Успешно выполнено.\n\nДобавлено: 200000 строк.\nОбновлено: 0 строк."});
    std::printf("the import of %d cards took %lld ms\n", kCards, static_cast<long long>(took.elapsed()));
    timer.stop();
    std::printf("paints while reading %d, writing %d; timer ticks while reading %d, writing %d\n",
                paints.counts[int(Phase::Reading)], paints.counts[int(Phase::Writing)], ticks[int(Phase::Reading)],
                ticks[int(Phase::Writing)]);
    EXPECT_GT(paints.counts[int(Phase::Reading)], 0);
    EXPECT_GT(paints.counts[int(Phase::Writing)], 0);
    EXPECT_GT(ticks[int(Phase::Reading)], 0);
    EXPECT_GT(ticks[int(Phase::Writing)], 0);
    EXPECT_EQ(dialog.ui->pbProgress->maximum(), kCards);
    EXPECT_EQ(dialog.ui->pbProgress->value(), kCards);
    EXPECT_EQ(CardCount(), kCards);
    db::Transaction tr(database_);
    db::Query last(tr, QStringLiteral(R"(select "Owner" from "Card" where "CardNo" = :no)"));
    last.setParam(QStringLiteral("no"), CardNo(kCards - 1));
    last.exec();
    EXPECT_EQ(last.value(0).toString(), QStringLiteral("Владелец 199999"));
    tr.commit();
}

// "Отмена" while the workbook is read or after a random number of cards:
// nothing is stored, the dialog says so and imports the next workbook.
// FUELCARDS_IMPORTCANCEL_RUNS runs more moments.
TEST_F(ImportLarge, CancelAtARandomMomentStoresNothingAndTheDialogGoesOn)
{
    const QString path = Workbook(data_);
    const int runs = qMax(4, qEnvironmentVariableIntValue("FUELCARDS_IMPORTCANCEL_RUNS"));
    QRandomGenerator *random = QRandomGenerator::global();
    TfmImport dialog;
    dialog.show();
    qint64 slowestMs = 0;
    for (int run = 0; run < runs; ++run) {
        // Every other run while the workbook is read, after a random number
        // of the main thread's timer ticks; else after a random number of
        // the cards (within the first quarter, to keep the suite short).
        const bool reading = run % 2 == 0;
        const int ticks = int(random->bounded(20));
        const int written = 1 + int(random->bounded(kCards / 4));
        SCOPED_TRACE(testing::Message() << "run " << run << ": "
                                        << (reading ? QStringLiteral("reading, tick %1").arg(ticks)
                                                    : QStringLiteral("after %1 cards").arg(written))
                                               .toStdString());
        QElapsedTimer sinceCancel;
        const auto cancel = [&] {
            if (sinceCancel.isValid()) return;
            sinceCancel.start();
            dialog.ui->btnCancel->click();
        };
        QTimer timer;
        int seen = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (reading && PhaseOf(*dialog.ui->pbProgress) == Phase::Reading && seen++ >= ticks) cancel();
        });
        const QMetaObject::Connection progress =
            QObject::connect(dialog.ui->pbProgress, &QProgressBar::valueChanged, [&](int value) {
                if (!reading && dialog.ui->pbProgress->maximum() > 1 && value >= written) cancel();
            });
        timer.start(10);
        const QStringList messages = RunImport(dialog, path);
        timer.stop();
        QObject::disconnect(progress);
        ASSERT_TRUE(sinceCancel.isValid()) << "the import ended before its moment";
        slowestMs = qMax(slowestMs, sinceCancel.elapsed());
        EXPECT_EQ(messages, QStringList{QStringLiteral("Импорт отменен. Ничего не изменено.")});
        EXPECT_EQ(CardCount(), 0);
        EXPECT_TRUE(dialog.ui->btnImport->isEnabled());
        EXPECT_TRUE(dialog.isVisible());
    }
    std::printf("slowest return after \"Отмена\" (with the box): %lld ms\n", static_cast<long long>(slowestMs));

    const QString small = data_ + QStringLiteral("small.xlsx");
    testsupport::writeOneSheetXlsx(small,
                                   testsupport::textSheetXml({{QStringLiteral("A1"), QStringLiteral("Первый")}}, 7, 2));
    EXPECT_EQ(RunImport(dialog, small), QStringList{"Успешно выполнено.\n\nДобавлено: 1 строка.\nОбновлено: 0 строк."});
    EXPECT_EQ(CardCount(), 1);
}

}  // namespace
