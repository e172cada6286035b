// The terminal's message window: each message runs its own step in the main
// thread, and nothing that goes wrong there is lost without a line in the
// log — neither a message without a step nor a step that throws.

#include "tests/unit/terminal/exchangefixture.h"

#include "platform/base/exception.h"
#include "terminal/channel.h"
#include "terminal/terminalmsg.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <thread>

using namespace testterm;

namespace {

// The program's log while it lives, passed on as before.
class LogCapture {
public:
    LogCapture()
    {
        texts_.clear();
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }

    static QStringList Of(QtMsgType type)
    {
        QMutexLocker lock(&mutex_);
        QStringList found;
        for (const auto &[t, text] : texts_)
            if (t == type) found << text;
        return found;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        {
            QMutexLocker lock(&mutex_);
            texts_.append({type, text});
        }
        previous_(type, context, text);
    }
    static inline QtMessageHandler previous_ = nullptr;
    static inline QMutex mutex_;
    static inline QList<std::pair<QtMsgType, QString>> texts_;
};

// Writes down the steps the window calls; the warning step fails.
class StepLog : public TTerminalMsgHandler {
public:
    QStringList Steps;

    void DoBeforeSync() override { Steps << QStringLiteral("before"); }
    void DoLoadListMarks() override { Steps << QStringLiteral("marks"); }
    void DoLoadCards(TTerminalLoadCardsMsg *Msg) override
    {
        Steps << QStringLiteral("cards");
        Msg->Done = true;
    }
    void DoLoadAuto(TTerminalLoadAutoMsg *Msg) override
    {
        Steps << QStringLiteral("autos");
        Msg->Done = true;
    }
    void DoSaveTransactions(TTerminalSaveTransactionMsg *Msg) override
    {
        Steps << QStringLiteral("transactions");
        Msg->Ok = true;
    }
    void DoSaveTankState(TTerminalSaveTankStateMsg *Msg) override
    {
        Steps << QStringLiteral("tank:%1").arg(Msg->TankState.TankNo);
        Msg->Ok = true;
    }
    void DoComplete() override { Steps << QStringLiteral("complete"); }
    void DoMarkList(TTerminalListMarkMsg *Msg) override
    {
        Steps << QStringLiteral("mark:%1:%2").arg(Msg->List).arg(Msg->Cut);
        Msg->Ok = true;
    }
    void DoChange() override { Steps << QStringLiteral("change"); }
    void DoError(const QString &Text) override { Steps << QStringLiteral("error:") + Text; }
    void DoWarning(const QString &Text) override { throw Exception(QStringLiteral("warning refused: ") + Text); }
    void DoInfo(const QString &Text) override { Steps << QStringLiteral("info:") + Text; }
    void DoBeginAction(const QString &Name) override { Steps << QStringLiteral("begin:") + Name; }
    void DoProgressAction(int Percent) override { Steps << QStringLiteral("progress:%1").arg(Percent); }
    void DoEndAction(bool Whole) override { Steps << (Whole ? QStringLiteral("end") : QStringLiteral("end:cut")); }
};

// A message class that names no step of its own.
class TStrayMsg : public TTerminalCustomMsg {};

// Posts and sends from a worker thread, as an exchange does, while this
// (main) thread turns its event loop; returns once everything posted has
// been handled.
void FromWorker(const std::function<void()> &work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    QCoreApplication::sendPostedEvents();
}

}  // namespace

TEST(TerminalWindow, AMessageWithoutAStepIsAnErrorInTheLogAndTheOthersStillArrive)
{
    LogCapture capture;
    StepLog steps;
    TTerminalWindow window(steps);
    FromWorker([&] {
        window.Post(new TTerminalInfoMsg(QStringLiteral("a")));
        window.Post(new TStrayMsg);
        // A sent one must not keep the worker waiting either.
        TStrayMsg sent;
        window.Send(&sent);
        TTerminalSaveTankStateMsg tank;
        tank.TankState.TankNo = 4;
        window.Send(&tank);
        EXPECT_TRUE(tank.Ok);
        window.Post(new TTerminalInfoMsg(QStringLiteral("b")));
    });

    EXPECT_EQ(steps.Steps, QStringList({"info:a", "tank:4", "info:b"}));
    const QStringList errors = LogCapture::Of(QtCriticalMsg);
    ASSERT_EQ(errors.size(), 2) << errors.join('\n').toStdString();
    for (const QString &e : errors) {
        EXPECT_TRUE(e.contains(QLatin1String("no handler"))) << e.toStdString();
        EXPECT_TRUE(e.contains(QLatin1String("TStrayMsg"))) << e.toStdString();
    }
}

TEST(TerminalWindow, AStepThatThrowsIsLoggedAndTheNextMessagesStillArrive)
{
    LogCapture capture;
    StepLog steps;
    TTerminalWindow window(steps);
    FromWorker([&] {
        window.Post(new TTerminalWarningMsg(QStringLiteral("posted")));
        window.Post(new TTerminalProgressAction(40));
        TTerminalWarningMsg sent(QStringLiteral("sent"));
        window.Send(&sent);
        window.Post(new TTerminalEndAction(false));
        window.Post(new TTerminalEndAction(true));
    });

    EXPECT_EQ(steps.Steps, QStringList({"progress:40", "end:cut", "end"}));
    const QStringList warnings = LogCapture::Of(QtWarningMsg);
    for (const char *text : {"warning refused: posted", "warning refused: sent"})
        EXPECT_EQ(warnings.filter(QLatin1String(text)).size(), 1) << text << "\n" << warnings.join('\n').toStdString();
}

// A listener of a real exchange that throws: every failure is in the log,
// the listeners registered before it heard everything, and the exchange
// stores all it read.
TEST_F(ExchangeTest, AListenerThatThrowsIsLoggedAndTheExchangeGoesOn)
{
    for (int no = 1; no <= 3; ++no) device.Journal << Trans(no);
    auto t = MakeTerminal();
    TTerminalEvents throwing;
    throwing.OnBeginAction = [](TTerminal *, const QString &name) {
        throw Exception(QStringLiteral("listener refused ") + name);
    };
    t->AddEvents(&throwing);
    LogCapture capture;
    EXPECT_EQ(RunSync(*t), QString());
    t->RemoveEvents(&throwing);

    EXPECT_EQ(StoredNumbers(), QList<int>({1, 2, 3}));
    EXPECT_EQ(log.Errors(), QStringList());
    const QStringList begun = log.Begun();
    ASSERT_TRUE(begun.contains(QStringLiteral("Чтение транзакций"))) << begun.join('\n').toStdString();
    const QStringList warnings = LogCapture::Of(QtWarningMsg);
    for (const QString &name : begun)
        EXPECT_EQ(warnings.filter(QStringLiteral("listener refused ") + name).size(), 1)
            << name.toStdString() << "\n"
            << warnings.join('\n').toStdString();
}
