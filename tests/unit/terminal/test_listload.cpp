// A list of tens of thousands of cards takes the database a while to load
// for writing. The load runs a slice at a time on the main thread, so the
// window keeps answering meanwhile, and «Отмена» pressed then is heard at
// once: the run stops before anything of the list is sent.

#include "tests/unit/terminal/exchangefixture.h"

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "terminal/channel.h"
#include "tests/support/stationseed.h"

#include <QRegularExpression>
#include <QTimer>

namespace testterm {
namespace {

constexpr int kManyCards = 40000;

class ListLoad : public ExchangeTest {
protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        // Active, writing its card list.
        Exec(QStringLiteral(R"(update "Terminal" set "Flags" = 5 where "TerminalId" = 5)"));
        testsupport::SeedAllowedCards(*database, kTerminalId, kManyCards);
    }
};

TEST_F(ListLoad, TheWindowsTimerFiresAndACancelIsHeardWhileFortyThousandCardsLoad)
{
    auto terminal = MakeTerminal();
    // The window's timer: it counts its ticks once the card step has begun,
    // and at the fifth the operator presses «Отмена».
    bool loading = false;
    int ticks = 0;
    TTerminalEvents step;
    step.OnBeginAction = [&loading](TTerminal *, const QString &name) {
        if (name == QStringLiteral("Запись карт")) loading = true;
    };
    terminal->AddEvents(&step);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!loading || ticks == 5) return;
        if (++ticks == 5) terminal->Cancel();
    });
    timer.start(5);
    EXPECT_EQ(RunSync(*terminal, true), QString());
    timer.stop();
    terminal->RemoveEvents(&step);

    EXPECT_EQ(ticks, 5);
    // Pressed while the list was loading: the run stopped there, a
    // cancelled run, and nothing of the list reached the device.
    EXPECT_EQ(log.Errors(), QStringList());
    const QStringList cardStep = log.Lines.mid(log.Lines.indexOf(QStringLiteral("begin:Запись карт")));
    const qsizetype said = cardStep.indexOf(QStringLiteral("warning:Прервано пользователем"));
    ASSERT_GE(said, 0) << log.Lines.join(u'|').toStdString();
    // The step's end says it was cut short: nothing of it was done.
    const QStringList ends = cardStep.filter(QRegularExpression(QStringLiteral("^end")));
    ASSERT_FALSE(ends.isEmpty());
    EXPECT_EQ(ends.first(), QStringLiteral("end:cut"));
    EXPECT_LT(said, cardStep.indexOf(QStringLiteral("end:cut")));
    EXPECT_FALSE(log.Lines.contains(QStringLiteral("info:Запись списка в терминал будет завершена")));
    EXPECT_TRUE(device.Cards().isEmpty());
    EXPECT_TRUE(device.Requests().filter(QStringLiteral("CL;")).isEmpty())
        << device.Requests().join(u'|').toStdString();
    EXPECT_EQ(Scalar(R"(select "CutLists" from "Terminal" where "TerminalId" = 5)").toInt(), 0);
    EXPECT_EQ(Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString(), QStringLiteral("OK"));
}

// Loaded in slices, the list is the whole list in the database's order.
TEST_F(ListLoad, AListLoadedInSlicesIsWrittenWholeInTheDatabasesOrder)
{
    auto terminal = MakeTerminal();
    EXPECT_EQ(RunSync(*terminal, true), QString());
    EXPECT_EQ(log.Errors(), QStringList());
    QStringList written;
    for (const QString &c : device.Cards()) written << c.section(u';', 0, 0);

    db::Transaction tr(*database);
    QStringList expected;
    for (const db::Record &r : db::selectAll(tr, QStringLiteral(R"(select c."CardNo" from "Card" c
                                            left join "Organization" o on o."OrgId" = c."OrgId"
                                            where c."CardId" > 0 order by upper(o."Name"), upper(c."Owner"))")))
        expected << r.value(0).toString();
    ASSERT_EQ(expected.size(), kManyCards + 1);  // the list and the station's own card
    EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace testterm
