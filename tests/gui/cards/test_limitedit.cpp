/*
 * Tests the card limit editor dialog against a card window whose clock is held at 10:00 on the
 * 17th of the current month. Open shows the card window for a card, puts its limit dataset on an
 * existing row of the given kind or on a new row, and builds the editor over that dataset and the
 * window's limit-type and fuel lookups. The tests check how each kind sets the volume field, when
 * Save is enabled, how the start date follows the chosen kind, and that an edit or a cancel stays
 * in the window's dataset and is not written to the database.
 */
#include "tests/gui/cards/cardsfixture.h"

#include "core/card.h"
#include "shell/UfmCardInfo.h"
#include "shell/UfmLimitEdit.h"
#include "platform/grid/dbeditors.h"
#include "ui_UfmCardInfo.h"

#include <QComboBox>
#include <QPushButton>

namespace {

class LimitEditTest : public CardsTest {
protected:
    void SetUp() override
    {
        CardsTest::SetUp();
        // The 17th of a month, so that a monthly start visibly moves.
        const QDate today = QDate::currentDate();
        SetCardClock([today] { return QDateTime(QDate(today.year(), today.month(), 17), QTime(10, 0)); });
    }
    void TearDown() override
    {
        // The editor is deleted first, while the card window it was created on still exists and
        // before the clock and the fixture are torn down.
        editor_.reset();
        SetCardClock({});
        CardsTest::TearDown();
    }
    // The editor on the card window's limit row of that kind (a new row
    // for -1), shown.
    TfmLimitEdit &Open(int cardNoIndex, int kind)
    {
        TfmCardInfo::ShowCard(cards_[cardNoIndex].no, &Page());
        TfmCardInfo &w = *fmCardInfo;
        w.Form()->pc->setCurrentIndex(1);
        // A negative kind appends a row carrying the card id and today's system date as its start.
        // Otherwise the existing row of that LimitTypeId is located and put into edit, and a
        // missing row only fails the expectation.
        if (kind < 0) {
            w.dsLimit.append();
            w.dsLimit.setValue(QStringLiteral("CardId"), cards_[cardNoIndex].id);
            w.dsLimit.setValue(QStringLiteral("FromDate"), QDate::currentDate());
        } else {
            EXPECT_TRUE(w.dsLimit.locate(QStringLiteral("LimitTypeId"), kind));
            w.dsLimit.edit();
        }
        // The editor works on the window's own datasets, so Save posts into the window's row and
        // Cancel reverts that row.
        editor_ = std::make_unique<TfmLimitEdit>(&w, w.dsLimit, w.dsLimitTypes, w.dsFuel);
        editor_->show();
        // Pending events run here so that the dialog's initial field states are in place before
        // the test reads them.
        Settle();
        return *editor_;
    }
    // The kind is looked up by its item data, not by its position in the list.
    static void Choose(TfmLimitEdit &e, int kind) { e.cbLimit->setCurrentIndex(e.cbLimit->findData(kind)); }

