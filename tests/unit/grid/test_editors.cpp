/*
 * Binds each data-aware editor to one field of an open card data set and checks both directions.
 * The editor follows the current row, cancel, values set by the program and reopen, and input in
 * the editor puts the set into Edit and writes the field. SetUp opens the cards before any test
 * binds an editor, and TearDown destroys the set before the base fixture tears down.
 */
#include "gridfixture.h"

#include "platform/grid/dbeditors.h"

#include <QLineEdit>
#include <QTest>

namespace {

// The card dictionary's row as a record dialog edits it.
class EditorTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        cards = std::make_unique<db::DataSet>(*tr);
        // Only cards with a positive key, ordered by key, so row indexes are fixed: row 2 holds
        // the third card's owner.
        cards->setSelectSql(R"(select "CardId", "CardNo", "Owner", "OrgId", "Expire", "Enabled" from "Card"
                              where "CardId" > 0 order by "CardId")");
        // post needs this statement, and the row's key goes in as the OLD_CardId parameter.
        cards->setUpdateSql(R"(update "Card" set "CardNo" = :"CardNo", "Owner" = :"Owner", "OrgId" = :"OrgId",
                              "Expire" = :"Expire", "Enabled" = :"Enabled" where "CardId" = :"OLD_CardId")");
        cards->setKeyField("CardId");
        cards->open();
    }

    void TearDown() override
    {
        // Each test's editors are locals and already destroyed by now, so nothing is still bound
        // when the set goes.
        cards.reset();
        GridTest::TearDown();
    }

    std::unique_ptr<db::DataSet> cards;
};

TEST_F(EditorTest, TextEditorShowsTheCurrentRowAndWritesWhatIsTyped)
{
    grid::DbEdit edit;
    edit.bind(cards.get(), "Owner");
    EXPECT_EQ(edit.text(), QStringLiteral("Водитель 1"));
    // Moving the current row refreshes the bound text with no call on the editor.
    cards->setCurrentRow(2);
    EXPECT_EQ(edit.text(), QStringLiteral("Водитель 3"));

    edit.selectAll();
    // The text is not ASCII, so typeText sends it, and the first key puts the set into Edit.
    typeText(&edit, QStringLiteral("Петров"));
    EXPECT_EQ(cards->state(), db::DataSet::State::Edit);
    EXPECT_EQ(cards->value("Owner").toString(), QStringLiteral("Петров"));
    // Emptied text is NULL.
    edit.clear();
    // Typing a letter and erasing it empties the edit by keystrokes, and the editor writes that
    // empty text as NULL, not as an empty string.
    QTest::keyClicks(&edit, QStringLiteral("x"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_TRUE(cards->value("Owner").isNull());

    // Cancel drops the edit, and the editor shows the stored value again.
    cards->cancel();
    EXPECT_EQ(edit.text(), QStringLiteral("Водитель 3"));
    // A value set by the program shows at once.
    cards->edit();
    cards->setValue("Owner", QStringLiteral("Сидоров"));
    EXPECT_EQ(edit.text(), QStringLiteral("Сидоров"));
    cards->post();
    cards->reopen();
    // The posted value survives a reopen, so it came back from the database.
    EXPECT_EQ(edit.text(), QStringLiteral("Сидоров"));
}

TEST_F(EditorTest, NumberEditorTakesEitherSeparatorAndRefusesText)
{
    grid::DbNumberEdit edit;
    edit.setDecimals(0);
    edit.bind(cards.get(), "Enabled");
    EXPECT_EQ(edit.text(), QStringLiteral("1"));
    edit.selectAll();
    QTest::keyClicks(&edit, QStringLiteral("abc"));
    // Text that is not a number is refused: the editor reports no valid value and the set stays in
    // Browse.
    EXPECT_FALSE(edit.hasValidValue());
    EXPECT_EQ(cards->state(), db::DataSet::State::Browse);  // nothing written
    edit.selectAll();
    QTest::keyClicks(&edit, QStringLiteral("0"));
    EXPECT_EQ(cards->value("Enabled").toInt(), 0);

    grid::DbNumberEdit money;
    money.setDecimals(2);
    // An unbound editor parses both the local form, with blank grouping and decimal comma, and a
    // plain decimal point.
    money.setText(QStringLiteral("1 234,5"));
    EXPECT_EQ(money.value().toDouble(), 1234.5);
    money.setText(QStringLiteral("12.25"));
    EXPECT_EQ(money.value().toDouble(), 12.25);
}

TEST_F(EditorTest, DateEditorKeepsNullAndTakesADate)
{
    grid::DbDateTimeEdit edit;
    edit.setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit.bind(cards.get(), "Expire");
    // An empty Expire leaves the editor null, with no valid value, instead of some default date.
    EXPECT_TRUE(edit.isNull());
    EXPECT_FALSE(edit.value().isValid());
    edit.setDateTime(QDateTime(QDate(2025, 6, 30), QTime(0, 0)));
    EXPECT_EQ(cards->state(), db::DataSet::State::Edit);
    EXPECT_EQ(cards->value("Expire").toDate(), QDate(2025, 6, 30));
    cards->post();
    // After post the editor shows the date in its own display format, which is a Qt one where MM
    // is months.
    EXPECT_EQ(edit.text(), QStringLiteral("30.06.2025"));
    edit.setNull();
    EXPECT_TRUE(cards->value("Expire").isNull());
}

TEST_F(EditorTest, ComboBoxesHoldKeysOfTheirEntries)
{
    db::DataSet orgs(*tr);
    orgs.setSelectSql(R"(select "OrgId", "Name" from "Organization" where "OrgId" > 0 order by "Name")");
    grid::DbLookupComboBox org;
    // The lookup set is never opened here, and the combo shows the Name of the entry whose OrgId
    // equals the bound field.
    org.setLookupDataSet(orgs, "OrgId", "Name");
    org.bind(cards.get(), "OrgId");
    EXPECT_EQ(org.currentText(), QStringLiteral("ООО Ромашка"));  // card 1001 belongs to 51
    cards->next();
    EXPECT_EQ(org.currentText(), QStringLiteral("ЧП Василек"));
    org.setCurrentIndex(org.findText(QStringLiteral("ООО Ромашка")));
    emit org.activated(org.currentIndex());
    // Choosing by shown name writes the key, 51, not the text.
    EXPECT_EQ(cards->value("OrgId").toInt(), 51);

    grid::DbComboBox enabled;
    // Texts map to keys by position (нет to 0, да to 1), so the second card's Enabled of 1 shows
    // да.
    enabled.setItems({QStringLiteral("нет"), QStringLiteral("да")}, {0, 1});
    enabled.bind(cards.get(), "Enabled");
    EXPECT_EQ(enabled.currentText(), QStringLiteral("да"));
    enabled.setCurrentIndex(0);
    emit enabled.activated(0);
    EXPECT_EQ(cards->value("Enabled").toInt(), 0);

    grid::DbComboBox owner;
    owner.setEditable(true);
    owner.setItems({QStringLiteral("Водитель 1"), QStringLiteral("Водитель 2")});
    owner.bind(cards.get(), "Owner");
    EXPECT_EQ(owner.currentText(), QStringLiteral("Водитель 2"));
    // Without keys the texts are the values themselves, and edited text reaches the field as soon
    // as it is set.
    owner.setEditText(QStringLiteral("Новый"));
    EXPECT_EQ(cards->value("Owner").toString(), QStringLiteral("Новый"));
}

}  // namespace
