// What the operator types or pastes into a text box goes to a database
// column of a one-byte code page: a box holds no more than its column and
// only the code page's characters, and refuses the rest whole, saying so.

#include "gridfixture.h"

#include "platform/db/columninfo.h"
#include "tests/support/scripteddialogs.h"
#include "platform/grid/dbeditors.h"
#include "platform/grid/textguard.h"
#include "platform/text/cp1251.h"

#include <QClipboard>
#include <QDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// A character outside the one-byte code page; in a QString it takes two UTF-16 units.
const QString kEmoji = QStringLiteral("\U0001F600");

class TextGuardTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        cards = std::make_unique<db::DataSet>(*tr);
        cards->setSelectSql(R"(select "CardId", "CardNo", "Owner", "Description", "OrgId" from "Card"
                              where "CardId" > 0 order by "CardId")");
        // The key field lets the set find its record again when an edit is posted or cancelled.
        cards->setKeyField("CardId");
        cards->open();
    }

    void TearDown() override
    {
        cards.reset();
        GridTest::TearDown();
    }

    // The declared length, straight from the database's description of its
    // tables.
    int declared(const QString &table, const QString &column)
    {
        // Reads the length from the system tables, so the check below compares
        // db::columnTextLength with a count taken apart from it.
        return scalar(R"(select f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS rf
                         join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE
                         where rf.RDB$RELATION_NAME = :t and rf.RDB$FIELD_NAME = :c)",
                      {{"t", table}, {"c", column}})
            .toInt();
    }

    // What the operator pastes with Ctrl+V.
    static void paste(QWidget *box, const QString &text)
    {
        // The clipboard is set first and then Ctrl+V is sent. processEvents lets the guard's
        // refusal and its message run before the caller checks.
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(box, QKeySequence::Paste);
        QApplication::processEvents();
    }

    std::unique_ptr<db::DataSet> cards;
    // Collects each message the guard raises, with its kind, parent and text, so that the tests
    // can clear and count them.
    ScriptedDialogs dialogs;
};

TEST_F(TextGuardTest, TheCodePageCheckAndTheDeclaredLengthsComeFromOnePlace)
{
    // "Иван" and "ё" are in the code page, so the first character it lacks is the emoji, returned
    // whole.
    EXPECT_EQ(cp1251::firstUnencodable(QStringLiteral("Иван") + kEmoji + QStringLiteral("ё")), kEmoji);
    const std::pair<const char *, const char *> columns[] = {
        {"Card", "Owner"},          {"Card", "Description"},  {"FuelSale", "Client"}, {"FuelSale", "Doc"},
        {"FuelIncome", "Supplier"}, {"Organization", "Name"}, {"Auto", "Number"}};
    for (const auto &[table, column] : columns) {
        const int length = declared(table, column);
        ASSERT_GT(length, 0) << table << "." << column;
        EXPECT_EQ(db::columnTextLength(*tr, table, column), length) << table << "." << column;
    }
    // No such column, or one that holds no text.
    EXPECT_EQ(db::columnTextLength(*tr, "Card", "NoSuchColumn"), 0);
    // OrgId exists but holds no text; 0 is taken as no length, as for the org editor below.
    EXPECT_EQ(db::columnTextLength(*tr, "Card", "OrgId"), 0);
}

TEST_F(TextGuardTest, ABoundEditorTakesItsColumnsLengthFromTheSelect)
{
    QDialog dialog;
    auto *form = new QFormLayout(&dialog);
    auto *owner = new grid::DbEdit(&dialog);
    auto *description = new grid::DbEdit(&dialog);
    auto *org = new grid::DbEdit(&dialog);
    form->addRow(QStringLiteral("Владелец:"), owner);
    form->addRow(QStringLiteral("Описание:"), description);
    form->addRow(QStringLiteral("Организация:"), org);
    // Binding fits a TextGuard onto the editor, which TextGuard::of then finds.
    owner->bind(cards.get(), "Owner");
    description->bind(cards.get(), "Description");
    org->bind(cards.get(), "OrgId");
    ASSERT_NE(grid::TextGuard::of(owner), nullptr);
    EXPECT_EQ(grid::TextGuard::of(owner)->maxLength(), declared("Card", "Owner"));
    EXPECT_EQ(grid::TextGuard::of(description)->maxLength(), declared("Card", "Description"));
    // A number column has no length; its characters are still checked.
    EXPECT_EQ(grid::TextGuard::of(org)->maxLength(), 0);
    // The caption is the form row's label without its colon.
    EXPECT_EQ(grid::TextGuard::of(owner)->caption(), QStringLiteral("Владелец"));

    // A set bound before it was opened learns the length on opening.
    db::DataSet later(*tr);
    later.setSelectSql(R"(select "Id", "Client" from "FuelSale")");
    grid::DbEdit client;
    client.bind(&later, "Client");
    // The set is not open yet, so its columns are unknown and the length is still 0.
    EXPECT_EQ(grid::TextGuard::of(&client)->maxLength(), 0);
    later.open();
    EXPECT_EQ(grid::TextGuard::of(&client)->maxLength(), declared("FuelSale", "Client"));
}

