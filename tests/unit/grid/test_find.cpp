#include "gridfixture.h"

#include "platform/db/query.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/finddialog.h"
#include "platform/grid/grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

using Result = grid::FindDialog::Result;

constexpr int kRows = 100000;

// The find dialog over a journal of 10^5 rows read on demand.
class GridFind : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        testsupport::seedJournal(*tr, kRows);
        ds = journal(db::DataSet::FetchMode::OnDemand, 100);
        model = std::make_unique<grid::DataSetModel>(ds.get());
        model->setColumns({
            grid::makeColumn("Date", "Дата", 96).withFormat("dd.mm.yy hh:mm"),
            grid::makeColumn("AzsName", "АЗС", 90),
            grid::makeColumn("CardNo", "Карта|№", 110),
            grid::makeColumn("Owner", "Карта|Владелец", 90),
            grid::makeColumn("Volume", "Объем, л", 70).withFormat(",0.00"),
        });
        view = std::make_unique<grid::Grid>();
        view->setDataSetModel(model.get());
        ds->open();
        view->resize(700, 300);
        view->show();
        view->setCurrentIndex(model->index(0, 0));
        QApplication::processEvents();
        find = view->showFindDialog();
    }
    void TearDown() override
    {
        view.reset();
        model.reset();
        ds.reset();
        GridTest::TearDown();
    }
    void Ask(const char *column, const QString &text, bool whole, bool forward)
    {
        const int i = find->columnBox()->findText(QString::fromUtf8(column));
        ASSERT_GE(i, 0) << column;
        find->columnBox()->setCurrentIndex(i);
        find->textEdit()->setText(text);
        find->wholeBox()->setChecked(whole);
        (forward ? find->forwardButton() : find->backwardButton())->setChecked(true);
    }
    // The key of the journal row at a minute, by plain SQL.
    int KeyAt(int minute)
    {
        db::Query q(*tr, QStringLiteral(R"(select "TransId" from "CardTransaction" where "Date" = :at)"));
        q.setParam(QStringLiteral("at"), QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(qint64(minute) * 60));
        q.open();
        return q.next() ? q.record().asInteger(QStringLiteral("TransId")) : -1;
    }

    std::unique_ptr<db::DataSet> ds;
    std::unique_ptr<grid::DataSetModel> model;
    std::unique_ptr<grid::Grid> view;
    grid::FindDialog *find = nullptr;
};

QString Minute(int i)
{
    return QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(qint64(i) * 60).toString(QStringLiteral("dd.MM.yy hh:mm"));
}

