// «Отмена» at every step of an exchange: the step it stopped is shown cut
// short, never ticked, and no step that did nothing looks done. Each case
// fixes its moment: the cancel is pressed as the step begins, while the
// device holds its answer to the step's request, or before a list's load
// has ended (the load runs on the window's thread, a slice at a time).

#include "tests/gui/sync/syncfixture.h"

#include "tests/support/stationseed.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <optional>
#include <ostream>

namespace synctest {
namespace {

const QStringList kSteps{
    QStringLiteral("Инициализация"),
    QStringLiteral("Чтение транзакций"),
    QStringLiteral("Чтение показаний уровнемеров"),
    QStringLiteral("Запись карт"),
    QStringLiteral("Запись справочника автомобилей"),
    QStringLiteral("Завершение"),
};
const QString kFinish = kSteps.last();

struct CancelCase {
    const char *name;
    int step;           // in kSteps, the step «Отмена» is pressed in
    const char *held;   // the request whose answer the device holds, or ""
    int ticks = 0;      // pressed at this tick of a 5 ms timer after the step began, 0: as it begins
    int manyCards = 0;  // cards seeded on the terminal besides the one
};

void PrintTo(const CancelCase &c, std::ostream *os) { *os << c.name; }

const CancelCase kCases[] = {
    {"Initialisation", 0, "ID"},
    {"Transactions", 1, "TR;0"},
    {"Gauges", 2, "TK;1"},
    {"CardListLoad", 3, ""},
    {"CardListLoadOfManyCards", 3, "", 2, 40000},
    {"VehicleListLoad", 4, ""},
    {"Finishing", 5, "FIN"},
};

class SyncCancel : public SyncTest, public ::testing::WithParamInterface<CancelCase> {
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        if (HasFatalFailure()) return;
        // "ТРК 1" reads its gauge and writes both lists: every step there is.
        Exec(QStringLiteral(R"(update "Terminal" set "Flags" = bin_or("Flags", %1) where "TerminalId" = 11)")
                 .arg(TTerminal::FlagReadGauges));
        Exec(QStringLiteral(R"(update "Tank" set "TerminalId" = 11 where "TankId" = 21)"));
        if (GetParam().manyCards > 0) testsupport::SeedAllowedCards(*database, TerminalId(1), GetParam().manyCards);
        // The terminal as the next start makes it, with its gauged tank.
        terminals[0] = std::make_unique<TTestTerminal>(TerminalId(1), nullptr, channels[0].get(), terminalDb.get());
        TTankState gauge;
        gauge.TankNo = 1;
        gauge.Level = 1500;
        gauge.Volume = 20000;
        Device(1).Gauges.insert(1, gauge);
        Device(1).SetJournal({1, 2});
        LogIn((1 << rightSyncRead) | (1 << rightSyncWriteLists));
    }

    // The log's line of a step ("  3 Чтение показаний уровнемеров"), if
    // the step was begun.
    static std::optional<TfmTermSync::TLogLine> StepLine(const QString &name)
    {
        const QRegularExpression step(QStringLiteral("^  \\d+ ") + QRegularExpression::escape(name) + u'$');
        for (int i = 0; i < fmTermSync->LogCount(); ++i)
            if (step.match(fmTermSync->LogLine(i).Text).hasMatch()) return fmTermSync->LogLine(i);
        return std::nullopt;
    }
};

TEST_P(SyncCancel, TheStepItStoppedIsCutShortAndNoStepThatDidNothingIsTicked)
{
    const CancelCase &c = GetParam();
    const QString target = kSteps[c.step];
    if (*c.held) Device(1).HoldOn(QByteArray(c.held));

    TfmTermSync::Execute(false);
    Tick(QStringLiteral("ТРК 1"), true);
    Check("cbSaveLists")->setChecked(true);

    // The operator's «Отмена», as the step begins or a few ticks into it.
    bool begun = false;
    int ticks = 0;
    TTerminalEvents press;
    press.OnBeginAction = [&](TTerminal *, const QString &name) {
        if (name != target) return;
        begun = true;
        if (c.ticks == 0) Button("btn2")->click();
    };
    terminals[0]->AddEvents(&press);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (begun && c.ticks > 0 && ++ticks == c.ticks) Button("btn2")->click();
    });
    timer.start(5);

    Button("btn2")->click();
    ASSERT_TRUE(WaitFor([] { return LogTexts().filter(QStringLiteral("Прервано пользователем")).size() == 1; }))
        << LogTexts().join(u'|').toStdString();
    Device(1).Release();
    ASSERT_TRUE(WaitRunOver());
    timer.stop();
    terminals[0]->RemoveEvents(&press);
    SaveArtefact(QStringLiteral("cancel_%1").arg(QLatin1String(c.name)));

    // The steps before it done, it cut short, none after it but the
    // finishing step, which runs after a cancel too.
    for (int i = 0; i < kSteps.size(); ++i) {
        SCOPED_TRACE(kSteps[i].toStdString());
        const std::optional<TfmTermSync::TLogLine> line = StepLine(kSteps[i]);
        if (i > c.step && kSteps[i] != kFinish) {
            EXPECT_FALSE(line) << LogTexts().join(u'|').toStdString();
            continue;
        }
        ASSERT_TRUE(line) << LogTexts().join(u'|').toStdString();
        if (i == c.step) {
            EXPECT_EQ(line->Image, TfmTermSync::ImageCut);
            EXPECT_EQ(line->Kind, TfmTermSync::KindWarning);
            EXPECT_FALSE(TfmTermSync::LogBold(line->Kind, line->Image));
        } else {
            EXPECT_EQ(line->Image, TfmTermSync::ImageSuccess);
            EXPECT_EQ(line->Kind, TfmTermSync::KindInfo);
        }
    }
    EXPECT_EQ(fmTermSync->LogLine(fmTermSync->LogCount() - 1).Text, QStringLiteral("Отменено"));
    // What the ticked steps say was done, the device has; what the cut
    // ones did not do, it has not.
    const QStringList requests = Device(1).Requests();
    EXPECT_EQ(requests.filter(QRegularExpression(QStringLiteral("^CL;"))).isEmpty(), c.step <= 3)
        << requests.join(u'|').toStdString();
    EXPECT_EQ(Device(1).Autos().isEmpty(), c.step <= 4) << requests.join(u'|').toStdString();
    EXPECT_EQ(Stored(1), c.step >= 2 ? (QList<int>{1, 2}) : QList<int>());
    // A cancelled exchange is no failure of the terminal.
    EXPECT_EQ(TerminalColumn(1, QStringLiteral("SyncStatus")).toString(), QStringLiteral("OK"));
}

INSTANTIATE_TEST_SUITE_P(EveryStep, SyncCancel, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CancelCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace synctest