    std::unique_ptr<TfmLimitEdit> editor_;
};

TEST_F(LimitEditTest, AnUnlimitedLimitCarriesTheFixedVolume)
{
    // Kind 0 on card 0's row: the volume is fixed and disabled, and Save is enabled at once.
    TfmLimitEdit &e = Open(0, 0);
    EXPECT_EQ(e.cbVolume->text(), QStringLiteral("999999.99"));
    EXPECT_FALSE(e.cbVolume->isEnabled());
    EXPECT_TRUE(e.btnSave->isEnabled());
    Shot(e, QStringLiteral("limit_editor_unlimited"));
}

TEST_F(LimitEditTest, AnotherKindOpensWithSaveHeldUntilAChange)
{
    TfmLimitEdit &e = Open(1, 2);
    EXPECT_TRUE(e.cbVolume->isEnabled());
    EXPECT_EQ(e.cbVolume->text(), QStringLiteral("100.00"));
    EXPECT_FALSE(e.btnSave->isEnabled());
    e.cbVolume->setText(QStringLiteral("120"));
    EXPECT_TRUE(e.btnSave->isEnabled());
    // Save accepts the dialog, yet the database still holds 100 while the window's record holds
    // 120.
    e.btnSave->click();
    EXPECT_EQ(e.result(), QDialog::Accepted);
    EXPECT_EQ(
        Value(QStringLiteral(R"(select "OrderVolume" from "CardLimits" where "CardId" = 102 and "LimitTypeId" = 2)"))
            .toDouble(),
        100.0);  // posted into the card window's transaction only
    EXPECT_NEAR(fmCardInfo->dsLimit.record().asDouble(QStringLiteral("OrderVolume")), 120, 1e-9);
}

TEST_F(LimitEditTest, AnExistingMonthlyLimitKeepsItsStart)
{
    TfmLimitEdit &e = Open(1, 6);
    // limits_[3] is card 1's kind 6 row, and its stored start is shown unchanged when the editor
    // opens.
    const QDate start = limits_[3].from;
    EXPECT_EQ(e.dtFrom->value().toDate(), start);
    // Its start moves only when the operator chooses the kind.
    Choose(e, 2);
    // Choosing kind 2 and then 6 sets the start to the first of the clock's month, so the 17th
    // becomes the 1st, while the end date is kept.
    Choose(e, 6);
    // The clock is read rather than the system date because the editor takes its dates from the
    // card clock.
    const QDate today = CardClockNow().date();
    EXPECT_EQ(e.dtFrom->value().toDate(), QDate(today.year(), today.month(), 1));
    EXPECT_EQ(e.dtTo->value().toDate(), limits_[3].to);
    Shot(e, QStringLiteral("limit_editor_monthly"));
}

TEST_F(LimitEditTest, KindRulesAndSaveGating)
{
    // Each step acts on the same new row, so a step's expected state depends on every step before
    // it.
    struct Step {
        const char *what;
        std::function<void(TfmLimitEdit &)> act;
        bool saveEnabled;
        QString volume;
        bool volumeEnabled;
    };
    // The new row's start is also the system date, so the end-date steps below compare against
    // that start.
    const QDate today = QDate::currentDate();
    const QVector<Step> steps = {
        {"new row: nothing chosen", [](TfmLimitEdit &) {}, false, "", true},
        {"fuel and end date",
         [&](TfmLimitEdit &e) {
             e.cbFuel->setCurrentIndex(0);
             e.dtTo->setValue(today.addDays(30));
             // The step calls Change itself after setting the date, so the editor re-checks its
             // state.
             e.Change(e.dtTo);
         },
         false, "", true},
        {"unlimited", [](TfmLimitEdit &e) { Choose(e, 0); }, true, "999999.99", false},
        {"daily after unlimited: volume emptied", [](TfmLimitEdit &e) { Choose(e, 2); }, false, "", true},
        {"volume 0", [](TfmLimitEdit &e) { e.cbVolume->setText(QStringLiteral("0")); }, false, "0", true},
        {"volume below 0", [](TfmLimitEdit &e) { e.cbVolume->setText(QStringLiteral("-5")); }, false, "-5", true},
        {"volume 50", [](TfmLimitEdit &e) { e.cbVolume->setText(QStringLiteral("50")); }, true, "50", true},
        {"the same kind again", [](TfmLimitEdit &e) { Choose(e, 2); }, true, "50", true},
        {"end before start",
         [&](TfmLimitEdit &e) {
             // An end date of today minus one falls before the start and disables Save. An end
             // date equal to the start, as in the next step, enables it again.
             e.dtTo->setValue(today.addDays(-1));
             e.Change(e.dtTo);
         },
         false, "50", true},
        {"end on the start day",
         [&](TfmLimitEdit &e) {
             e.dtTo->setValue(today);
             e.Change(e.dtTo);
         },
         true, "50", true},
        {"order: held until a change", [](TfmLimitEdit &e) { Choose(e, 1); }, false, "50", true},
        {"a change", [](TfmLimitEdit &e) { e.cbFuel->setCurrentIndex(1); }, true, "50", true},
    };
    // Card 0 gets a new row here, and the start is left at the date Open assigned.
    TfmLimitEdit &e = Open(0, -1);
    for (const Step &s : steps) {
        s.act(e);
        // s.what names the failing step in the output.
        EXPECT_EQ(e.btnSave->isEnabled(), s.saveEnabled) << s.what;
        EXPECT_EQ(e.cbVolume->text(), s.volume) << s.what;
        EXPECT_EQ(e.cbVolume->isEnabled(), s.volumeEnabled) << s.what;
    }
    // Closed without Save: the new row is cancelled.
    const int rows = fmCardInfo->dsLimit.rowCount();
    // Rejecting the dialog must return the dataset to Browse with the same row count as before the
    // reject.
    e.reject();
    EXPECT_EQ(fmCardInfo->dsLimit.state(), db::DataSet::State::Browse);
    EXPECT_EQ(fmCardInfo->dsLimit.rowCount(), rows);
}

}  // namespace
