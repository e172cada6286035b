// Manual runs end to end: the log, the attempts, the closing line, cancel,
// and closing the window while a run goes on.

#include "tests/gui/sync/syncfixture.h"

#include "core/localize.h"
#include "platform/serial/serialport.h"
#include "tests/sim/pty/ptyline.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QFontMetrics>
#include <QTreeWidget>
#include <QLocale>
#include <QHeaderView>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <thread>

namespace synctest {
namespace {

const QString kHeading1 = QStringLiteral("Обмен данными с терминалом \"ТРК 1\"");
const QString kRetry1 = kHeading1 + QStringLiteral(" (повтор)");
const QString kHeading2 = QStringLiteral("Обмен данными с терминалом \"ТРК 2\"");
const QString kHeading3 = QStringLiteral("Обмен данными с терминалом \"ТРК 3\"");
const QString kRetry3 = kHeading3 + QStringLiteral(" (повтор)");
// The one-letter word is the Latin c.
const QString kWithErrors = QStringLiteral("Выполнено \x63 ошибками");

TfmTermSync::TLogLine LastLine() { return fmTermSync->LogLine(fmTermSync->LogCount() - 1); }

TEST_F(SyncTest, SuccessfulRunLogsEachStepAndStoresTheTransactions)
{
    Device(1).SetJournal({1, 2});
    // The window's captions pass through the translation table; the run's
    // own lines do not.
    Localizator().Strings.insert(QStringLiteral("Загрузка данных завершена"), QStringLiteral("Data loaded"));
    Localizator().Strings.insert(QStringLiteral("Обмен данными с терминалом "), QStringLiteral("Exchange with "));
    StartManual({QStringLiteral("ТРК 1")});
    ASSERT_TRUE(WaitRunOver());

    struct Line {
        QString text;
        uint8_t kind;
        int image;
    };
    const Line expected[] = {
        {kHeading1, TfmTermSync::KindBold, TfmTermSync::ImageNone},
        {QStringLiteral("  1 Инициализация"), TfmTermSync::KindInfo, TfmTermSync::ImageSuccess},
        {QStringLiteral("    Терминал 10001"), TfmTermSync::KindInfo, TfmTermSync::ImageNone},
        {QStringLiteral("  2 Чтение транзакций"), TfmTermSync::KindInfo, TfmTermSync::ImageSuccess},
        {QStringLiteral("  3 Завершение"), TfmTermSync::KindInfo, TfmTermSync::ImageSuccess},
        {QStringLiteral("   "), TfmTermSync::KindInfo, TfmTermSync::ImageNone},
        {QStringLiteral("   "), TfmTermSync::KindInfo, TfmTermSync::ImageNone},
    };
    ASSERT_EQ(fmTermSync->LogCount(), int(std::size(expected)) + 1) << LogTexts().join(u'|').toStdString();
    for (int i = 0; i < int(std::size(expected)); ++i) {
        SCOPED_TRACE(i);
        const TfmTermSync::TLogLine l = fmTermSync->LogLine(i);
        EXPECT_EQ(l.Text, expected[i].text);
        EXPECT_EQ(l.Kind, expected[i].kind);
        EXPECT_EQ(l.Image, expected[i].image);
        EXPECT_EQ(l.Progress, QString());
    }
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^Выполнено за \d\d:\d\d:\d\d$)")).match(LastLine().Text).hasMatch())
        << LastLine().Text.toStdString();
    EXPECT_EQ(LastLine().Kind, TfmTermSync::KindBold);

    EXPECT_EQ(fmTermSync->findChild<QLabel *>(QStringLiteral("lTitle"))->text(), QStringLiteral("Data loaded"));
    EXPECT_EQ(Button("btn2")->text(), QStringLiteral("Готово"));
    EXPECT_TRUE(Button("btn1")->isEnabled());
    EXPECT_FALSE(Ticked(QStringLiteral("ТРК 1")));
    EXPECT_EQ(Stored(1), (QList<int>{1, 2}));
    EXPECT_FALSE(TerminalColumn(1, QStringLiteral("SyncOkDate")).isNull());
    // Transactions only: no list is written without the option.
    EXPECT_FALSE(Device(1).Requests().join(u' ').contains(QStringLiteral("C;")));