// Forward to a row near the end, reading the rows on the way; backward
// from there; a text found nowhere.
TEST_F(GridFind, FindsByColumnTextMatchAndDirection)
{
    const int nearEnd = kRows - 10;  // an even row: station 1
    const struct {
        const char *name;
        const char *column;
        QString text;
        bool whole, forward;
        Result result;
        int row;
    } cases[] = {
        {"a date near the end", "Дата", Minute(nearEnd), true, true, Result::Found, nearEnd},
        {"part of a station, backward", "АЗС", QStringLiteral("ю"), false, false, Result::Found, nearEnd - 1},
        {"the whole name only", "АЗС", QStringLiteral("Южная"), true, false, Result::NotFound, nearEnd - 1},
        {"the whole name, without regard to case", "АЗС", QStringLiteral("азс северная"), true, false, Result::Found,
         nearEnd - 2},
        {"the next card of an owner, forward", "Карта / Владелец", QStringLiteral("водитель 4"), true, true,
         Result::Found, nearEnd + 3},
        {"nowhere", "Карта / №", QStringLiteral("нет такой"), false, true, Result::NotFound, nearEnd + 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Ask(c.column, c.text, c.whole, c.forward);
        EXPECT_EQ(find->findNext(), c.result);
        EXPECT_EQ(view->currentIndex().row(), c.row);
        EXPECT_EQ(ds->currentRow(), c.row);
        if (c.result == Result::NotFound) {
            EXPECT_EQ(find->statusLabel()->text(), QStringLiteral("Не найдено"));
        }
    }
    EXPECT_EQ(ds->row(nearEnd).asInteger(QStringLiteral("id")), KeyAt(nearEnd));
    EXPECT_EQ(ds->row(nearEnd).asString(QStringLiteral("AzsName")), QStringLiteral("АЗС Северная"));
    EXPECT_EQ(ds->rowCount(), kRows);  // "nowhere" read to the end
    Ask("Дата", Minute(nearEnd), true, true);
    QApplication::processEvents();
    const QString path = artefact(QStringLiteral("grid_find.png"));
    ASSERT_TRUE(find->grab().save(path));
}

// Cancel stops a search through the journal; with no search running it
// closes the dialog.
TEST_F(GridFind, CancelStopsASearch)
{
    Ask("Карта / №", QStringLiteral("нет такой"), false, true);
    QTimer::singleShot(0, find->cancelButton(), &QPushButton::click);
    EXPECT_EQ(find->findNext(), Result::Cancelled);
    EXPECT_LT(find->rowsCompared(), kRows);
    EXPECT_LT(ds->rowCount(), kRows);
    EXPECT_EQ(find->statusLabel()->text(), QStringLiteral("Поиск прерван"));
    EXPECT_EQ(view->currentIndex().row(), 0);
    EXPECT_TRUE(find->isVisible());
    find->cancelButton()->click();
    EXPECT_FALSE(find->isVisible());
}

// Ctrl+F in the grid opens the dialog on the current column.
TEST_F(GridFind, CtrlFOpensTheDialogOnTheCurrentColumn)
{
    find->hide();
    view->setCurrentIndex(model->index(3, 1));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
    QApplication::sendEvent(view.get(), &key);
    EXPECT_TRUE(find->isVisible());
    EXPECT_EQ(find->columnBox()->currentText(), QStringLiteral("АЗС"));
    EXPECT_EQ(find->columnBox()->count(), 5);
}

// At every opening, the first one, one after Cancel left the focus on
// Cancel, one after a search and Ctrl+F while it is open: the text box
// has the focus with its text selected, Find is the default button, and
// Enter finds instead of closing the dialog.
TEST_F(GridFind, EveryOpeningIsReadyForTyping)
{
    const auto expectReady = [&](const char *when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(find->isVisible());
        EXPECT_EQ(find->focusWidget(), find->textEdit());
        EXPECT_TRUE(find->findButton()->isDefault());
        EXPECT_FALSE(find->cancelButton()->isDefault());
        EXPECT_EQ(find->textEdit()->selectedText(), find->textEdit()->text());
    };
    const auto ctrlF = [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
        QApplication::sendEvent(view.get(), &key);
    };
    const auto enter = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(find->focusWidget(), &press);
    };
    expectReady("first opening");
    find->grab().save(artefact(QStringLiteral("grid_find_first.png")));

    // The operator types, then leaves with Cancel by the keyboard.
    typeText(find->textEdit(), QStringLiteral("водитель 4"));
    find->cancelButton()->setFocus();
    ASSERT_EQ(find->focusWidget(), find->cancelButton());
    find->cancelButton()->click();
    ASSERT_FALSE(find->isVisible());

    view->setCurrentIndex(model->index(0, 3));
    ctrlF();
    expectReady("second opening, after Cancel");
    EXPECT_EQ(find->textEdit()->text(), QStringLiteral("водитель 4"));
    find->grab().save(artefact(QStringLiteral("grid_find_second.png")));
    enter();
    EXPECT_TRUE(find->isVisible());
    EXPECT_EQ(view->currentIndex().row(), 3);  // the first row of "водитель 4" after row 0

    // A search started from Find itself keeps Enter on Find.
    find->findButton()->setFocus();
    find->findButton()->click();
    EXPECT_EQ(find->focusWidget(), find->findButton());
    enter();
    EXPECT_TRUE(find->isVisible());

    // Ctrl+F while the dialog is open opens it anew.
    ctrlF();
    expectReady("third opening, while open");
    enter();
    EXPECT_TRUE(find->isVisible());
}

// The result of the last search, found nowhere or stopped, is gone at the
// next opening, after Cancel closed the dialog or by Ctrl+F while it is
// open, before any new search.
TEST_F(GridFind, EveryOpeningClearsTheLastResult)
{
    const auto ctrlF = [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
        QApplication::sendEvent(view.get(), &key);
    };
    const struct {
        const char *name;
        bool stop;
        bool closeFirst;
        const char *shown;
    } cases[] = {
        {"not found, reopened after Cancel", false, true, "Не найдено"},
        {"not found, Ctrl+F while open", false, false, "Не найдено"},
        {"stopped, reopened after Cancel", true, true, "Поиск прерван"},
        {"stopped, Ctrl+F while open", true, false, "Поиск прерван"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!find->isVisible()) ctrlF();
        Ask("Карта / №", QStringLiteral("нет такой"), false, true);
        if (c.stop) QTimer::singleShot(0, find->cancelButton(), &QPushButton::click);
        find->findNext();
        ASSERT_EQ(find->statusLabel()->text(), QString::fromUtf8(c.shown));
        if (c.closeFirst) {
            find->cancelButton()->click();
            ASSERT_FALSE(find->isVisible());
        }
        ctrlF();
        ASSERT_TRUE(find->isVisible());
        EXPECT_EQ(find->statusLabel()->text(), QString());
        EXPECT_EQ(find->textEdit()->text(), QStringLiteral("нет такой"));
    }
}

}  // namespace
