// The rights a manual window asks for: right 2 to start a run, right 3 for
// the lists option.

#include "tests/gui/sync/syncfixture.h"

#include <QCheckBox>
#include <QPushButton>

namespace synctest {
namespace {

TEST_F(SyncTest, ManualWindowEnablesTheRunAndTheListsOptionByRight)
{
    struct Case {
        int rights;
        bool lists;
        bool run;
    };
    // The last case sets every other right among the six low bits, which enables neither control.
    const Case cases[] = {
        {0, false, false},
        {1 << rightSyncRead, false, true},
        {1 << rightSyncWriteLists, true, false},
        {(1 << rightSyncRead) | (1 << rightSyncWriteLists), true, true},
        {0x3f & ~((1 << rightSyncRead) | (1 << rightSyncWriteLists)), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "rights " << c.rights);
        LogIn(c.rights);
        TfmTermSync::Execute(false);
        Tick(QStringLiteral("ТРК 2"), true);
        EXPECT_EQ(Check("cbSaveLists")->isEnabled(), c.lists);
        // Clicking a disabled box leaves it unticked, so its ticked state matches whether it was
        // enabled.
        Check("cbSaveLists")->click();
        EXPECT_EQ(Check("cbSaveLists")->isChecked(), c.lists);
        EXPECT_EQ(Button("btn2")->isEnabled(), c.run);

        // A disabled button does nothing and Step stays 0; an enabled one runs the exchange to
        // step 3.
        Button("btn2")->click();
        if (c.run) {
            ASSERT_TRUE(WaitRunOver());
        }
        EXPECT_EQ(fmTermSync->Step(), c.run ? 3 : 0);
        EXPECT_EQ(Headings().size(), c.run ? 1 : 0);
        fmTermSync->close();
        ASSERT_TRUE(WaitFor([] { return fmTermSync == nullptr; }));
    }
    // Only the two cases with the run right reached "ТРК 2", each with one identification.
    EXPECT_EQ(Device(2).Requests().count(QStringLiteral("ID")), 2);
}

TEST_F(SyncTest, ListsOptionWritesCardsAndVehicles)
{
    LogIn((1 << rightSyncRead) | (1 << rightSyncWriteLists));
    TfmTermSync::Execute(false);
    Check("cbSaveLists")->click();
    ASSERT_TRUE(Check("cbSaveLists")->isChecked());
    StartManual({QStringLiteral("ТРК 1")});
    ASSERT_TRUE(WaitRunOver());

    // The device took the seeded card (with its rest) and the vehicle.
    const QStringList cards = Device(1).Cards();
    ASSERT_EQ(cards.size(), 1) << Device(1).Requests().join(u' ').toStdString();
    // Each card entry starts with the card number and ';', followed by the rest of the card's
    // data.
    EXPECT_TRUE(cards.first().startsWith(QStringLiteral("0A0B0C0D;"))) << cards.first().toStdString();
    EXPECT_EQ(Device(1).Autos(), QStringList{QStringLiteral("40;123456;AA1234BB")});
    const QStringList log = LogTexts();
    EXPECT_TRUE(log.contains(QStringLiteral("  3 Запись карт"))) << log.join(u'|').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("  4 Запись справочника автомобилей"))) << log.join(u'|').toStdString();
}

}  // namespace
}  // namespace synctest