    // "Готово" closes and destroys the window.
    Button("btn2")->click();
    ASSERT_TRUE(WaitFor([] { return fmTermSync == nullptr; }));
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(hostCalls, kWholeLife);
}

TEST_F(SyncTest, EachTerminalGetsUpToThreeAttemptsAndAFailureIsReportedAtTheEnd)
{
    Device(1).WrongIds = 3;  // fails every attempt
    Device(3).WrongIds = 2;  // fails twice, then succeeds
    Device(3).SetJournal({1, 2, 3});
    StartManual({QStringLiteral("ТРК 1"), QStringLiteral("ТРК 3")});
    ASSERT_TRUE(WaitRunOver());

    EXPECT_EQ(Headings(), (QStringList{kHeading1, kRetry1, kRetry1, kHeading3, kRetry3, kRetry3}));
    // The terminal that failed stays ticked for another run.
    EXPECT_TRUE(Ticked(QStringLiteral("ТРК 1")));
    EXPECT_FALSE(Ticked(QStringLiteral("ТРК 3")));
    // The last terminal succeeded, yet the run had a failure.
    EXPECT_EQ(LastLine().Text, kWithErrors);
    EXPECT_EQ(LastLine().Kind, TfmTermSync::KindError);
    EXPECT_EQ(TestDevice::MaxOpen, 1);

    EXPECT_EQ(Stored(1), QList<int>{});
    EXPECT_EQ(Stored(3), (QList<int>{1, 2, 3}));
    EXPECT_EQ(TerminalColumn(1, QStringLiteral("SyncStatus")).toString(),
              QStringLiteral("Неверный серийный номер 99999"));
    EXPECT_TRUE(TerminalColumn(1, QStringLiteral("SyncOkDate")).isNull());
    EXPECT_FALSE(TerminalColumn(3, QStringLiteral("SyncOkDate")).isNull());

    // A second run that starts with the terminal that ended the first one
    // counts its attempts afresh.
    Button("btn1")->click();
    EXPECT_EQ(Button("btn2")->text(), QStringLiteral("Выполнить"));
    Tick(QStringLiteral("ТРК 1"), false);
    Tick(QStringLiteral("ТРК 3"), true);
    Button("btn2")->click();
    ASSERT_TRUE(WaitRunOver());
    EXPECT_EQ(Headings(), QStringList{kHeading3});
    EXPECT_TRUE(LastLine().Text.startsWith(QStringLiteral("Выполнено за "))) << LastLine().Text.toStdString();
}

TEST_F(SyncTest, RunFollowsTheDeviceOrderAndReportsAFailedMiddleTerminal)
{
    Device(2).WrongIds = 3;
    for (int id : {1, 2, 3}) Device(id).SetJournal({1});
    TfmTermSync::Execute(false);
    Check("cbSelAll")->click();
    SaveArtefact(QStringLiteral("termsync_select"));
    Button("btn2")->click();
    ASSERT_TRUE(WaitRunOver());

    // The device set-up's order, not the stations' display order.
    EXPECT_EQ(Headings(), (QStringList{kHeading1, kHeading2, kHeading2 + QStringLiteral(" (повтор)"),
                                       kHeading2 + QStringLiteral(" (повтор)"), kHeading3}));
    EXPECT_EQ(LastLine().Text, kWithErrors);
    EXPECT_EQ(LastLine().Kind, TfmTermSync::KindError);
    EXPECT_FALSE(Ticked(QStringLiteral("ТРК 1")));
    EXPECT_TRUE(Ticked(QStringLiteral("ТРК 2")));
    EXPECT_FALSE(Ticked(QStringLiteral("ТРК 3")));
    EXPECT_EQ(Stored(1), QList<int>{1});
    EXPECT_EQ(Stored(3), QList<int>{1});
    EXPECT_EQ(TestDevice::MaxOpen, 1);
    SaveArtefact(QStringLiteral("termsync_log"));
}

TEST_F(SyncTest, AnErrorEscapingTheExchangeCountsAsAFailedAttempt)
{
    // An exchange of the terminal that is already going on elsewhere.
    Device(1).SetJournal({1});
    Device(1).HoldAt(0);
    std::atomic<bool> done{false};
    std::thread other([&] {
        terminals[0]->Sync(false);
        done = true;
    });
    ASSERT_TRUE(WaitFor([this] { return Device(1).Holding(); }));

    StartManual({QStringLiteral("ТРК 1")});
    ASSERT_TRUE(WaitRunOver());
    EXPECT_EQ(Headings(), (QStringList{kHeading1, kRetry1, kRetry1}));
    EXPECT_EQ(LogTexts().count(QStringLiteral("Терминал занят")), 3);
    for (int i = 0; i < fmTermSync->LogCount(); ++i) {
        if (fmTermSync->LogLine(i).Text == QStringLiteral("Терминал занят")) {
            EXPECT_EQ(fmTermSync->LogLine(i).Kind, TfmTermSync::KindError);
        }
    }
    EXPECT_EQ(LastLine().Text, kWithErrors);
    EXPECT_TRUE(Ticked(QStringLiteral("ТРК 1")));

    Device(1).Release();
    EXPECT_TRUE(WaitFor([&] { return done.load(); }));
    other.join();
}

// A card list cut in an earlier session (the program ended inside its
// write): the window tells it at every run, does not try again for it, and
// a run with the lists written lifts it.
TEST_F(SyncTest, AListCutEarlierIsToldEveryRunUntilTheListsAreWritten)
{
    Exec(R"(update "Terminal" set "CutLists" = 1 where "TerminalId" = 11)");
    // The terminal as the next start makes it.
    terminals[0] = std::make_unique<TTestTerminal>(TerminalId(1), nullptr, channels[0].get(), terminalDb.get());
    const QString cut = QStringLiteral(
        "Список карт терминала «ТРК 1» записан не полностью: выполните синхронизацию с записью справочников");
    LogIn((1 << rightSyncRead) | (1 << rightSyncWriteLists));

    StartManual({QStringLiteral("ТРК 1")});
    ASSERT_TRUE(WaitRunOver());
    SaveArtefact(QStringLiteral("sync_cut_list"));
    // In lines the window shows whole.
    const QStringList lines = LogTexts();
    const qsizetype at = lines.indexOf(QStringLiteral("Список карт терминала «ТРК 1» записан не"));
    ASSERT_GE(at, 0) << lines.join(u'|').toStdString();
    QStringList told{lines[at]};
    for (const QString &line : lines.mid(at + 1, 2)) told << line.trimmed();
    EXPECT_EQ(told.join(u' '), cut);
    // One attempt: another would meet the same list.
    EXPECT_EQ(Headings(), QStringList{kHeading1});
    EXPECT_EQ(LastLine().Text, QStringLiteral("Выполнено c ошибками"));
    EXPECT_EQ(TerminalColumn(1, QStringLiteral("SyncStatus")).toString(), cut);
    EXPECT_TRUE(Device(1).Cards().isEmpty());

    // "< Назад", the lists option, and the run again.
    Button("btn1")->click();
    Check("cbSaveLists")->setChecked(true);
    Tick(QStringLiteral("ТРК 1"), true);
    Button("btn2")->click();
    ASSERT_TRUE(WaitRunOver());
    EXPECT_TRUE(LastLine().Text.startsWith(QStringLiteral("Выполнено за "))) << LastLine().Text.toStdString();
    EXPECT_FALSE(LogTexts().join(u'|').contains(QStringLiteral("записан не полностью")))
        << LogTexts().join(u'|').toStdString();
    EXPECT_FALSE(Device(1).Cards().isEmpty());
    EXPECT_EQ(TerminalColumn(1, QStringLiteral("CutLists")).toInt(), 0);
}

TEST_F(SyncTest, CancelDuringTheSecondAttemptEndsTheRun)
{
    Device(1).WrongIds = 1;
    Device(1).SetJournal({1, 2});
    Device(1).HoldAt(0);
    Device(2).SetJournal({1});
    StartManual({QStringLiteral("ТРК 1"), QStringLiteral("ТРК 2")});
    ASSERT_TRUE(WaitFor([this] { return Device(1).Holding(); }));
    EXPECT_EQ(Headings(), (QStringList{kHeading1, kRetry1}));

    EXPECT_EQ(Button("btn2")->text(), QStringLiteral("Отмена"));
    Button("btn2")->click();
    ASSERT_TRUE(WaitFor([] { return LogTexts().contains(QStringLiteral("    Прервано пользователем")); }))
        << LogTexts().join(u'|').toStdString();
    Device(1).Release();
    ASSERT_TRUE(WaitRunOver());

    EXPECT_EQ(LastLine().Text, QStringLiteral("Отменено"));
    EXPECT_EQ(LastLine().Kind, TfmTermSync::KindError);
    for (int i = 0; i < fmTermSync->LogCount(); ++i) {
        if (fmTermSync->LogLine(i).Text.trimmed() == QStringLiteral("Прервано пользователем")) {
            EXPECT_EQ(fmTermSync->LogLine(i).Kind, TfmTermSync::KindWarning);
        }
    }
    // No third attempt and no further terminal.
    EXPECT_EQ(Headings(), (QStringList{kHeading1, kRetry1}));
    EXPECT_TRUE(Device(2).Requests().isEmpty());
    EXPECT_TRUE(Ticked(QStringLiteral("ТРК 2")));
    // The cancelled exchange still finished with the device.
    EXPECT_EQ(Device(1).Requests().count(QStringLiteral("FIN")), 2);
}

// «Отмена» pressed at once, before the worker's exchange has begun: the
// exchange still stops, as it begins, rather than running through.
TEST_F(SyncTest, ACancelPressedBeforeTheExchangeBeginsStopsIt)
{
    Device(1).SetJournal({1, 2});
    StartManual({QStringLiteral("ТРК 1")});
    Button("btn2")->click();
    ASSERT_TRUE(WaitRunOver());
    SaveArtefact(QStringLiteral("cancel_before_the_exchange"));

    EXPECT_EQ(LastLine().Text, QStringLiteral("Отменено"));
    EXPECT_EQ(LogTexts().filter(QStringLiteral("Прервано пользователем")).size(), 1)
        << LogTexts().join(u'|').toStdString();
    EXPECT_EQ(Stored(1), QList<int>());
    // The first step stopped before it opened the line, and no other began:
    // the line was never opened, so there is nothing to finish.
    const QStringList texts = LogTexts();
    const qsizetype first = texts.indexOf(QStringLiteral("  1 Инициализация"));
    ASSERT_GE(first, 0) << texts.join(u'|').toStdString();
    EXPECT_EQ(fmTermSync->LogLine(int(first)).Image, TfmTermSync::ImageCut);
    EXPECT_EQ(texts.filter(QRegularExpression(QStringLiteral("^  \\d+ "))),
              QStringList{QStringLiteral("  1 Инициализация")});
    EXPECT_TRUE(Device(1).Requests().isEmpty()) << Device(1).Requests().join(u'|').toStdString();
}

// An open step at 100 %: the progress, drawn bold where a result image
// would start, fits the result column at the window's own size, its sign
// too, as the font measures it.
TEST_F(SyncTest, AHundredPercentFitsTheResultColumn)
{
    TTestTerminal::ReadingPercent = 100;
    const auto restore = qScopeGuard([] { TTestTerminal::ReadingPercent = 50; });
    Device(1).SetJournal({1, 2});
    Device(1).HoldAt(1);
    StartManual({QStringLiteral("ТРК 1")});
    ASSERT_TRUE(WaitFor([this] { return Device(1).Holding(); }));
    ASSERT_TRUE(WaitFor([&] { return LastLine().Progress == QStringLiteral("100%"); }))
        << LogTexts().join(u'|').toStdString();
    EXPECT_EQ(LastLine().Kind, TfmTermSync::KindBold);

    auto *log = fmTermSync->findChild<QTreeWidget *>(QStringLiteral("lvLog"));
    ASSERT_TRUE(log);
    QCoreApplication::processEvents();
    const int w0 = log->header()->sectionSize(0), w1 = log->header()->sectionSize(1);
    const int columnLeft = log->header()->sectionViewportPosition(1);
    // Where the window draws the text: where a 16-pixel image centred in
    // the column would start.
    const int textLeft = columnLeft - log->header()->sectionPosition(1) + (2 * w0 + w1 - 16) / 2;
    QFont bold = log->font();
    bold.setBold(true);
    const int textWidth = QFontMetrics(bold).horizontalAdvance(QStringLiteral("100%"));
    EXPECT_LE(textLeft + textWidth, columnLeft + w1 - 1) << "column " << w1 << ", text " << textWidth;
    EXPECT_LE(columnLeft + w1, log->viewport()->width());
    EXPECT_GE(textLeft, columnLeft);
    // The step's own text keeps the rest of the line.
    EXPECT_GT(w0, 2 * w1);
    SaveArtefact(QStringLiteral("progress_100_%1").arg(QLocale().name()));

    Device(1).Release();
    ASSERT_TRUE(WaitRunOver());
}

TEST_F(SyncTest, ClosingDuringARunHidesTheWindowWhichGoesAtTheEnd)
{
    Device(1).SetJournal({1, 2});
    Device(1).HoldAt(1);
    StartManual({QStringLiteral("ТРК 1")});
    ASSERT_TRUE(WaitFor([this] { return Device(1).Holding(); }));

    // The open step shows its progress, in bold.
    const QString reading = QStringLiteral("  2 Чтение транзакций");
    ASSERT_TRUE(WaitFor([&] { return LastLine().Text == reading && LastLine().Progress == QStringLiteral("50%"); }))
        << LogTexts().join(u'|').toStdString();
    EXPECT_EQ(LastLine().Kind, TfmTermSync::KindBold);
    EXPECT_EQ(LastLine().Image, TfmTermSync::ImageNone);

    TfmTermSync *window = fmTermSync;
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(fmTermSync, window);
    EXPECT_FALSE(window->isVisible());

    Device(1).Release();
    ASSERT_TRUE(WaitFor([] { return fmTermSync == nullptr; }));
    EXPECT_EQ(Stored(1), (QList<int>{1, 2}));
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(hostCalls, kWholeLife);
}

TEST_F(SyncTest, AFailedRunNamesTerminalLineAndDeviceAndNeverLooksFinished)
{
    // A line that never answers; each attempt waits out its reads.
    lines[0]->stall(true);
    TTestTerminal::AnswerTimeout = 1000;
    StartManual({QStringLiteral("ТРК 1")});
    ASSERT_TRUE(WaitRunOver()) << LogTexts().join(u'|').toStdString();
    SaveArtefact(QStringLiteral("termsync_failed"));

    // Each attempt: the error, then the terminal with its step, then the
    // line with its device, all red, and the step itself red with a cross.
    const QStringList failure{
        QStringLiteral("Нет ответа терминала"), QStringLiteral("  терминал \"ТРК 1\", шаг \"Инициализация\""),
        QStringLiteral("  COM%1: %2").arg(terminals[0]->Channel->PortNo).arg(lines[0]->slavePath())};
    const QStringList log = LogTexts();
    int seen = 0;
    for (int i = 0; i < log.size(); ++i) {
        if (log[i] != QStringLiteral("  1 Инициализация")) continue;
        ++seen;
        SCOPED_TRACE(i);
        EXPECT_EQ(fmTermSync->LogLine(i).Kind, TfmTermSync::KindError);
        EXPECT_EQ(fmTermSync->LogLine(i).Image, TfmTermSync::ImageFailure);
        ASSERT_LT(i + 3, log.size());
        EXPECT_EQ(log.mid(i + 1, 3), failure) << log.join(u'|').toStdString();
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(fmTermSync->LogLine(i + k).Kind, TfmTermSync::KindError);
    }
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(LastLine().Text, kWithErrors);
    EXPECT_EQ(fmTermSync->Title(), QStringLiteral("Загрузка данных завершена с ошибками"));
    const QImage title = fmTermSync->findChild<QLabel *>(QStringLiteral("lTitle"))->grab().toImage();
    int red = 0;
    for (int y = 0; y < title.height(); ++y)
        for (int x = 0; x < title.width(); ++x) {
            const QColor c = title.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_GT(red, 10);

    // A time-out says what did not answer.
    EXPECT_EQ(
        TfmTermSync::FailureText(terminals[0].get(), QStringLiteral("Чтение транзакций"), QStringLiteral("Таймаут")),
        (QStringList{QStringLiteral("Таймаут: терминал не ответил вовремя"),
                     QStringLiteral("терминал \"ТРК 1\", шаг \"Чтение транзакций\""), failure[2].trimmed()}));
}

// A port that cannot be opened is named in the operator's language, with
// the system's own text on the line beneath.
TEST_F(SyncTest, APortThatCannotBeOpenedIsToldInTheOperatorsLanguage)
{
    QTemporaryDir nowhere;
    ASSERT_TRUE(nowhere.isValid());
    const int port = terminals[0]->Channel->PortNo;
    sim::mapComPort(port, nowhere.filePath(QStringLiteral("no-such-tty")));
    StartManual({QStringLiteral("ТРК 1")});
    ASSERT_TRUE(WaitRunOver()) << LogTexts().join(u'|').toStdString();
    SaveArtefact(QStringLiteral("termsync_no_port"));

    const QStringList log = LogTexts();
    const QString sentence = QStringLiteral("COM%1: порт не найден").arg(port);
    int seen = 0;
    for (int i = 0; i + 1 < log.size(); ++i) {
        if (log[i] != sentence) continue;
        ++seen;
        EXPECT_EQ(log[i + 1], QStringLiteral("  ") + SerialPort::errorText(ENOENT)) << log.join(u'|').toStdString();
        EXPECT_EQ(fmTermSync->LogLine(i).Kind, TfmTermSync::KindError);
        EXPECT_EQ(fmTermSync->LogLine(i + 1).Kind, TfmTermSync::KindError);
    }
    EXPECT_EQ(seen, 3) << log.join(u'|').toStdString();  // one per attempt
    EXPECT_EQ(LastLine().Text, kWithErrors);
}

}  // namespace
}  // namespace synctest