TEST_F(TextGuardTest, ALongPasteAndACharacterTheDatabaseLacksAreRefusedWhole)
{
    QDialog dialog;
    auto *form = new QFormLayout(&dialog);
    auto *owner = new grid::DbEdit(&dialog);
    form->addRow(QStringLiteral("Владелец:"), owner);
    owner->bind(cards.get(), "Owner");
    dialog.resize(320, 80);
    dialog.show();
    // Kept to check that no refusal resizes the dialog.
    const QSize size = dialog.size();
    const QString before = owner->text();
    const int length = declared("Card", "Owner");

    // Each case must be refused. Ten thousand letters name the column's length, one letter too
    // many names length + 1, and a character the code page lacks is named itself.
    const struct {
        QString pasted;
        QString said;  // a part of the refusal besides the field's name
    } refused[] = {
        {QString(10000, QLatin1Char('x')), QString::number(length)},
        {QString(length + 1, QChar(0x0416)), QString::number(length + 1)},
        {QStringLiteral("Иван") + kEmoji + QStringLiteral("ё"), kEmoji},
        {QStringLiteral("Ωmega"), QStringLiteral("Ω")},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.pasted.left(20).toStdString());
        dialogs.messages.clear();
        owner->selectAll();
        paste(owner, c.pasted);
        EXPECT_EQ(owner->text(), before);
        // A refused paste leaves the data set's value alone and does not put the set into editing.
        EXPECT_EQ(cards->value("Owner").toString(), before);
        EXPECT_EQ(cards->state(), db::DataSet::State::Browse);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].kind, DialogService::Kind::Warning);
        EXPECT_EQ(dialogs.messages[0].parent, &dialog);
        EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("«Владелец»")))
            << dialogs.messages[0].text.toStdString();
        EXPECT_TRUE(dialogs.messages[0].text.contains(c.said)) << dialogs.messages[0].text.toStdString();
        EXPECT_EQ(dialog.size(), size);
    }

    // A key that gives an emoji: refused like the paste.
    dialogs.messages.clear();
    // Moves the cursor to the end without selecting, so the key would add a character instead of
    // replacing the text.
    owner->end(false);
    // The key has no key code, only the text, and is refused in the same way as the paste.
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, kEmoji);
    QApplication::sendEvent(owner, &key);
    QApplication::processEvents();
    EXPECT_EQ(owner->text(), before);
    EXPECT_EQ(dialogs.messages.size(), 1u);

    // The column's whole length goes in, with every letter of the code page.
    dialogs.messages.clear();
    // The prefix holds letters and signs of the code page. The padding makes the string longer
    // than the column, and left(length) cuts it to exactly the column's length.
    const QString full = (QStringLiteral("Ёлкин-Палкин «№1» € ") + QString(length, QChar(0x0436))).left(length);
    owner->selectAll();
    paste(owner, full);
    EXPECT_EQ(owner->text(), full);
    // An accepted paste reaches the data set's field; cancel() at the end drops this change.
    EXPECT_EQ(cards->value("Owner").toString(), full);
    EXPECT_TRUE(dialogs.messages.empty());
    // One more letter is refused, the text kept.
    typeText(owner, QStringLiteral("я"));
    QApplication::processEvents();
    EXPECT_EQ(owner->text(), full);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    cards->cancel();
}

TEST_F(TextGuardTest, TheProgramsOwnTextIsNotAnswered)
{
    QLineEdit edit;
    // A guard can be fitted by hand onto a plain QLineEdit, here with a length of 5.
    grid::TextGuard::guard(&edit, 5);
    // Text set by the program is neither cut nor answered with a message, though it is longer than
    // five.
    edit.setText(QStringLiteral("длиннее пяти"));
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(edit.text(), QStringLiteral("длиннее пяти"));
}

TEST_F(TextGuardTest, AnEditableListAndAPlainTextEditorAreHeldAlike)
{
    QDialog dialog;
    auto *form = new QFormLayout(&dialog);
    auto *list = new grid::DbComboBox(&dialog);
    list->setEditable(true);
    auto *memo = new QPlainTextEdit(&dialog);
    form->addRow(QStringLiteral("Описание:"), list);
    form->addRow(QStringLiteral("Примечание:"), memo);
    list->bind(cards.get(), "Description");
    // guardColumn fits a guard onto a widget bound to no data set, taking the length from the
    // table and column named.
    grid::guardColumn(memo, *tr, "FuelStorageMove", "Description");
    ASSERT_NE(grid::TextGuard::of(list), nullptr);
    EXPECT_EQ(grid::TextGuard::of(list)->maxLength(), declared("Card", "Description"));
    ASSERT_NE(grid::TextGuard::of(memo), nullptr);
    EXPECT_EQ(grid::TextGuard::of(memo)->maxLength(), declared("FuelStorageMove", "Description"));

    const QString listBefore = list->currentText();
    // The paste goes into the combo box's line edit, yet the message names the combo box's row.
    paste(list->lineEdit(), QString(10000, QLatin1Char('y')));
    EXPECT_EQ(list->currentText(), listBefore);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("«Описание»")));

    dialogs.messages.clear();
    memo->setPlainText(QStringLiteral("Перевезено"));
    memo->moveCursor(QTextCursor::End);
    // The blank and the emoji are refused together: nothing of the paste is added.
    paste(memo, QStringLiteral(" ") + kEmoji);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Перевезено"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("«Примечание»")));
    dialogs.messages.clear();
    paste(memo, QStringLiteral(" в цистерне"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Перевезено в цистерне"));
    EXPECT_TRUE(dialogs.messages.empty());
    cards->cancel();
}

}  // namespace
