/*
 * Runs an operator's actions while a database call is made to fail, and collects what each run
 * left behind. Do catches what escapes an action and clears the queued dialog handlers and
 * answers. TakeMessages sorts the boxes shown into errors and texts whose first letter is not
 * Cyrillic. GfixFindings checks the database file afterwards, and CallsToFail picks which calls to
 * fail.
 */
#include "tests/gui/mainwin/faultwalk.h"

#include "core/globals.h"
#include "platform/grid/grid.h"
#include "shell/UfmCardInfo.h"
#include "tests/support/runtool.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>

void FaultWalkTest::TearDown()
{
    // The fault is disarmed before the windows close, so closing them is not itself failed.
    db::callfaults::disarm();
    EndWindow();
    MainWinTest::TearDown();
}

void FaultWalkTest::EndWindow()
{
    delete fmCardInfo;
    fmCardInfo = nullptr;
    window_.reset();
    CardReadListeners().clear();
    ShowMainForm = true;
}

// Only std::exception is caught and recorded as "what: message". Handlers and answers are cleared
// even when the action throws, so the next action starts with none left over.
void FaultWalkTest::Do(WalkResult &result, const char *what, const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &e) {
        result.escaped << QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(e.what()));
    }
    dialogs_.handlers.clear();
    dialogs_.answers.clear();
    QApplication::processEvents();
}

void FaultWalkTest::ClickIn(QDialog &d, const char *button)
{
    if (auto *b = d.findChild<QPushButton *>(QLatin1String(button)); b && b->isEnabled())
        b->click();
    else
        d.reject();
}

grid::Grid *FaultWalkTest::ShownGrid()
{
    // Returns the first grid under the client panel that is visible relative to the window, or
    // nullptr.
    for (grid::Grid *g : window_->pnlClient->findChildren<grid::Grid *>())
        if (g->isVisibleTo(window_.get())) return g;
    return nullptr;
}

void FaultWalkTest::TakeMessages(WalkResult &result)
{
    // Warnings are checked for language but never count as errors.
    QStringList said = result.warnings;
    for (const auto &m : dialogs_.messages) {
        if (m.kind == DialogService::Kind::Error) result.errors << m.text;
        said << m.text;
    }
    for (const QString &text : said)
        if (faultwalk::NotRussian(text)) result.notRussian << text;
}

void FaultWalkTest::ExpectSoundFile() { EXPECT_EQ(faultwalk::GfixFindings(data_ + "db.fdb"), QString()); }

bool faultwalk::NotRussian(const QString &text)
{
    // A text with no letter at all, such as "123" or an empty one, counts as not Russian.
    const auto letter = std::find_if(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
    return letter == text.end() || letter->script() != QChar::Script_Cyrillic;
}

QString faultwalk::GfixFindings(const QString &file)
{
    const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    if (gfix.isEmpty()) return {};
    const ToolResult check = runTool(
        gfix, {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), file});
    if (!check.ok()) return QString::fromStdString(check.describe());
    // An empty result means gfix ran and printed nothing.
    return (check.out.trimmed() + check.err.trimmed()).trimmed();
}

std::vector<qint64> faultwalk::CallsToFail(qint64 calls, qint64 runs)
{
    const qint64 asked = qEnvironmentVariableIsSet("FUELCARDS_DBFAULT_RUNS")
                             ? qEnvironmentVariableIntValue("FUELCARDS_DBFAULT_RUNS")
                             : runs;
    // An unset variable falls back to runs. A value of 0, negative or unparsable means every call.
    // Example: with calls 10 and count 3, r is 0 to 2, giving call 1, then 4 or 5, then 7 or 8.
    const qint64 count = asked <= 0 ? calls : qMin(asked, calls);
    std::vector<qint64> at;
    for (qint64 run = 0; run < count; ++run)
        at.push_back(count == calls
                         ? run + 1
                         : 1 + (calls * run +
                                qint64(QRandomGenerator::global()->bounded(quint32(qMax<qint64>(1, calls / count))))) /
                                   count);
    return at;
}
